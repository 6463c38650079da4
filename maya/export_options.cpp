/*
 * Turns the exporter's options string into one ExportSettings value and writes every setting into
 * the global settings store before an export runs. The writer builds the settings in layers:
 * struct defaults, then each "key=value" piece matched through tables of member pointers, then the
 * values that the output kind fixes, then the licence address fallback. Storing happens before the
 * switch on the access mode, so the store holds this call's settings even when the mode exports
 * nothing.
 */
#include "maya/export_options.h"

#include <maya/MString.h>
#include <maya/MStringArray.h>

#include <iostream>

#include "maya/translator.h"
#include "model/options.h"
#include "platform/utf8_text.h"

// Lookup walks this table in order and returns the first exact match, so each display name needs
// exactly one entry.
const LicenseType licenseTypeTable[9] = {
    {"Redistribution Prohibited", "Redistribution_Prohibited"},
    {"CC0", "CC0"},
    {"CC BY", "CC_BY"},
    {"CC BY-NC", "CC_BY_NC"},
    {"CC BY-SA", "CC_BY_SA"},
    {"CC BY-NC-SA", "CC_BY_NC_SA"},
    {"CC BY-ND", "CC_BY_ND"},
    {"CC BY-NC-ND", "CC_BY_NC_ND"},
    {"Other", "Other"},
};

std::string licenseIdOfDisplayName(const std::string& displayName)
{
    for (const LicenseType& license : licenseTypeTable) {
        if (displayName == license.displayName) return license.id;
    }
    // A name with no exact match falls back to "CC_BY"; for example, "CC-BY" written with a hyphen
    // gives "CC_BY", and so does an empty name.
    return "CC_BY";
}

namespace {

// The keys the options string may set. "output_glb" and "vrm_export" follow the output kind
// and "generator_version" is fixed at load, so none of them is parsed.
struct IntKey {
    const char* key;
    int ExportSettings::*member;
};

struct TextKey {
    const char* key;
    std::string ExportSettings::*member;
};

// A piece's key is tried against this table first and then against the text table; a key in
// neither table is ignored without a message.
const IntKey parsedIntKeys[] = {
    {"recalc_normals", &ExportSettings::recalcNormals},
    {"output_onefile", &ExportSettings::outputOnefile},
    {"make_preload_texture", &ExportSettings::makePreloadTexture},
    {"output_buffer", &ExportSettings::outputBuffer},
    {"convert_texture_format", &ExportSettings::convertTextureFormat},
    {"transform_space", &ExportSettings::transformSpace},
    {"freeze_skinned_mesh_transform", &ExportSettings::freezeSkinnedMeshTransform},
    {"output_animations", &ExportSettings::outputAnimations},
    {"output_invisible_nodes", &ExportSettings::outputInvisibleNodes},
    {"vrm_license_allowed_user_name", &ExportSettings::vrmLicenseAllowedUserName},
    {"vrm_license_violent_usage", &ExportSettings::vrmLicenseViolentUsage},
    {"vrm_license_sexual_usage", &ExportSettings::vrmLicenseSexualUsage},
    {"vrm_license_commercial_usage", &ExportSettings::vrmLicenseCommercialUsage},
};

const TextKey parsedTextKeys[] = {
    {"generator_name", &ExportSettings::generatorName},
    {"vrm_product_title", &ExportSettings::vrmProductTitle},
    {"vrm_product_version", &ExportSettings::vrmProductVersion},
    {"vrm_product_author", &ExportSettings::vrmProductAuthor},
    {"vrm_product_contact_information", &ExportSettings::vrmProductContactInformation},
    {"vrm_product_reference", &ExportSettings::vrmProductReference},
    {"vrm_license_other_permission_url", &ExportSettings::vrmLicenseOtherPermissionUrl},
    {"vrm_license_license_type", &ExportSettings::vrmLicenseLicenseType},
    {"vrm_license_other_license_url", &ExportSettings::vrmLicenseOtherLicenseUrl},
};

void applyOptionPiece(ExportSettings& settings, const MString& piece)
{
    MStringArray parts;
    piece.split('=', parts);
    // A piece with no '=' (for example "recalc_normals") splits into fewer than two parts and
    // changes nothing; when a piece has several '=', only the text between the first and second is
    // taken as the value.
    if (parts.length() < 2) return;
    const MString& key = parts[0];
    const MString& value = parts[1];

    for (const IntKey& entry : parsedIntKeys) {
        if (key == entry.key) {
            settings.*entry.member = value.asInt();
            return;
        }
    }
    for (const TextKey& entry : parsedTextKeys) {
        if (key == entry.key) {
            // These texts go into the written document, which must be UTF-8: bytes that are not
            // are replaced (with U+FFFD) rather than refusing the export over a name.
            bool replaced = false;
            settings.*entry.member = ovo::platform::replaceInvalidUtf8(value.asChar(), &replaced);
            if (replaced) {
                std::cerr << "Warning: the option " << entry.key
                          << " is not valid UTF-8; its invalid bytes were replaced with U+FFFD.\n";
            }
            // The display name is converted to its id after the UTF-8 replacement; for example,
            // "CC BY-SA" becomes "CC_BY_SA" and "Other" stays "Other".
            if (entry.member == &ExportSettings::vrmLicenseLicenseType) {
                settings.vrmLicenseLicenseType = licenseIdOfDisplayName(settings.vrmLicenseLicenseType);
            }
            return;
        }
    }
}

}  // namespace

ExportSettings parseExportOptions(const MString& options, int kind, const std::string& generatorName)
{
    // Both the glb and vrm kinds write a binary container, so vrm implies glb.
    const bool glb = kind == kExportGlb || kind == kExportVrm;
    const bool vrm = kind == kExportVrm;

    ExportSettings settings;
    settings.generatorName = generatorName;

    if (options.length() > 0) {
        MStringArray pieces;
        options.split(';', pieces);
        // Pieces are applied left to right, so when a key appears twice, the later value wins.
        for (unsigned int i = 0; i < pieces.length(); ++i) applyOptionPiece(settings, pieces[i]);
    }

    // These assignments come after parsing, so the options string cannot override the values fixed
    // by the vrm or glb kinds.
    if (vrm) {
        settings.freezeSkinnedMeshTransform = 1;
        settings.outputBuffer = 0;
        settings.outputAnimations = 0;
    }
    if (glb) {
        settings.outputOnefile = 1;
        settings.makePreloadTexture = 0;
    }
    settings.outputGlb = glb ? 1 : 0;
    settings.vrmExport = vrm ? 1 : 0;

    // The Creative Commons address is filled in only for licence ids other than "Other" and
    // "Redistribution_Prohibited", and only when no URL was given; the default "CC_BY" with no URL
    // therefore gets kCreativeCommonsLicensesUrl.
    if (settings.vrmLicenseLicenseType != "Other" && settings.vrmLicenseLicenseType != "Redistribution_Prohibited" &&
        settings.vrmLicenseOtherLicenseUrl.empty()) {
        settings.vrmLicenseOtherLicenseUrl = kCreativeCommonsLicensesUrl;
    }
    return settings;
}

// The keys that parsing skips ("output_glb", "vrm_export" and "generator_name" when unset) are
// stored as well, so later readers of the store see the values of this export.
void storeExportSettings(const ExportSettings& s, ovo::Options& store)
{
    store.setInt("recalc_normals", s.recalcNormals);
    store.setInt("output_onefile", s.outputOnefile);
    store.setInt("output_glb", s.outputGlb);
    store.setInt("make_preload_texture", s.makePreloadTexture);
    store.setInt("output_buffer", s.outputBuffer);
    store.setInt("convert_texture_format", s.convertTextureFormat);
    store.setInt("transform_space", s.transformSpace);
    store.setInt("freeze_skinned_mesh_transform", s.freezeSkinnedMeshTransform);
    store.setInt("output_animations", s.outputAnimations);
    store.setInt("output_invisible_nodes", s.outputInvisibleNodes);
    store.setString("generator_name", s.generatorName);
    store.setInt("vrm_export", s.vrmExport);
    store.setString("vrm_product_title", s.vrmProductTitle);
    store.setString("vrm_product_version", s.vrmProductVersion);
    store.setString("vrm_product_author", s.vrmProductAuthor);
    store.setString("vrm_product_contact_information", s.vrmProductContactInformation);
    store.setString("vrm_product_reference", s.vrmProductReference);
    store.setInt("vrm_license_allowed_user_name", s.vrmLicenseAllowedUserName);
    store.setInt("vrm_license_violent_usage", s.vrmLicenseViolentUsage);
    store.setInt("vrm_license_sexual_usage", s.vrmLicenseSexualUsage);
    store.setInt("vrm_license_commercial_usage", s.vrmLicenseCommercialUsage);
    store.setString("vrm_license_other_permission_url", s.vrmLicenseOtherPermissionUrl);
    store.setString("vrm_license_license_type", s.vrmLicenseLicenseType);
    store.setString("vrm_license_other_license_url", s.vrmLicenseOtherLicenseUrl);
}

MStatus glTFExporter::writer(const MFileObject& file, const MString& options, FileAccessMode mode)
{
    const MString path = file.fullName();
    std::shared_ptr<ovo::Options> store = ovo::Options::getGlobalOptions();
    // The generator name is read from the store before it is overwritten, so the previous value is
    // kept unless the options string supplies another.
    const ExportSettings settings = parseExportOptions(options, format, store->getString("generator_name", ""));
    storeExportSettings(settings, *store);

    // Save and export both export all meshes, and export-active exports only the selection; any
    // other mode reports success without writing a file.
    switch (mode) {
    case kSaveAccessMode:
    case kExportAccessMode:
        return exportAllMeshes(path);
    case kExportActiveAccessMode:
        return exportSelectedMeshes(path);
    default:
        return MStatus::kSuccess;
    }
}
