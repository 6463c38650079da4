// tarnwick: the command that acts as the host for a plug-in module.
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>

#include <maya/MFileObject.h>
#include <maya/MGlobal.h>
#include <maya/MPxFileTranslator.h>
#include <maya/MString.h>

#include "host/scene.h"
#include "host/scene_file.h"
#include "host/services.h"
#include "runner_arguments.h"

namespace {

enum ExitCode { kExitSuccess = 0, kExitExportFailed = 1, kExitSetupFailed = 2 };

void printError(const std::string& line) { std::cerr << "tarnwick: error: " << line << std::endl; }

std::string defaultPluginPath(const char* argv0)
{
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) self = std::filesystem::absolute(std::filesystem::path(argv0), error);
    return (self.parent_path() / "Brenmoor.mll").string();
}

void printTranslators(const host::LoadedPlugin& plugin)
{
    const host::PluginIdentity& identity = plugin.identity();
    std::cout << "Plug-in " << identity.name << " (" << identity.path << "): vendor " << identity.vendor
              << ", version " << identity.version << ", API version " << identity.apiVersion << "\n";
    int count = 0;
    for (const host::RegisteredTranslator& entry : host::registeredTranslators()) {
        if (entry.pluginName != identity.name) continue;
        ++count;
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

const host::RegisteredTranslator* chooseTranslator(const std::string& name, const host::LoadedPlugin& plugin)
{
    for (const host::RegisteredTranslator& entry : host::registeredTranslators()) {
        if (entry.pluginName != plugin.identity().name) continue;
        if (name.empty() || entry.name == name) return &entry;
    }
    return nullptr;
}

bool applySelection(const RunnerArguments& args, std::string& error)
{
    if (args.selectNames.empty()) return true;
    std::vector<host::NodePtr> nodes;
    for (const std::string& name : args.selectNames) {
        host::NodePtr node = host::currentScene().findNode(name);
        if (!node) {
            error = args.scenePath + ": no node \"" + name + "\" to select (or the name is ambiguous)";
            return false;
        }
        nodes.push_back(node);
    }
    host::select(nodes);
    return true;
}

extern "C" void cancelOnInterrupt(int)
{
    // The handler is reset by the system after this call, so a second Ctrl-C ends the command.
    host::requestProgressCancel();
}

void catchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = cancelOnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

void releaseInterrupts()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

int exportScene(const RunnerArguments& args, const host::LoadedPlugin& plugin)
{
    const host::RegisteredTranslator* entry = chooseTranslator(args.translatorName, plugin);
    if (!entry) {
        printError(args.translatorName.empty() ? plugin.identity().path + ": the plug-in registered no translator"
                                               : plugin.identity().path + ": the plug-in registered no translator \"" +
                                                     args.translatorName + "\"");
        return kExitSetupFailed;
    }

    std::string error;
    if (!host::loadSceneFile(args.scenePath, &error) || !applySelection(args, error)) {
        printError(error);
        return kExitSetupFailed;
    }

    std::unique_ptr<MPxFileTranslator> translator(host::createTranslator(*entry));
    if (!translator) {
        printError("the creator of translator \"" + entry->name + "\" made no object");
        return kExitSetupFailed;
    }
    if (!translator->haveWriteMethod()) {
        printError("translator \"" + entry->name + "\" cannot write files");
        return kExitSetupFailed;
    }

    host::setMayaState(args.interactive ? MGlobal::kInteractive : MGlobal::kBatch);
    if (args.dialogAnswer) host::setDialogAnswer(*args.dialogAnswer);
    else if (args.interactive && isatty(STDIN_FILENO))
        host::setDialogResponder([](const host::DialogRecord& dialog) { return host::askOnTerminal(dialog, std::cin, std::cerr); });
    host::setProgressCancelAfter(args.cancelAfter);

    // The host hands translators absolute file names.
    std::error_code fsError;
    const std::filesystem::path output = std::filesystem::absolute(std::filesystem::path(args.outputPath), fsError);
    MFileObject file;
    file.setRawFullName(MString(output.lexically_normal().generic_string()));

    const MString options(args.options ? *args.options : entry->defaultOptionsString);
    const MPxFileTranslator::FileAccessMode mode =
        args.exportSelection ? MPxFileTranslator::kExportActiveAccessMode : MPxFileTranslator::kExportAccessMode;

    catchInterrupts();
    MStatus status = MStatus::kFailure;
    std::string thrown;
    try {
        status = translator->writer(file, options, mode);
    } catch (const std::exception& problem) {
        thrown = problem.what();
    } catch (...) {
        thrown = "an unknown exception";
    }
    releaseInterrupts();
    translator.reset();

    const std::string what = "export of " + args.scenePath + " to " + args.outputPath + " through \"" + entry->name + "\"";
    if (!thrown.empty()) {
        // The host survives a plug-in that throws; the export counts as failed.
        printError(what + " failed: the translator threw " + thrown);
        return kExitExportFailed;
    }
    if (!status) {
        printError(what + " failed");
        return kExitExportFailed;
    }
    std::cout << "Exported " << args.scenePath << " to " << args.outputPath << " through \"" << entry->name << "\" ("
              << (args.exportSelection ? "selection" : "all") << ").\n"
              << std::flush;
    return kExitSuccess;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> argList(argv + 1, argv + argc);
    RunnerArguments args;
    std::string error;
    if (!parseRunnerArguments(argList, args, error)) {
        printError(error);
        return kExitSetupFailed;
    }
    if (args.help) {
        std::cout << runnerUsage();
        return kExitSuccess;
    }

    const std::string pluginPath = args.pluginPath.empty() ? defaultPluginPath(argv[0]) : args.pluginPath;
    host::LoadedPlugin plugin;
    if (!host::loadPlugin(pluginPath, plugin, &error)) {
        printError(error);
        return kExitSetupFailed;
    }

    int code = kExitSuccess;
    if (args.listOnly) printTranslators(plugin);
    else code = exportScene(args, plugin);

    // The scene holds no plug-in objects, but clear it before the module's code goes away.
    host::resetScene();
    if (!plugin.unload(&error)) {
        printError(error);
        if (code == kExitSuccess) code = kExitSetupFailed;
    }
    return code;
}
