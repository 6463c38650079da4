// One export split into its stages, each timed once in this process, with the resident-set peak
// reached by the end of each stage (the peak only grows, so the first stage that shows the whole
// command's peak is where it is reached) and the stage's own peak: the resident set is measured
// from the stage's start, where the kernel lets its high-water mark be reset, so a stage after
// loading shows what it holds at most on top of the loaded scene.
//   bench_export_stages SCENE.json WORK_FOLDER
// Stages: load the scene file; read the meshes; read and prepare them; the whole plain glTF export
// (read, prepare, write); pack the written .gltf into a .glb.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
#include "peak_memory.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A field of /proc/self/status in kilobytes ("VmHWM", "VmRSS"), or -1.
long statusKilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// Sets the resident-set high-water mark back to the present resident set; false where the
// kernel does not allow it.
bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    return static_cast<bool>(clear);
}

// The process's peak over every stage so far, kept here since a stage's reset also resets the
// kernel's own.
long peakOfAllStages = 0;

// User and system processor time of this process so far, in seconds: steadier than the wall
// time when other work shares the machine.
double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <typename Stage>
void runStage(const char* name, Stage&& stage)
{
    peakOfAllStages = std::max(peakOfAllStages, tarnwick_bench::peakKilobytes());
    const bool ownPeak = resetPeak();
    const long residentAtStart = statusKilobytes("VmRSS");
    const double processorAtStart = processorSeconds();
    const Clock::time_point start = Clock::now();
    stage();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double processor = processorSeconds() - processorAtStart;
    peakOfAllStages = std::max(peakOfAllStages, tarnwick_bench::peakKilobytes());
    std::printf("%-22s %8.3f s (processor %7.3f s)   peak so far %8.1f MiB", name, seconds, processor,
                peakOfAllStages / 1024.0);
    if (ownPeak && residentAtStart >= 0)
        std::printf("   resident at start %8.1f MiB, stage peak %8.1f MiB", residentAtStart / 1024.0,
                    statusKilobytes("VmHWM") / 1024.0);
    std::printf("\n");
    std::fflush(stdout);
}

using tarnwick_bench::meshPaths;

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "Usage: bench_export_stages SCENE.json WORK_FOLDER\n");
        return 2;
    }
    const std::string scene = argv[1];
    const fs::path work = argv[2];
    host::setMayaState(MGlobal::kBatch);
    host::setProgressDisplay(nullptr);
    ovo::Options& options = *ovo::Options::getGlobalOptions();
    options.setString("generator_name", "Tarnwick");
    options.setString("generator_version", "ver1.5.4");
    const std::string plain = "output_buffer=0;convert_texture_format=0;";
    storeExportSettings(parseExportOptions(MString(plain.c_str()), kExportGltf, "Tarnwick"), options);

    bool loaded = false;
    runStage("load scene file", [&] {
        std::string error;
        loaded = host::loadSceneFile(scene, &error);
        if (!loaded) std::fprintf(stderr, "%s\n", error.c_str());
    });
    if (!loaded) return 2;
    const std::vector<MDagPath> paths = meshPaths();
    runStage("read meshes", [&] {
        for (const MDagPath& path : paths) createMeshNode(path);
    });
    runStage("read + prepare", [&] {
        TextureFileTable textures;
        MaterialCache materials;
        std::vector<std::shared_ptr<ovo::Node>> nodes;
        const MString folder((work / "prepare").string().c_str());
        for (const MDagPath& path : paths) exportMeshPath(textures, materials, nodes, folder, path);
    });
    runStage("read + prepare + write", [&] {
        glTFExporter exporter(kExportGltf);
        MFileObject file;
        file.setRawFullName(MString((work / "scene.gltf").string().c_str()));
        exporter.writer(file, MString(plain.c_str()), MPxFileTranslator::kExportAccessMode);
    });
    runStage("pack .glb", [&] {
        ovo::gltf::convertGltfToGlb((work / "scene" / "scene.gltf").string(), (work / "packed.glb").string());
    });
    return 0;
}
