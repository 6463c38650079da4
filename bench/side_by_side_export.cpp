// The export of a scene of many meshes on one thread and on every thread the machine gives: the
// mesh preparation and the Draco encoding run side by side. The scene is loaded once; each
// benchmark is one whole export (read, prepare, write, pack) of one kind.
//   bench_side_by_side [benchmark flags] SCENE.json
// With --peak KIND THREADS instead of benchmark flags it makes one export and prints its wall
// time, the memory peak of the loading and the resident peak during the export (the peak is reset
// after loading), for a process per measurement.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <host/scene_file.h>
#include <host/services.h>
#include <maya/MFileObject.h>

#include "maya/translator.h"
#include "model/options.h"
#include "peak_memory.h"
#include "platform/work_pool.h"

namespace fs = std::filesystem;

namespace {

fs::path workFolder;

struct ExportKind {
    const char* name;
    int kind;
    const char* file;
    const char* options;
};

const ExportKind kKinds[] = {
    {"glb_plain", kExportGlb, "scene.glb", "output_buffer=0;"},
    {"glb_draco", kExportGlb, "scene.glb", "output_buffer=1;"},
    {"vrm", kExportVrm, "scene.vrm", ""},
};

// The resident peak since the last reset (VmHWM), in KiB; resetting it ("5" into clear_refs)
// makes it the export's own peak, without the loading before it.
long residentPeakKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

bool resetResidentPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

bool exportOnce(const ExportKind& kind)
{
    glTFExporter exporter(kind.kind);
    MFileObject file;
    file.setRawFullName(MString((workFolder / kind.file).string().c_str()));
    return exporter.writer(file, MString(kind.options), MPxFileTranslator::kExportAccessMode) == MStatus::kSuccess;
}

// state.range(0): the kind; state.range(1): threads, 0 for the machine's count.
void BM_Export(benchmark::State& state)
{
    const ExportKind& kind = kKinds[state.range(0)];
    ovo::platform::setWorkerThreadCount(static_cast<int>(state.range(1)));
    state.SetLabel(std::string(kind.name) + ", " + std::to_string(ovo::platform::workerThreadCount()) + " threads");
    for (auto _ : state) {
        if (!exportOnce(kind)) state.SkipWithError("the export failed");
    }
    ovo::platform::setWorkerThreadCount(0);
}

void loadScene(const std::string& path)
{
    std::string error;
    if (!host::loadSceneFile(path, &error)) {
        std::cerr << error << "\n";
        std::exit(2);
    }
}

int measurePeak(const std::string& kindName, int threads)
{
    for (const ExportKind& kind : kKinds) {
        if (kindName != kind.name) continue;
        ovo::platform::setWorkerThreadCount(threads);
        const long loaded = tarnwick_bench::peakKilobytes();
        const bool peakReset = resetResidentPeak();
        const long resident = residentPeakKilobytes();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = exportOnce(kind);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::cout << kind.name << ", " << ovo::platform::workerThreadCount() << " threads: export " << seconds
                  << " s; peak while loading " << loaded / 1024 << " MiB";
        if (peakReset)
            std::cout << ", resident after loading " << resident / 1024 << " MiB, peak during the export "
                      << residentPeakKilobytes() / 1024 << " MiB";
        std::cout << (ok ? "" : ", FAILED") << "\n";
        return ok ? 0 : 1;
    }
    std::cerr << "unknown kind " << kindName << "\n";
    return 2;
}

}  // namespace

BENCHMARK(BM_Export)
    ->ArgNames({"kind", "threads"})
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::cerr << "Usage: bench_side_by_side [benchmark flags] SCENE.json\n"
                     "       bench_side_by_side SCENE.json --peak glb_plain|glb_draco|vrm THREADS\n";
        return 2;
    }
    workFolder = fs::temp_directory_path() / ("tarnwick-bench-side-by-side-" + std::to_string(::getpid()));
    fs::create_directories(workFolder);
    host::setMayaState(MGlobal::kBatch);
    host::setProgressDisplay(nullptr);
    ovo::Options::getGlobalOptions()->setString("generator_name", "Tarnwick");
    ovo::Options::getGlobalOptions()->setString("generator_version", "ver1.5.4");
    loadScene(argv[1]);
    int status = 0;
    if (argc == 5 && std::strcmp(argv[2], "--peak") == 0) {
        status = measurePeak(argv[3], std::atoi(argv[4]));
    } else {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    fs::remove_all(workFolder);
    return status;
}
