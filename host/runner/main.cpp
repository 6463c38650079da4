// tarnwick: the command that acts as the host for a plug-in module.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include <maya/MFileObject.h>
#include <maya/MPxFileTranslator.h>
#include <maya/MString.h>

#include "export_run.h"
#include "huge_page_heap.h"
#include "host/scene.h"
#include "host/services.h"
#include "runner_arguments.h"

namespace {

const CommandMessages say(RunnerCommand::Runner);

// The file this program was loaded from: the mapping that holds this function's code. It is
// /proc/self/exe too, unless the program was started through the dynamic loader, which that
// link then names.
std::string ownExecutable()
{
    // The address of this very function lies inside the code mapping of the file the program was
    // loaded from, so the mapping whose range holds it names that file.
    const auto here = reinterpret_cast<std::uintptr_t>(&ownExecutable);
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, path;
        // A line of /proc/self/maps holds the address range, permissions, offset, device and
        // inode, then an optional path; reading the rest of the line after skipping blanks keeps a
        // path that contains spaces whole.
        fields >> range >> permissions >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        const size_t dash = range.find('-');
        // Anonymous mappings have no path and pseudo mappings such as [heap] or [stack] do not
        // start with '/', so neither can name the executable.
        if (dash == std::string::npos || path.empty() || path[0] != '/') continue;
        // Both ends of the range are hexadecimal, as in "55d0c0a00000-55d0c0a21000"; the end is
        // exclusive, hence the < test below.
        const std::uintptr_t start = std::stoull(range.substr(0, dash), nullptr, 16);
        const std::uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (here >= start && here < end) return path;
    }
    // An empty result (maps unreadable, or no mapping matched) lets the caller fall back to the
    // other sources.
    return std::string();
}

std::string defaultPluginPath(const char* argv0)
{
    std::error_code error;
    // Sources are tried in order: the mapping, then the /proc/self/exe link, then argv[0] made
    // absolute; `error` is only set once a fallback is tried, so a found mapping never reaches the
    // last step.
    std::filesystem::path self = ownExecutable();
    if (self.empty()) self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (self.empty() || error) self = std::filesystem::absolute(std::filesystem::path(argv0), error);
    // The plug-in is looked for beside the command, so /opt/x/bin/tarnwick gives
    // /opt/x/bin/Brenmoor.mll.
    return (self.parent_path() / "Brenmoor.mll").string();
}

void printTranslators(const host::LoadedPlugin& plugin)
{
    const host::PluginIdentity& identity = plugin.identity();
    std::cout << "Plug-in " << identity.name << " (" << identity.path << "): vendor " << identity.vendor
              << ", version " << identity.version << ", API version " << identity.apiVersion << "\n";
    int count = 0;
    for (const host::RegisteredTranslator& entry : host::registeredTranslators()) {
        // The registry lists translators of every loaded plug-in; only those whose plug-in name
        // matches this one are shown and counted.
        if (entry.pluginName != identity.name) continue;
        ++count;
        // The translator object is owned here and destroyed at the end of each pass, well before
        // the plug-in that made it is unloaded.
        std::unique_ptr<MPxFileTranslator> translator(host::createTranslator(entry));
        std::cout << "Translator \"" << entry.name << "\":";
        if (!translator) {
            std::cout << " its creator made no object\n";
            continue;
        }
        const bool reads = translator->haveReadMethod();
        const bool writes = translator->haveWriteMethod();
        std::cout << " " << (reads && writes ? "reads and writes" : reads ? "reads" : writes ? "writes" : "neither reads nor writes")
                  << ", extension \"" << translator->defaultExtension().asChar() << "\", filter \""
                  << translator->filter().asChar() << "\", options script \"" << entry.optionsScriptName << "\"\n";
        std::cout << "  default options: " << entry.defaultOptionsString << "\n";
    }
    if (count == 0) std::cout << "No translators registered.\n";
    std::cout << std::flush;
}

// With an empty name the first translator this plug-in registered, in registry order, is chosen; a
// translator of another plug-in is never returned even if the name matches.
const host::RegisteredTranslator* chooseTranslator(const std::string& name, const host::LoadedPlugin& plugin)
{
    for (const host::RegisteredTranslator& entry : host::registeredTranslators()) {
        if (entry.pluginName != plugin.identity().name) continue;
        if (name.empty() || entry.name == name) return &entry;
    }
    return nullptr;
}

int exportScene(const RunnerArguments& args, const host::LoadedPlugin& plugin)
{
    const host::RegisteredTranslator* entry = chooseTranslator(args.translatorName, plugin);
    if (!entry) {
        say.error(args.translatorName.empty() ? plugin.identity().path + ": the plug-in registered no translator"
                                              : plugin.identity().path + ": the plug-in registered no translator \"" +
                                                    args.translatorName + "\"");
        return kExitSetupFailed;
    }
    // The translator must stay alive until runExport returns, because the write callback below
    // keeps only a raw pointer to it.
    std::unique_ptr<MPxFileTranslator> translator(host::createTranslator(*entry));
    if (!translator) {
        say.error("the creator of translator \"" + entry->name + "\" made no object");
        return kExitSetupFailed;
    }
    if (!translator->haveWriteMethod()) {
        say.error("translator \"" + entry->name + "\" cannot write files");
        return kExitSetupFailed;
    }

    ExportTarget target;
    target.description = "through \"" + entry->name + "\"";
    target.defaultOptions = entry->defaultOptionsString;
    // A translator writes its file with its default extension in place of the one given.
    const std::string extension = translator->defaultExtension().asChar();
    if (!extension.empty()) target.extension = "." + extension;
    target.kind = outputKindOfExtension(extension);
    // The second argument is not used; the written path keeps the directory and stem that
    // splitOutputPath gives for OUTPUT and puts the translator's extension after them, while an
    // empty extension leaves OUTPUT unchanged.
    target.writtenPath = [extension](const std::string& output, const std::string&) {
        if (extension.empty()) return output;
        const OutputPathParts parts = splitOutputPath(output);
        return parts.directory + parts.stem + "." + extension;
    };
    MPxFileTranslator* writer = translator.get();
    target.write = [writer](const MFileObject& file, const MString& options, MPxFileTranslator::FileAccessMode mode) {
        return writer->writer(file, options, mode);
    };
    return runExport(args, RunnerCommand::Runner, target);
}

}  // namespace

int main(int argc, char** argv)
{
    // Called before any argument is parsed or anything else is done, because the header says the
    // command may start itself once more here.
    startOnceMoreWithHugePageHeap(argv);
    std::vector<std::string> argList(argv + 1, argv + argc);
    RunnerArguments args;
    std::string error;
    if (!parseRunnerArguments(argList, args, error, RunnerCommand::Runner)) {
        say.error(error);
        return kExitSetupFailed;
    }
    if (args.help) {
        std::cout << runnerUsage(RunnerCommand::Runner);
        return kExitSuccess;
    }
    // A listing exports nothing, so the export request is checked only for an export.
    if (!args.listOnly) {
        std::vector<std::string> warnings;
        // The host cannot tell how a translator works, so it asks for a temporary folder always.
        if (!checkExportRequest(args, true, error, warnings)) {
            say.error(error);
            return kExitSetupFailed;
        }
        for (const std::string& warning : warnings) say.warning(warning);
    }

    const std::string pluginPath = args.pluginPath.empty() ? defaultPluginPath(argv[0]) : args.pluginPath;
    host::LoadedPlugin plugin;
    if (!host::loadPlugin(pluginPath, plugin, &error)) {
        say.error(error);
        return kExitSetupFailed;
    }

    int code = kExitSuccess;
    // The exit code is the listing's success or the export's own code.
    if (args.listOnly) printTranslators(plugin);
    else code = exportScene(args, plugin);

    // The scene holds no plug-in objects, but clear it before the module's code goes away.
    host::resetScene();
    if (!plugin.unload(&error)) {
        say.error(error);
        // A failed unload turns only a success into a setup failure, so an export's own failure
        // code is kept.
        if (code == kExitSuccess) code = kExitSetupFailed;
    }
    // The interrupt is acted on only after the scene is cleared and the plug-in unloaded, so the
    // module is still unloaded when the user pressed Ctrl-C.
    if (interruptedByUser()) endByInterrupt();
    return code;
}
