#include <benchmark/benchmark.h>

#include "model/mesh_preparation.h"
#include "model_grid.h"

namespace {

// The preparation the mesh export step runs on every mesh: triangulate, then
// prepare (compaction, unification, normal scaling).
void BM_PrepareQuadGrid(benchmark::State& state) {
    const int columns = int(state.range(0));
    const int rows = int(state.range(1));
    const bool flat = state.range(2) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto mesh = tarnwick_bench::makeQuadGrid(columns, rows, flat);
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

// Third argument 1: flat shaded (a normal per quad, about four vertices per position).
BENCHMARK(BM_PrepareQuadGrid)
    ->Args({100, 100, 0})
    ->Args({250, 400, 0})
    ->Args({1000, 1000, 0})
    ->Args({1000, 1000, 1})
    ->Unit(benchmark::kMillisecond);

// Unification alone on a triangulated grid, the one step that is not linear. A grid whose
// corners name one index for all three lists keeps its numbering; the flat-shaded one (third
// argument 1) is ordered in full.
void BM_UnifyQuadGrid(benchmark::State& state) {
    const int columns = int(state.range(0));
    const int rows = int(state.range(1));
    const bool flat = state.range(2) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto mesh = tarnwick_bench::makeQuadGrid(columns, rows, flat);
        ovo::triangulate(mesh);
        state.ResumeTiming();
        ovo::unifyVertexIndices(mesh);
        benchmark::DoNotOptimize(mesh->positions.data());
        state.PauseTiming();
        mesh.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_UnifyQuadGrid)
    ->Args({100, 100, 0})
    ->Args({250, 400, 0})
    ->Args({1000, 1000, 0})
    ->Args({100, 100, 1})
    ->Args({1000, 1000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
