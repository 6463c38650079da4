// The module's entry points. The module defines its own MApiVersion below.
#define MNoVersionString
#include "maya/plugin_entry.h"

#include <ostream>

#include <maya/MFnPlugin.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MStreamUtils.h>

#include "maya/export_options.h"
#include "maya/translator.h"
#include "model/options.h"

// This is exported under the name the loader looks up; MNoVersionString keeps the plugin header
// from emitting a second definition.
const char MApiVersion[] = "20180200";

// Each key=value pair ends with ';'. The options script receives this form. The last pair takes
// its value from kCreativeCommonsLicensesUrl.
std::string defaultOptionsString()
{
    std::string text;
    text += "recalc_normals=0;";
    text += "output_onefile=1;";
    text += "make_preload_texture=0;";
    text += "output_buffer=1;";
    text += "convert_texture_format=1;";
    text += "output_animations=1;";
    text += "vrm_export=1;";
    text += "vrm_product_title=notitle;";
    text += "vrm_product_version=1.00;";
    text += "vrm_product_author=unknown;";
    text += "vrm_license_allowed_user_name=2;";
    text += "vrm_license_violent_usage=1;";
    text += "vrm_license_sexual_usage=1;";
    text += "vrm_license_commercial_usage=1;";
    text += "vrm_license_license_type=CC BY;";
    text += std::string("vrm_license_other_license_url=") + kCreativeCommonsLicensesUrl + ";";
    return text;
}

namespace {

void printPluginBanner()
{
    MStreamUtils::stdOutStream() << kProductName << " ver" << kProductVersion << std::endl;
}

}  // namespace

MStatus initializePlugin(MObject obj)
{
    // The last argument is the required API version, and "Any" accepts every host version.
    MFnPlugin plugin(obj, kVendorName, kProductVersion, "Any");

    // The generator name and version go into the global options before the translator is
    // registered, so every export made through it finds them.
    std::shared_ptr<ovo::Options> options = ovo::Options::getGlobalOptions();
    options->setString("generator_name", kProductName);
    options->setString("generator_version", std::string("ver") + kProductVersion);

    printPluginBanner();

    // The string is held in a local so that c_str() stays valid through the registration call. The
    // translator has no pixmap ("none"), its options script is kOptionsScriptName, and it does not
    // require full MEL.
    const std::string defaults = defaultOptionsString();
    return plugin.registerFileTranslator(kTranslatorName, "none", glTFTranslator::creator, kOptionsScriptName,
                                         defaults.c_str(), false, MFnPlugin::kDefaultDataLocation);
}

MStatus uninitializePlugin(MObject obj)
{
    // Only the translator name is used to deregister, so the vendor and version here are
    // placeholders.
    MFnPlugin plugin(obj, "Unknown", "Unknown", "Any");
    return plugin.deregisterFileTranslator(kTranslatorName);
}
