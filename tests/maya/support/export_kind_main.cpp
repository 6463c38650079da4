// tarnwick-export-kind: exports a scene file through an exporter of any output kind, the way the
// host would if the module registered one for it. The module registers only the VRM kind, so
// this is how the plain and binary glTF kinds are run from the command line. Its command line,
// checks and messages are the runner's.
#include <iostream>
#include <string>
#include <vector>

#include <host/scene.h>
#include <maya/MFileObject.h>

#include "export_run.h"
#include "huge_page_heap.h"
#include "maya/plugin_entry.h"
#include "maya/translator.h"
#include "option_string.h"
#include "runner_arguments.h"

namespace {

const CommandMessages say(RunnerCommand::ExportKind);

struct Kind {
    const char* name;
    int code;
    const char* description;
};

const Kind kinds[] = {
    {"gltf", kExportGltf, "as plain glTF"},
    {"glb", kExportGlb, "as binary glTF"},
    {"vrm", kExportVrm, "as VRM"},
};

// Whether the options string the writer gets asks for the per-mesh files (a later piece wins).
bool perMeshMode(const std::string& options)
{
    bool perMesh = false;
    for (const OptionPiece& piece : splitOptionString(options))
        if (piece.key == "output_onefile" && piece.value) perMesh = MString(piece.value->c_str()).asInt() <= 0;
    return perMesh;
}

}  // namespace

int main(int argc, char** argv)
{
    startOnceMoreWithHugePageHeap(argv);
    const std::vector<std::string> argList(argv + 1, argv + argc);
    RunnerArguments args;
    std::string error;
    if (!parseRunnerArguments(argList, args, error, RunnerCommand::ExportKind)) {
        say.error(error);
        return kExitSetupFailed;
    }
    if (args.help) {
        std::cout << runnerUsage(RunnerCommand::ExportKind);
        return kExitSuccess;
    }
    const Kind* kind = &kinds[0];
    for (const Kind& k : kinds)
        if (args.kind == k.name) kind = &k;

    // The binary kinds build their container in a folder made in the temporary folder.
    std::vector<std::string> warnings;
    if (!checkExportRequest(args, kind->code != kExportGltf, error, warnings)) {
        say.error(error);
        return kExitSetupFailed;
    }
    for (const std::string& warning : warnings) say.warning(warning);

    if (initializePlugin(MObject()) != MStatus::kSuccess) {
        say.error("the plug-in's registration failed");
        return kExitSetupFailed;
    }
    int code = kExitSuccess;
    {
        glTFExporter exporter(kind->code);
        ExportTarget target;
        target.description = kind->description;
        target.defaultOptions = defaultOptionsString();
        const std::string extension = std::string(".") + kind->name;
        const bool plain = kind->code == kExportGltf;
        target.extension = extension;
        target.kind = outputKindOfExtension(kind->name);
        target.writtenPath = [extension, plain](const std::string& output, const std::string& options) {
            const OutputPathParts parts = splitOutputPath(output);
            if (!plain) return parts.directory + parts.stem + extension;
            // The folder named after the output, holding the document or, per mesh, the scene index.
            const std::string folder = parts.directory + parts.stem + "/";
            return folder + parts.stem + (perMeshMode(options) ? ".json" : extension);
        };
        target.write = [&exporter](const MFileObject& file, const MString& options, MPxFileTranslator::FileAccessMode mode) {
            return exporter.writer(file, options, mode);
        };
        code = runExport(args, RunnerCommand::ExportKind, target);
    }
    host::resetScene();
    uninitializePlugin(MObject());
    if (interruptedByUser()) endByInterrupt();
    return code;
}
