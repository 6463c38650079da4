// Plug-in function set and the table of registered file translators.
#include <maya/MFnPlugin.h>

#include <algorithm>

#include "global_commands.h"
#include "plugin_object.h"
#include "host/services.h"

namespace host {

namespace {

// The shared table of registered translators, in registration order. Names are unique in it,
// because registerFileTranslator refuses a name already present.
std::vector<RegisteredTranslator>& translators()
{
    static std::vector<RegisteredTranslator> table;
    return table;
}

// The plug-in an MFnPlugin is made over: the object's own, else the one whose entry point is
// running, else an anonymous one (plug-in code driven directly, as in tests).
std::shared_ptr<PluginObject> pluginOf(const MObject& object)
{
    // Returns the PluginObject the MObject holds, if it holds one.
    if (auto own = std::dynamic_pointer_cast<PluginObject>(object.hostObject())) return own;
    // A single anonymous plug-in object serves every function set made over an object that is not
    // a plug-in, so all of those share one identity.
    static std::shared_ptr<PluginObject> anonymous = std::make_shared<PluginObject>();
    return anonymous;
}

}  // namespace

const std::vector<RegisteredTranslator>& registeredTranslators() { return translators(); }

// Searches by exact name. The returned pointer points into the table and becomes invalid when the
// table gains or loses entries.
const RegisteredTranslator* findTranslator(const std::string& name)
{
    for (const RegisteredTranslator& t : translators())
        if (t.name == name) return &t;
    return nullptr;
}

// Returns null when the entry has no creator; otherwise the creator's result is taken as a
// translator.
MPxFileTranslator* createTranslator(const RegisteredTranslator& translator)
{
    if (!translator.creator) return nullptr;
    return static_cast<MPxFileTranslator*>(translator.creator());
}

void resetPluginServices() { translators().clear(); }

// Removes every entry of the named plug-in, keeps the others in their order, and returns the
// removed names in table order.
std::vector<std::string> dropTranslatorsOf(const std::string& pluginName)
{
    std::vector<std::string> dropped;
    std::vector<RegisteredTranslator>& table = translators();
    for (auto it = table.begin(); it != table.end();) {
        if (it->pluginName == pluginName) {
            dropped.push_back(it->name);
            // erase returns the next iterator, so the loop advances only when nothing was erased.
            it = table.erase(it);
        } else {
            ++it;
        }
    }
    return dropped;
}

}  // namespace host

const MString MFnPlugin::kDefaultDataLocation;

MFnPlugin::MFnPlugin(MObject& object, const char* vendor, const char* version, const char* requiredApiVersion,
                     MStatus* ReturnStatus)
    : object_(object)
{
    // The unload side makes the function set with the defaults; that does not rename the plug-in.
    host::PluginIdentity& identity = host::pluginOf(object_)->identity;
    // A null vendor or version counts as empty.
    const std::string vendorText = vendor ? vendor : "";
    const std::string versionText = version ? version : "";
    // An empty value or "Unknown" leaves the stored vendor and version as they were, so a later
    // function set cannot blank them.
    if (!vendorText.empty() && vendorText != "Unknown") identity.vendor = vendorText;
    if (!versionText.empty() && versionText != "Unknown") identity.version = versionText;
    // The required API version is set once, and the first non-null value wins.
    if (requiredApiVersion && identity.requiredApiVersion.empty()) identity.requiredApiVersion = requiredApiVersion;
    setStatus(ReturnStatus, MStatus::kSuccess);
}

MFnPlugin::~MFnPlugin() = default;

MStatus MFnPlugin::registerFileTranslator(const MString& translatorName, const char* pixmapName,
                                          MCreatorFunction creatorFunction, const char* optionsScriptName,
                                          const char* defaultOptionsString, bool requiresFullMel,
                                          MString dataStorageLocation)
{
    const std::string name = translatorName.asChar();
    // An empty name or a missing creator is an invalid parameter. A name already registered by any
    // plug-in fails with kFailure.
    if (name.empty() || !creatorFunction) return MStatus::kInvalidParameter;
    if (host::findTranslator(name)) return MStatus::kFailure;

    host::RegisteredTranslator entry;
    // The entry is tagged with the plug-in's name, which both deregistration and dropTranslatorsOf
    // match on.
    entry.pluginName = host::pluginOf(object_)->identity.name;
    entry.name = name;
    entry.pixmapName = pixmapName ? pixmapName : "";
    entry.optionsScriptName = optionsScriptName ? optionsScriptName : "";
    entry.defaultOptionsString = defaultOptionsString ? defaultOptionsString : "";
    entry.requiresFullMel = requiresFullMel;
    entry.dataStorageLocation = dataStorageLocation.asChar();
    entry.creator = creatorFunction;
    host::translators().push_back(std::move(entry));
    return MStatus::kSuccess;
}

MStatus MFnPlugin::deregisterFileTranslator(const MString& translatorName)
{
    const std::string name = translatorName.asChar();
    const std::string plugin = host::pluginOf(object_)->identity.name;
    std::vector<host::RegisteredTranslator>& table = host::translators();
    // Only an entry with this name registered by this same plug-in is removed. Another plug-in's
    // entry with that name leads to kFailure.
    auto found = std::find_if(table.begin(), table.end(), [&](const host::RegisteredTranslator& t) {
        return t.name == name && t.pluginName == plugin;
    });
    if (found == table.end()) return MStatus::kFailure;
    table.erase(found);
    return MStatus::kSuccess;
}

MString MFnPlugin::vendor(MStatus* ReturnStatus) const
{
    // Each getter succeeds and reads the shared identity, so it sees whatever the constructor or
    // the loader stored there.
    setStatus(ReturnStatus, MStatus::kSuccess);
    return MString(host::pluginOf(object_)->identity.vendor);
}

MString MFnPlugin::version(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    return MString(host::pluginOf(object_)->identity.version);
}

MString MFnPlugin::apiVersion(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    return MString(host::pluginOf(object_)->identity.apiVersion);
}

MString MFnPlugin::name(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    return MString(host::pluginOf(object_)->identity.name);
}
