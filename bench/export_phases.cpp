// Where the time of one export goes: loading the scene file, reading the meshes, reading and
// preparing them, the whole plain glTF export (reading, preparing and writing), packing, and the
// whole .vrm and .glb exports.
//   bench_export [benchmark flags] SCENE.json
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <host/scene.h>
#include <host/scene_file.h>
#include <host/services.h>
#include <maya/MDagPath.h>
#include <maya/MFileObject.h>
#include <maya/MFn.h>
#include <maya/MFnDagNode.h>
#include <maya/MItDag.h>

#include "scene_mesh_paths.h"
#include "gltf/glb.h"
#include "maya/export_options.h"
#include "maya/material_cache.h"
#include "maya/mesh_export_step.h"
#include "maya/mesh_reader.h"
#include "maya/texture_file_table.h"
#include "maya/translator.h"
#include "model/options.h"

namespace fs = std::filesystem;

namespace {

// The scene file path from the command line, set in main before any benchmark runs.
std::string scenePath;
// A per-process temporary folder for every output; main removes it at the end.
fs::path workFolder;

void loadScene()
{
    std::string error;
    // A failed load ends the process with status 2, because no later stage can run without the
    // scene.
    if (!host::loadSceneFile(scenePath, &error)) {
        std::cerr << error << "\n";
        std::exit(2);
    }
}

using tarnwick_bench::meshPaths;

void storeOptions(int kind, const std::string& options)
{
    // Parses the semicolon-separated options for the given export kind and stores the result in
    // the process-wide options, so later calls in the same benchmark see them.
    storeExportSettings(parseExportOptions(MString(options.c_str()), kind, "Tarnwick"), *ovo::Options::getGlobalOptions());
}

MStatus exportTo(int kind, const fs::path& output, const std::string& options)
{
    // Drives the translator's own entry point: the output path goes in as the file object's raw
    // full name and the options string as the translator options, in export mode.
    glTFExporter exporter(kind);
    MFileObject file;
    file.setRawFullName(MString(output.string().c_str()));
    return exporter.writer(file, MString(options.c_str()), MPxFileTranslator::kExportAccessMode);
}

void BM_LoadSceneFile(benchmark::State& state)
{
    // Every iteration loads the whole file again, so the time covers parsing and building the
    // scene.
    for (auto _ : state) loadScene();
}

void BM_ReadMeshes(benchmark::State& state)
{
    // Each benchmark loads the scene itself, so its result does not depend on which benchmarks ran
    // before it.
    loadScene();
    storeOptions(kExportGltf, "output_buffer=0;");
    // The mesh paths are collected once, outside the loop, so only the reading is timed.
    const std::vector<MDagPath> paths = meshPaths();
    for (auto _ : state)
        for (const MDagPath& path : paths) benchmark::DoNotOptimize(createMeshNode(path));
}

void BM_ReadAndPrepareMeshes(benchmark::State& state)
{
    loadScene();
    storeOptions(kExportGltf, "output_buffer=0;");
    const std::vector<MDagPath> paths = meshPaths();
    const MString folder((workFolder / "prepare").string().c_str());
    for (auto _ : state) {
        // A new texture table and material cache on each iteration, so no iteration reuses entries
        // an earlier one stored.
        TextureFileTable textures;
        MaterialCache materials;
        std::vector<std::shared_ptr<ovo::Node>> nodes;
        for (const MDagPath& path : paths) exportMeshPath(textures, materials, nodes, folder, path);
    }
}

void BM_ExportGltf(benchmark::State& state)
{
    loadScene();
    // Times the whole plain export, with buffers not packed and textures left in their own format.
    for (auto _ : state) exportTo(kExportGltf, workFolder / "scene.gltf", "output_buffer=0;convert_texture_format=0;");
}

void BM_PackGlb(benchmark::State& state)
{
    loadScene();
    // The .gltf is written once, outside the loop; only the packing of scene/scene.gltf under the
    // work folder is timed.
    exportTo(kExportGltf, workFolder / "scene.gltf", "output_buffer=0;convert_texture_format=0;");
    for (auto _ : state)
        ovo::gltf::convertGltfToGlb((workFolder / "scene" / "scene.gltf").string(), (workFolder / "packed.glb").string());
}

void BM_ExportVrm(benchmark::State& state)
{
    loadScene();
    for (auto _ : state) exportTo(kExportVrm, workFolder / "scene.vrm", "");
}

void BM_ExportGlb(benchmark::State& state)
{
    loadScene();
    for (auto _ : state) exportTo(kExportGlb, workFolder / "scene.glb", "output_buffer=0;");
}

}  // namespace

// One iteration each, so every figure is a single run on the whole scene.
BENCHMARK(BM_LoadSceneFile)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadMeshes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadAndPrepareMeshes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExportGltf)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PackGlb)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExportVrm)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExportGlb)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the benchmark flags it recognises, so argv[1] is the scene
    // path.
    if (argc < 2) {
        std::cerr << "Usage: bench_export [benchmark flags] SCENE.json\n";
        return 2;
    }
    scenePath = argv[1];
    workFolder = fs::temp_directory_path() / ("tarnwick-bench-export-" + std::to_string(::getpid()));
    fs::create_directories(workFolder);
    host::setMayaState(MGlobal::kBatch);
    host::setProgressDisplay(nullptr);
    // The generator name and version are set before any export, so every written document carries
    // the same values.
    ovo::Options::getGlobalOptions()->setString("generator_name", "Tarnwick");
    ovo::Options::getGlobalOptions()->setString("generator_version", "ver1.5.4");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(workFolder);
    return 0;
}
