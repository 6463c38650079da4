/*
 * Times writeGltf on the million-triangle grid with output_buffer set to 0 and to 1, the runs
 * named plain and Draco. It reports the written .gltf plus .bin sizes against the raw mesh bytes.
 * Both runs share one helper that builds the scene once and rewrites the same files on each
 * iteration.
 */
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "gltf/gltf_writer.h"
#include "gltf_prepared_mesh.h"

namespace {

namespace fs = std::filesystem;

void writeMillionTriangles(benchmark::State& state, int outputBuffer) {
    const auto root = gltf_bench::preparedGridScene(gltf_bench::kColumns, gltf_bench::kRows);
    const fs::path folder = fs::temp_directory_path() / ("tarnwick_gltf_bench_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "grid.gltf").string();
    auto options = std::make_shared<ovo::Options>();
    options->setInt("output_buffer", outputBuffer);

    for (auto _ : state) {
        if (!ovo::gltf::writeGltf(path, root, options)) state.SkipWithError("writeGltf failed");
    }
    const auto& mesh = *root->getChildren()[0]->getMesh();
    const double raw = static_cast<double>(gltf_bench::rawMeshBytes(mesh));
    // The sizes from the last write: grid.bin plus grid.gltf.
    const double written = static_cast<double>(fs::file_size(folder / "grid.bin") + fs::file_size(path));
    state.counters["triangles"] = static_cast<double>(mesh.positionIndices.size() / 3);
    state.counters["raw_MB"] = raw / 1e6;
    state.counters["output_MB"] = written / 1e6;
    // The raw bytes are 501 501 * 32 + 3 000 000 * 4 = 28 048 032, so writing 14 MB gives a ratio
    // of about 0.50.
    state.counters["output_per_raw"] = written / raw;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(raw));
    fs::remove_all(folder);
}

void BM_WriteGltfPlain(benchmark::State& state) { writeMillionTriangles(state, 0); }
void BM_WriteGltfDraco(benchmark::State& state) { writeMillionTriangles(state, 1); }

BENCHMARK(BM_WriteGltfPlain)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WriteGltfDraco)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
