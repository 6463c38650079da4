// Cost of the texture step per file: a byte copy, a format conversion and a 128-pixel
// preview, for square RGB images of growing size.
#include "texture/texture_conversion.h"

#include <benchmark/benchmark.h>
#include <stb_image_write.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Creates its folder under the system temp directory when constructed and deletes the folder with
// everything in it when destroyed, so each benchmark's source and outputs exist only while that
// benchmark function runs.
struct Scratch {
    fs::path folder = fs::temp_directory_path() / "tarnwick-texture-bench";
    Scratch() { fs::create_directories(folder); }
    ~Scratch() { fs::remove_all(folder); }
    std::string at(const std::string& name) const { return (folder / name).string(); }
};

// Writes a side-by-side three-channel PNG filled with a deterministic byte pattern and returns its
// path; a stride of 0 lets stb_image_write take rows as side * 3 bytes, e.g. 512 gives 786432
// pixel bytes.
std::string makeSource(const Scratch& scratch, int side, const std::string& name) {
    std::vector<unsigned char> pixels(size_t(side) * side * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i * 7 + i / 997) & 0xFF);
    const std::string path = scratch.at(name);
    stbi_write_png(path.c_str(), side, side, 3, pixels.data(), 0);
    return path;
}

void copyPng(benchmark::State& state) {
    Scratch scratch;
    const std::string source = makeSource(scratch, int(state.range(0)), "source.png");
    for (auto _ : state) {
        // Removing the earlier copy inside the timed loop means every iteration writes onto a
        // missing target, as the first one does, and the removal is counted in the time.
        fs::remove(scratch.at("copy.png"));
        benchmark::DoNotOptimize(ovo::gltf::convertTextureFile(source, scratch.at("copy.png")));
    }
}

void pngToJpeg(benchmark::State& state) {
    Scratch scratch;
    const std::string source = makeSource(scratch, int(state.range(0)), "source.png");
    for (auto _ : state) benchmark::DoNotOptimize(ovo::gltf::convertTextureFile(source, scratch.at("out.jpg")));
}

void pngToTiff(benchmark::State& state) {
    Scratch scratch;
    const std::string source = makeSource(scratch, int(state.range(0)), "source.png");
    for (auto _ : state) benchmark::DoNotOptimize(ovo::gltf::convertTextureFile(source, scratch.at("out.tif")));
}

void previewFromPng(benchmark::State& state) {
    Scratch scratch;
    const std::string source = makeSource(scratch, int(state.range(0)), "source.png");
    for (auto _ : state) benchmark::DoNotOptimize(ovo::gltf::makePreloadTexture(source, scratch.at("p_s0.jpg"), 256, 128));
}

}  // namespace

// Each benchmark runs at sides 512 and 2048; the larger image has 16 times the pixels of the
// smaller.
BENCHMARK(copyPng)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(pngToJpeg)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(pngToTiff)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(previewFromPng)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
