// tarnwick-export-kind: exports a scene file through an exporter of any output kind, the way the
// host would if the module registered one for it. The module registers only the VRM kind, so
// this is how the plain and binary glTF kinds are run from the command line.
#include <iostream>
#include <string>
#include <vector>

#include <host/scene.h>
#include <host/scene_file.h>
#include <host/services.h>
#include <maya/MFileObject.h>

#include "maya/plugin_entry.h"
#include "maya/translator.h"

namespace {

int usage(std::ostream& out, int code)
{
    out << "Usage: tarnwick-export-kind --kind gltf|glb|vrm [--options TEXT] [--select NAME]...\n"
           "                           [--interactive [--answer TEXT]] SCENE OUTPUT\n"
           "Exports the scene file SCENE to OUTPUT with an exporter of the given kind. Without --options\n"
           "the registered default options are used; --select exports the selection of the named nodes.\n"
           "--interactive runs an interactive session (the plain glTF kind then asks before it overwrites\n"
           "an output folder); --answer gives the answer to such a question (default: the default button).\n"
           "Exit status: 0 success, 1 the export failed, 2 bad command line or scene file.\n";
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    int kind = -1;
    std::string options = defaultOptionsString();
    std::vector<std::string> selected;
    std::vector<std::string> files;
    bool interactive = false;
    std::string answer;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") return usage(std::cout, 0);
        if ((a == "--kind" || a == "--options" || a == "--select" || a == "--answer") && i + 1 >= args.size()) {
            std::cerr << "Error: " << a << " needs a value.\n";
            return usage(std::cerr, 2);
        }
        if (a == "--kind") {
            const std::string k = args[++i];
            kind = k == "gltf" ? kExportGltf : k == "glb" ? kExportGlb : k == "vrm" ? kExportVrm : -1;
            if (kind < 0) {
                std::cerr << "Error: unknown kind \"" << k << "\" (gltf, glb or vrm).\n";
                return 2;
            }
        } else if (a == "--options") {
            options = args[++i];
        } else if (a == "--select") {
            selected.push_back(args[++i]);
        } else if (a == "--interactive") {
            interactive = true;
        } else if (a == "--answer") {
            answer = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "Error: unknown option " << a << "\n";
            return usage(std::cerr, 2);
        } else {
            files.push_back(a);
        }
    }
    if (kind < 0 || files.size() != 2) return usage(std::cerr, 2);

    std::string error;
    if (!host::loadSceneFile(files[0], &error)) {
        std::cerr << "Error: " << error << "\n";
        return 2;
    }
    std::vector<host::NodePtr> nodes;
    for (const std::string& name : selected) {
        host::NodePtr node = host::currentScene().findNode(name);
        if (!node) {
            std::cerr << "Error: no node named \"" << name << "\" in " << files[0] << "\n";
            return 2;
        }
        nodes.push_back(node);
    }
    if (!selected.empty()) host::select(nodes);
    host::setMayaState(interactive ? MGlobal::kInteractive : MGlobal::kBatch);
    if (!answer.empty()) host::setDialogAnswer(answer);

    if (initializePlugin(MObject()) != MStatus::kSuccess) std::cerr << "Warning: registration failed.\n";
    glTFExporter exporter(kind);
    MFileObject file;
    file.setRawFullName(MString(files[1].c_str()));
    const auto mode = selected.empty() ? MPxFileTranslator::kExportAccessMode : MPxFileTranslator::kExportActiveAccessMode;
    const MStatus status = exporter.writer(file, MString(options.c_str()), mode);
    uninitializePlugin(MObject());
    if (status != MStatus::kSuccess) {
        std::cerr << "Error: the export of " << files[0] << " to " << files[1] << " failed.\n";
        return 1;
    }
    return 0;
}
