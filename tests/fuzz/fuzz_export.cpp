// A whole export of an arbitrary scene file, of every output kind, into a scratch folder. The
// first byte chooses the kind, the second the options the registered defaults get changed by
// (see exportOptionsOfByte), the rest is the scene file. Loading may refuse and the export may
// fail; neither may crash, and an export that reports success must have written files a glTF
// reader can lay out (see written_file_check.h): anything else aborts as a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <host/scene.h>
#include <host/scene_file.h>
#include <host/services.h>
#include <maya/MFileObject.h>
#include <maya/MGlobal.h>

#include "fuzz_support.h"
#include "maya/plugin_entry.h"
#include "maya/translator.h"
#include "written_file_check.h"

#ifndef TARNWICK_FUZZ_DATA_DIR
#error "TARNWICK_FUZZ_DATA_DIR must name tests/fuzz/data"
#endif

namespace {

const char* const kOutputNames[] = {"out.gltf", "out.glb", "out.vrm"};

// The pairs appended to the registered defaults (a later pair wins). Byte 0 leaves the defaults
// as they are; the kind still fixes what it fixes (a .vrm is always plain, one file, no previews).
//   bit 0     output_onefile=0 (one .gltf per mesh part)
//   bits 1-2  transform_space: default (1), 0 (world space), 2, 1
//   bit 3     recalc_normals=1
//   bit 4     make_preload_texture=1
//   bits 5-6  convert_texture_format: default (1, JPEG), 0 (copy), 2 (PNG), 1
//   bit 7     output_buffer=0 (plain buffers instead of Draco)
std::string exportOptionsOfByte(std::uint8_t choice)
{
    static const char* const transformSpaces[] = {"", "transform_space=0;", "transform_space=2;", "transform_space=1;"};
    static const char* const conversions[] = {"", "convert_texture_format=0;", "convert_texture_format=2;",
                                              "convert_texture_format=1;"};
    std::string options = defaultOptionsString();
    if (choice & 0x01) options += "output_onefile=0;";
    options += transformSpaces[(choice >> 1) & 3];
    if (choice & 0x08) options += "recalc_normals=1;";
    if (choice & 0x10) options += "make_preload_texture=1;";
    options += conversions[(choice >> 5) & 3];
    if (choice & 0x80) options += "output_buffer=0;";
    return options;
}

[[noreturn]] void reportWrongFile(const std::string& file, const std::string& problem)
{
    // Straight to the error stream's descriptor: the exporter's messages are silenced.
    std::fprintf(stderr, "fuzz_export: the export succeeded, but %s %s\n", file.c_str(), problem.c_str());
    std::abort();
}

// Every file a successful export left in `folder`: the container of a binary kind, or each .gltf
// (one, or one per mesh part in the per-mesh mode), and no half-written temporary file.
void checkWrittenFiles(const std::string& folder, int kind)
{
    const std::string output = folder + "/" + kOutputNames[kind];
    if (kind != 0) {
        picojson::value document;
        const std::string problem = fuzz::checkContainerFile(output, document);
        if (!problem.empty()) reportWrongFile(output, problem);
        const auto& root = document.get<picojson::object>();
        const auto extensions = root.find("extensions");
        const bool hasVrm = extensions != root.end() && extensions->second.is<picojson::object>() &&
                            extensions->second.get<picojson::object>().count("VRM") != 0;
        if (kind == 2 && !hasVrm) reportWrongFile(output, "has no VRM extension");
    }
    const std::string packedPath = fuzz::freshFolder("readback") + "/packed.glb";
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.find(".partial-") != std::string::npos) reportWrongFile(it->path().string(), "is left behind");
        if (kind != 0 || it->path().extension() != ".gltf" || !it->is_regular_file()) continue;
        const bool wholeScene = it->path().filename() == kOutputNames[0];
        const std::string problem = fuzz::checkGltfFile(it->path().string(), wholeScene ? packedPath : std::string());
        if (!problem.empty()) reportWrongFile(it->path().string(), problem);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silenceMessages();
    // Binary kinds build in the system's temporary folder; keep that inside the scratch folder.
    setenv("TMPDIR", fuzz::freshFolder("tmp").c_str(), 1);
    host::setMayaState(MGlobal::kBatch);
    initializePlugin(MObject());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int kind = data[0] % 3;
    const std::string options = exportOptionsOfByte(data[1]);
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string error;
    // Relative texture names resolve in the examples' folder, so the seeds find their images.
    if (!host::loadSceneText(text, "fuzz.json", TARNWICK_FUZZ_DATA_DIR "/../../../examples", &error)) return 0;

    const std::string folder = fuzz::freshFolder("export");
    glTFExporter exporter(kind);
    MFileObject file;
    file.setRawFullName(MString((folder + "/" + kOutputNames[kind]).c_str()));
    const MStatus status = exporter.writer(file, MString(options.c_str()), MPxFileTranslator::kExportAccessMode);
    if (status == MStatus::kSuccess) checkWrittenFiles(folder, kind);
    host::resetScene();
    fuzz::freshFolder("export");
    return 0;
}
