// A Draco write of a scene that is dropped afterwards does not hold the scene's mesh lists beside
// the kept copies and Draco's own mesh while it encodes: the peak above the scene is lower than
// that of a write that keeps them by most of the mesh's lists.
#include <gtest/gtest.h>

#include <malloc.h>

#include <filesystem>
#include <memory>
#include <string>

#include <picojson.h>

#include "child_peak_memory.h"
#include "gltf/gltf_writer.h"
#include "model/options.h"
#include "model/scene.h"
#include "test_folder.h"

namespace {

namespace fs = std::filesystem;

// A prepared grid of columns x rows quads: every list indexed alike, as preparation leaves them.
std::shared_ptr<ovo::Node> gridScene(int columns, int rows) {
    auto mesh = std::make_shared<ovo::Mesh>();
    mesh->name = "gridShape";
    const int stride = columns + 1;
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c <= columns; ++c) {
            const float u = static_cast<float>(c) / columns;
            const float v = static_cast<float>(r) / rows;
            mesh->positions.push_back({u * 100.0f, v * 100.0f, 0.01f * static_cast<float>((c * 7 + r * 3) % 13)});
            mesh->normals.push_back({0.0f, 0.0f, 0.95f});
            mesh->texcoords.push_back({u, 1.0f - v});
        }
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int a = r * stride + c;
            for (int i : {a, a + 1, a + stride + 1, a, a + stride + 1, a + stride}) mesh->positionIndices.push_back(i);
        }
    }
    mesh->faceVertexCounts.assign(mesh->positionIndices.size() / 3, 3);
    mesh->faceMaterialIds.assign(mesh->positionIndices.size() / 3, 0);
    mesh->normalIndices = mesh->positionIndices;
    mesh->texcoordIndices = mesh->positionIndices;
    auto root = std::make_shared<ovo::Node>();
    root->setName("root");
    auto node = std::make_shared<ovo::Node>();
    node->setName("grid");
    node->setPath("|grid");
    node->setMesh(mesh);
    root->addChild(node);
    root->addMaterial(std::make_shared<ovo::Material>());
    return root;
}

size_t listBytes(const ovo::Mesh& mesh) {
    return mesh.positions.size() * 12 + mesh.normals.size() * 12 + mesh.texcoords.size() * 8 +
           (mesh.positionIndices.size() + mesh.normalIndices.size() + mesh.texcoordIndices.size()) * 4 +
           mesh.faceVertexCounts.size() + mesh.faceMaterialIds.size() * 4;
}

class SceneMeshMemory : public tarnwick_test::TestFolder {};

TEST_F(SceneMeshMemory, ADracoWriteOfADroppedSceneLetsTheMeshGoBeforeEncoding) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators keep freed memory aside";
#endif
    makeFolder("tarnwick_scene_mesh_memory_" + tarnwick_test::currentTestFileName());
    auto options = std::make_shared<ovo::Options>();
    options->setInt("output_buffer", 1);
    size_t meshBytes = 0;
    long long growth[2] = {0, 0};
    for (const auto lists : {ovo::gltf::SceneMeshLists::Kept, ovo::gltf::SceneMeshLists::LetGo}) {
        std::shared_ptr<ovo::Node> scene;
        const std::string path = (folder / (lists == ovo::gltf::SceneMeshLists::Kept ? "kept.gltf" : "let_go.gltf")).string();
        growth[lists == ovo::gltf::SceneMeshLists::LetGo] = tarnwick_test::childPeakGrowth(
            [&] {
                // Lists in mappings of their own, which go back to the system when freed, as
                // large lists do where the allocator's threshold has not grown.
                mallopt(M_MMAP_THRESHOLD, 64 * 1024);
                scene = gridScene(400, 400);
            },
            [&] {
                picojson::value document;
                return ovo::gltf::writeGltfForContainer(path, scene, options, document, lists);
            });
        meshBytes = listBytes(*gridScene(400, 400)->getChildren().front()->getMesh());
    }
    ASSERT_GE(growth[0], 0) << "the write that keeps the lists failed";
    ASSERT_GE(growth[1], 0) << "the write that lets them go failed";
    EXPECT_GT(growth[0] - growth[1], static_cast<long long>(meshBytes / 2))
        << "kept " << growth[0] << ", let go " << growth[1] << ", the mesh's lists " << meshBytes << " bytes";
    EXPECT_EQ(fs::file_size(folder / "kept.bin"), fs::file_size(folder / "let_go.bin"));
}

}  // namespace
