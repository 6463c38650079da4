// Peak memory of one writeGltf of the million-triangle scene, in a process of its own:
// prints the resident peak after building the scene and after writing it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gltf/gltf_writer.h"
#include "gltf_prepared_mesh.h"
#include "peak_memory.h"

using tarnwick_bench::peakKilobytes;

int main(int argc, char** argv) {
    const int outputBuffer = argc > 1 ? std::atoi(argv[1]) : 0;
    namespace fs = std::filesystem;
    const auto root = gltf_bench::preparedGridScene(gltf_bench::kColumns, gltf_bench::kRows);
    const long scenePeak = peakKilobytes();

    const fs::path folder = fs::temp_directory_path() / ("tarnwick_gltf_memory_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    auto options = std::make_shared<ovo::Options>();
    options->setInt("output_buffer", outputBuffer);
    const bool ok = ovo::gltf::writeGltf((folder / "grid.gltf").string(), root, options);
    const long writePeak = peakKilobytes();
    const auto binBytes = ok ? fs::file_size(folder / "grid.bin") : 0;
    fs::remove_all(folder);

    const size_t raw = gltf_bench::rawMeshBytes(*root->getChildren()[0]->getMesh());
    std::printf("output_buffer=%d written=%s raw=%.1f MB bin=%.1f MB peak after scene=%.1f MB peak after write=%.1f MB\n",
                outputBuffer, ok ? "yes" : "no", raw / 1e6, binBytes / 1e6, scenePeak / 1024.0, writePeak / 1024.0);
    return ok ? 0 : 1;
}
