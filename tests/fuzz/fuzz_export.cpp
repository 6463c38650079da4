// A whole export of an arbitrary scene file, of every output kind, into a scratch folder: load
// the scene, run the exporter's writer with the registered default options, and remove what it
// wrote. Loading may refuse; the export may fail; neither may crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <host/scene.h>
#include <host/scene_file.h>
#include <host/services.h>
#include <maya/MFileObject.h>
#include <maya/MGlobal.h>

#include "fuzz_support.h"
#include "maya/plugin_entry.h"
#include "maya/translator.h"

#ifndef TARNWICK_FUZZ_DATA_DIR
#error "TARNWICK_FUZZ_DATA_DIR must name tests/fuzz/data"
#endif

namespace {

const char* const kOutputNames[] = {"out.gltf", "out.glb", "out.vrm"};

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
    if (size == 0) return 0;
    const int kind = data[0] % 3;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string error;
    // Relative texture names resolve in the examples' folder, so the seeds find their images.
    if (!host::loadSceneText(text, "fuzz.json", TARNWICK_FUZZ_DATA_DIR "/../../../examples", &error)) return 0;

    const std::string folder = fuzz::freshFolder("export");
    glTFExporter exporter(kind);
    MFileObject file;
    file.setRawFullName(MString((folder + "/" + kOutputNames[kind]).c_str()));
    exporter.writer(file, MString(defaultOptionsString().c_str()), MPxFileTranslator::kExportAccessMode);
    host::resetScene();
    fuzz::freshFolder("export");
    return 0;
}
