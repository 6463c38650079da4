// Loads one scene file into the host scene and prints the time and the memory peak of the load,
// and the time to free the scene afterwards:
//
//     bench_scene_file_load SCENE.json [REPEATS]
//
// Each repeat loads the file from scratch; the best time is printed. The peak is the process's
// resident-set peak after the loads, so it holds the text, the loader's own data and the scene.

#include <host/scene.h>
#include <host/scene_file.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "peak_memory.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SCENE.json [REPEATS]\n", argv[0]);
        return 2;
    }
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    using Clock = std::chrono::steady_clock;
    double bestLoad = 1e30, bestFree = 1e30;
    for (int r = 0; r < repeats; ++r) {
        std::string error;
        const Clock::time_point start = Clock::now();
        if (!host::loadSceneFile(argv[1], &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        const Clock::time_point loaded = Clock::now();
        host::resetScene();
        const Clock::time_point freed = Clock::now();
        bestLoad = std::min(bestLoad, std::chrono::duration<double>(loaded - start).count());
        bestFree = std::min(bestFree, std::chrono::duration<double>(freed - loaded).count());
    }
    std::printf("load %.3f s   free %.3f s   peak %.1f MiB\n", bestLoad, bestFree,
                static_cast<double>(tarnwick_bench::peakKilobytes()) / 1024.0);
    return 0;
}
