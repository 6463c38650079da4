// Loads a plug-in module as the host does: by file, through its exported entry points.
#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#include "global_commands.h"
#include "plugin_object.h"

namespace host {

namespace {

using EntryPoint = MStatus (*)(MObject);

// Identity of the plug-in whose entry point is running, and null otherwise. Only callEntry sets
// and clears it.
const PluginIdentity* runningPlugin = nullptr;

// Modules loaded now, by plug-in name; the host loads a plug-in once.
std::set<std::string>& loadedNames()
{
    // Names are file stems, so two modules with the same stem in different folders cannot both be
    // loaded.
    static std::set<std::string> names;
    return names;
}

std::string lastDlError()
{
    const char* text = dlerror();
    // dlerror may return null.
    return text ? text : "unknown error";
}

// MApiVersion is an exported text; only a bounded prefix of it is read.
std::string readApiVersion(void* symbol)
{
    if (!symbol) return std::string();
    const char* text = static_cast<const char*>(symbol);
    // Reads at most 32 bytes, so text without a terminator is cut off there. A missing symbol
    // gives an empty string.
    return std::string(text, strnlen(text, 32));
}

MStatus callEntry(EntryPoint entry, const std::shared_ptr<PluginObject>& object)
{
    // Set for the length of the call so that currentPlugin can report the plug-in.
    runningPlugin = &object->identity;
    const MStatus status = entry(MObject(object));
    runningPlugin = nullptr;
    return status;
}

std::string joinNames(const std::vector<std::string>& names)
{
    std::string text;
    // For example, {a, b} becomes "a", "b" with each name in quotes.
    for (const std::string& name : names) text += (text.empty() ? "\"" : ", \"") + name + "\"";
    return text;
}

}  // namespace

const PluginIdentity* currentPlugin() { return runningPlugin; }

// The moved-from object loses its handle, so its destructor does not unload the module.
LoadedPlugin::LoadedPlugin(LoadedPlugin&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), object_(std::move(other.object_)),
      identity_(std::move(other.identity_))
{
}

LoadedPlugin& LoadedPlugin::operator=(LoadedPlugin&& other) noexcept
{
    if (this != &other) {
        // The module this object held is unloaded before it takes over the other's.
        unload();
        handle_ = std::exchange(other.handle_, nullptr);
        object_ = std::move(other.object_);
        identity_ = std::move(other.identity_);
    }
    return *this;
}

LoadedPlugin::~LoadedPlugin() { unload(); }

// Calls uninitializePlugin, drops any translators left registered, frees the name and closes the
// module, even when uninitialisation failed. Returns false, and sets error when one is given, for
// a failed uninitialise or for leftover translators; the first problem found is the one reported.
bool LoadedPlugin::unload(std::string* error)
{
    // Holding no module counts as a successful unload.
    if (!handle_) return true;
    std::string problem;
    auto entry = reinterpret_cast<EntryPoint>(dlsym(handle_, "uninitializePlugin"));
    if (entry && object_) {
        const MStatus status = callEntry(entry, object_);
        if (!status) problem = std::string("uninitializePlugin failed (") + status.errorString().asChar() + ")";
    }
    const std::vector<std::string> left = dropTranslatorsOf(identity_.name);
    if (problem.empty() && !left.empty())
        problem = "uninitializePlugin left translator " + joinNames(left) + " registered";
    loadedNames().erase(identity_.name);
    // The plug-in object is released before dlclose, while the module's code is still mapped.
    object_.reset();
    dlclose(handle_);
    handle_ = nullptr;
    if (!problem.empty() && error) *error = identity_.path + ": " + problem;
    return problem.empty();
}

bool loadPlugin(const std::string& path, LoadedPlugin& plugin, std::string* error)
{
    auto fail = [&](const std::string& what) {
        if (error) *error = path + ": " + what;
        return false;
    };
    // Whatever plugin held before is unloaded first, even if this load then fails.
    plugin.unload();

    std::error_code fileError;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), fileError))
        return fail("no plug-in module there");

    // The plug-in name is the file stem: "lib/foo.so" gives "foo".
    const std::string name = std::filesystem::path(path).stem().string();
    if (loadedNames().count(name)) return fail("a plug-in named \"" + name + "\" is already loaded");

    // A name without a separator would make dlopen search the library path instead of the file.
    std::string file = path;
    if (file.find('/') == std::string::npos) file = "./" + file;
    // Clears any earlier error so that lastDlError reports this dlopen's.
    dlerror();
    // RTLD_NOW resolves every symbol now, so a missing one fails here rather than during a call.
    // RTLD_LOCAL keeps the module's symbols out of other modules' lookups.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return fail("cannot load the module: " + lastDlError());

    auto initialize = reinterpret_cast<EntryPoint>(dlsym(handle, "initializePlugin"));
    auto uninitialize = reinterpret_cast<EntryPoint>(dlsym(handle, "uninitializePlugin"));
    // Both entry points must exist before either one is called.
    if (!initialize || !uninitialize) {
        dlclose(handle);
        return fail(std::string("the module does not export ") + (!initialize ? "initializePlugin" : "uninitializePlugin"));
    }

    auto object = std::make_shared<PluginObject>();
    object->identity.path = path;
    object->identity.name = name;
    object->identity.apiVersion = readApiVersion(dlsym(handle, "MApiVersion"));

    const MStatus status = callEntry(initialize, object);
    if (!status) {
        // The host keeps no module whose initialisation failed, nor what it registered.
        dropTranslatorsOf(object->identity.name);
        dlclose(handle);
        return fail(std::string("initializePlugin failed (") + status.errorString().asChar() + ")");
    }

    // Only a successful initialisation marks the name as loaded and hands the handle to plugin.
    loadedNames().insert(name);
    plugin.handle_ = handle;
    plugin.object_ = std::move(object);
    // The identity is copied so that unload still has the name and path after object_ is reset.
    plugin.identity_ = plugin.object_->identity;
    return true;
}

}  // namespace host
