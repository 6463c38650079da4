// Peak resident memory of preparing one generated grid:
//   model_prepare_memory COLUMNS ROWS [flat]
// prints the resident set after building the grid and the peak during its
// preparation (both from getrusage), and the preparation time.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/mesh_preparation.h"
#include "model_grid.h"
#include "peak_memory.h"

using tarnwick_bench::peakKilobytes;

int main(int argc, char** argv) {
    const bool flat = argc == 4 && std::string(argv[3]) == "flat";
    if (argc != 3 && !flat) {
        std::fprintf(stderr, "usage: %s COLUMNS ROWS [flat]\n", argv[0]);
        return 2;
    }
    const int columns = std::atoi(argv[1]);
    const int rows = std::atoi(argv[2]);
    if (columns <= 0 || rows <= 0) {
        std::fprintf(stderr, "error: COLUMNS and ROWS must be positive integers\n");
        return 2;
    }
    auto mesh = tarnwick_bench::makeQuadGrid(columns, rows, flat);
    const long afterBuild = peakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = ovo::triangulate(mesh) && ovo::computeNormals(mesh) && ovo::prepareMesh(mesh);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const long peak = peakKilobytes();
    std::printf("quads=%lld vertices=%zu build_peak_kb=%ld prepare_peak_kb=%ld prepare_ms=%.1f\n",
                static_cast<long long>(columns) * rows, mesh->positions.size(), afterBuild, peak, ms);
    return ok ? 0 : 1;
}
