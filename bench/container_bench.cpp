// Packs a document of one million triangles with 8 MB of images into a .glb, and Draco-encodes
// the same mesh. Counters give the sizes before and after.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <picojson.h>

#include "gltf/draco_encoder.h"
#include "gltf/glb.h"
#include "gltf/gltf_writer.h"
#include "gltf_prepared_mesh.h"
#include "model/options.h"

namespace fs = std::filesystem;

namespace {

// kColumns x kRows quads of two triangles each: 1000 * 500 * 2 = 1 000 000 triangles over 1001 *
// 501 = 501 501 vertices.
constexpr int kColumns = 1000, kRows = 500;  // 1 000 000 triangles
constexpr int kImages = 4;
// Four images of 2 MiB each make the 8 MiB of image data.
constexpr std::size_t kImageBytes = 2 * 1024 * 1024;  // 8 MB in all

struct PackInput {
    fs::path folder;
    fs::path gltf;
    // Sum of the file sizes in the folder right after it is built; this is the bytes_before
    // counter of the packing run.
    std::uint64_t bytesBefore = 0;  // .gltf + .bin + images
};

// The writer's .gltf and .bin of the grid, with image files added to the document.
const PackInput& packInput() {
    // Built once, by the static's initializer on the first call, so every later call shares the
    // same folder and files, including the clean-up in main.
    static const PackInput input = [] {
        PackInput in;
        // The process id in the name keeps separate runs from sharing a folder.
        in.folder = fs::temp_directory_path() / ("tarnwick_container_bench_" + std::to_string(::getpid()));
        fs::create_directories(in.folder);
        in.gltf = in.folder / "grid.gltf";
        auto options = std::make_shared<ovo::Options>();
        // Without the written base files there is nothing to pack, so a failed write ends the run.
        if (!ovo::gltf::writeGltfFiles(in.gltf.string(), gltf_bench::preparedGridScene(kColumns, kRows), options, false))
            std::abort();

        picojson::value document;
        {
            std::ifstream text(in.gltf);
            // The written .gltf is parsed back so that an images array can be set on its top-level
            // object.
            picojson::parse(document, text);
        }
        picojson::array images;
        // The fixed seed 7 gives the same image bytes, and so the same sizes, on every run.
        std::mt19937 random(7);
        for (int i = 0; i < kImages; ++i) {
            const std::string name = "image" + std::to_string(i) + ".png";
            std::string bytes(kImageBytes, '\0');
            for (auto& b : bytes) b = static_cast<char>(random());
            std::ofstream(in.folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            picojson::object image;
            image["uri"] = picojson::value(name);
            images.emplace_back(image);
        }
        // Replaces whatever images entry the document had with the four file references.
        document.get<picojson::object>()["images"] = picojson::value(images);
        std::ofstream(in.gltf, std::ios::binary) << document.serialize();
        // Counted after the rewrite, so the total holds the enlarged .gltf, the .bin and the four
        // images.
        for (const auto& entry : fs::directory_iterator(in.folder)) in.bytesBefore += entry.file_size();
        return in;
    }();
    return input;
}

void BM_PackGlb(benchmark::State& state) {
    const PackInput& in = packInput();
    const std::string glb = (in.folder / "grid.glb").string();
    for (auto _ : state) {
        // Each iteration overwrites the same grid.glb, so its size after the loop is the size of
        // one pack.
        if (!ovo::gltf::convertGltfToGlb(in.gltf.string(), glb)) state.SkipWithError("packing failed");
    }
    const auto after = fs::file_size(glb);
    state.counters["bytes_before"] = static_cast<double>(in.bytesBefore);
    state.counters["bytes_after"] = static_cast<double>(after);
    // Throughput is counted in output bytes: iterations times the .glb size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * after));
    // Removing the .glb leaves only the unpacked input in the folder.
    fs::remove(glb);
}
BENCHMARK(BM_PackGlb)->Unit(benchmark::kMillisecond)->Iterations(10);

template <typename T>
std::shared_ptr<ovo::gltf::Accessor> keptAccessor(const std::vector<T>& values, const char* type, int componentType,
                                                  int components) {
    auto accessor = std::make_shared<ovo::gltf::Accessor>("accessor", 0);
    // The accessor's Draco buffer gets the values' address and byte size, e.g. 1 504 503 position
    // floats * 4 = 6 018 012 bytes.
    accessor->dracoBuffer = std::make_shared<ovo::gltf::DracoTemporaryBuffer>(values.data(), values.size() * sizeof(T));
    accessor->type = type;
    // 5125 and 5126 are the glTF component types UNSIGNED_INT and FLOAT.
    accessor->componentType = componentType;
    // The count is in elements, not scalars: 1 504 503 position floats / 3 = 501 501.
    accessor->count = values.size() / components;
    return accessor;
}

void BM_DracoEncode(benchmark::State& state) {
    const auto scene = gltf_bench::preparedGridScene(kColumns, kRows);
    const auto& mesh = *scene->getChildren().front()->getMesh();
    std::vector<float> positions, normals, texcoords;
    // Flattened into tightly packed float arrays, the layout the accessor types describe.
    for (const auto& p : mesh.positions) positions.insert(positions.end(), {p.x, p.y, p.z});
    for (const auto& n : mesh.normals) normals.insert(normals.end(), {n.x, n.y, n.z});
    for (const auto& t : mesh.texcoords) texcoords.insert(texcoords.end(), {t.x, t.y});
    // Copied into 32-bit unsigned values to match component type 5125.
    const std::vector<std::uint32_t> indices(mesh.positionIndices.begin(), mesh.positionIndices.end());
    auto writerMesh = std::make_shared<ovo::gltf::Mesh>();
    writerMesh->setAttribute("indices", keptAccessor(indices, "SCALAR", 5125, 1));
    writerMesh->setAttribute("POSITION", keptAccessor(positions, "VEC3", 5126, 3));
    writerMesh->setAttribute("NORMAL", keptAccessor(normals, "VEC3", 5126, 3));
    writerMesh->setAttribute("TEXCOORD_0", keptAccessor(texcoords, "VEC2", 5126, 2));
    // Uncompressed size at 4 bytes per value: (1 504 503 + 1 504 503 + 1 003 002) * 4 + 3 000 000
    // * 4 = 28 048 032 bytes.
    const std::size_t before = (positions.size() + normals.size() + texcoords.size()) * 4 + indices.size() * 4;

    std::size_t after = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> stream;
        if (!ovo::gltf::encodeDracoMesh(stream, writerMesh)) state.SkipWithError("encoding failed");
        // Keeps the last iteration's stream size for the bytes_after counter.
        after = stream.size();
        benchmark::DoNotOptimize(stream.data());
    }
    state.counters["bytes_before"] = static_cast<double>(before);
    state.counters["bytes_after"] = static_cast<double>(after);
    // 3 000 000 indices / 3 = 1 000 000 triangles.
    state.counters["triangles"] = static_cast<double>(indices.size() / 3);
}
BENCHMARK(BM_DracoEncode)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Deletes the folder that packInput built; it was kept for the whole run so every iteration
    // reused the same input.
    if (fs::exists(packInput().folder)) fs::remove_all(packInput().folder);
    return 0;
}
