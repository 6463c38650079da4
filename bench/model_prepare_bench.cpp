#include <benchmark/benchmark.h>

#include "model/mesh_preparation.h"
#include "model_grid.h"

namespace {

// The preparation the mesh export step runs on every mesh: triangulate, then
// prepare (compaction, unification, normal scaling).
void BM_PrepareQuadGrid(benchmark::State& state) {
    const int columns = int(state.range(0));
    const int rows = int(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        auto mesh = tarnwick_bench::makeQuadGrid(columns, rows);
        state.ResumeTiming();
        ovo::triangulate(mesh);
        ovo::computeNormals(mesh);
        ovo::prepareMesh(mesh);
        benchmark::DoNotOptimize(mesh->positions.data());
        state.PauseTiming();
        mesh.reset();
        state.ResumeTiming();
    }
    state.counters["quads"] = double(columns) * double(rows);
    state.SetItemsProcessed(state.iterations() * std::int64_t(columns) * rows);
}

BENCHMARK(BM_PrepareQuadGrid)
    ->Args({100, 100})
    ->Args({250, 400})
    ->Args({1000, 1000})
    ->Unit(benchmark::kMillisecond);

// Unification alone on a triangulated grid, the one step that is not linear.
void BM_UnifyQuadGrid(benchmark::State& state) {
    const int columns = int(state.range(0));
    const int rows = int(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        auto mesh = tarnwick_bench::makeQuadGrid(columns, rows);
        ovo::triangulate(mesh);
        state.ResumeTiming();
        ovo::unifyVertexIndices(mesh);
        benchmark::DoNotOptimize(mesh->positions.data());
        state.PauseTiming();
        mesh.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_UnifyQuadGrid)->Args({100, 100})->Args({250, 400})->Args({1000, 1000})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
