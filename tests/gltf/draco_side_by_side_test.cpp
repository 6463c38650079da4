// The Draco encodings of a document's meshes run side by side; the buffer, the views and the
// accessors they give must be those of encoding one mesh after the other, with plain meshes
// (morph targets) and meshes the encoder refuses among them, and a build that fails must fail
// with the error of the first failing mesh in order.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/glm.hpp>

#include "gltf/object_register.h"
#include "gltf/write_error.h"
#include "model/skin.h"
#include "platform/work_pool.h"
#include "vertex_weight_maps.h"
#include "writer_test_support.h"

namespace ovo::gltf {
namespace {

using writer_test::makeNode;
using writer_test::makeTriangleMesh;

enum class Kind { Plain, Textured, Skinned, Morphed, Refused, SeveralSkins };

std::shared_ptr<ovo::Mesh> meshOf(Kind kind, int index)
{
    auto mesh = makeTriangleMesh("mesh" + std::to_string(index), 3 + 5 * index, kind != Kind::Plain);
    for (auto& p : mesh->positions) p.y += 0.37f * static_cast<float>(index);
    if (kind == Kind::Skinned || kind == Kind::SeveralSkins) {
        auto weights = std::make_shared<ovo::SkinWeight>();
        weights->jointNames = {"|rig|A", kind == Kind::Skinned ? "|rig|A|a1" : "|rig|B"};
        weights->vertexWeights = tarnwick_test::weightsFromMaps(
            mesh->positions.size(), {{weights->jointNames[0], 0.75f}, {weights->jointNames[1], 0.25f}});
        mesh->skinWeight = weights;
    }
    if (kind == Kind::Morphed) {
        auto morph = std::make_shared<ovo::MorphTargets>();
        auto target = std::make_shared<ovo::MorphTarget>();
        target->positions = mesh->positions;
        for (auto& p : target->positions) p.z += 1.0f;
        target->normals = mesh->normals;
        morph->targets = {target};
        morph->weights = {0.5f};
        morph->names = {"lift"};
        mesh->morphTargets = morph;
    }
    // One texture coordinate short: the encoder refuses the mesh and it is written plain.
    if (kind == Kind::Refused) mesh->texcoords.pop_back();
    return mesh;
}

// |rig with two joint trees A > a1 and B, two skins, and one mesh node per kind given.
std::shared_ptr<ovo::Node> sceneOf(const std::vector<Kind>& kinds)
{
    auto root = makeNode("scene", "");
    auto rig = makeNode("rig", "|rig");
    auto a = makeNode("A", "|rig|A");
    auto a1 = makeNode("a1", "|rig|A|a1");
    auto b = makeNode("B", "|rig|B");
    root->addChild(rig);
    rig->addChild(a);
    a->addChild(a1);
    rig->addChild(b);
    for (const auto& [name, joints] : {std::pair{"treeA", std::vector{a, a1}}, std::pair{"treeB", std::vector{b}}}) {
        auto skin = std::make_shared<ovo::Skin>();
        skin->name = name;
        skin->joints = joints;
        skin->inverseBindMatrices.assign(joints.size(), glm::mat4(1.0f));
        root->addSkin(skin);
    }
    for (size_t i = 0; i < kinds.size(); ++i) {
        auto node = makeNode("m" + std::to_string(i), "|m" + std::to_string(i));
        node->setMesh(meshOf(kinds[i], static_cast<int>(i)));
        root->addChild(node);
    }
    return root;
}

// What the register holds after the build, as text: every view and accessor and each mesh's
// Draco ids, then the buffer's bytes.
std::string describeBuild(const ObjectRegister& reg)
{
    std::string text;
    for (const auto& view : reg.bufferViews)
        text += "view " + std::to_string(view->index) + " " + std::to_string(view->byteOffset) + "+" +
                std::to_string(view->byteLength) + " " + std::to_string(view->target) + "\n";
    for (const auto& accessor : reg.accessors)
        text += accessor->name + " view " + (accessor->bufferView ? std::to_string(accessor->bufferView->index) : "-") +
                " count " + std::to_string(accessor->count) + "\n";
    for (const auto& mesh : reg.meshes) {
        const auto stream = mesh->getBufferView("draco");
        text += mesh->name + " draco " + (stream ? std::to_string(stream->index) : "-");
        for (const auto& [name, id] : mesh->dracoAttributeIds) text += " " + name + "=" + std::to_string(id);
        text += "\n";
    }
    if (!reg.buffers.empty()) text += std::string(reg.buffers.front()->data.begin(), reg.buffers.front()->data.end());
    return text;
}

class DracoSideBySide : public ::testing::Test {
protected:
    void TearDown() override { ovo::platform::setWorkerThreadCount(0); }

    // The build's description, or "error: ..." when it threw.
    static std::string build(const std::vector<Kind>& kinds, int threads)
    {
        ovo::platform::setWorkerThreadCount(threads);
        ObjectRegister reg;
        try {
            reg.buildAll(sceneOf(kinds), false, true);
        } catch (const WriteError& e) {
            return std::string("error: ") + e.what();
        }
        return describeBuild(reg);
    }
};

TEST_F(DracoSideBySide, BufferViewsAndAccessorsAreThoseOfEncodingOneMeshAfterTheOther)
{
    using K = Kind;
    const struct Row {
        const char* name;
        std::vector<Kind> kinds;
    } rows[] = {
        {"many compressed meshes", {K::Plain, K::Textured, K::Skinned, K::Textured, K::Plain, K::Skinned, K::Textured,
                                    K::Plain, K::Textured, K::Skinned, K::Textured, K::Plain, K::Textured, K::Plain,
                                    K::Textured, K::Skinned, K::Plain, K::Textured, K::Plain, K::Textured}},
        {"plain morphed meshes between them", {K::Textured, K::Skinned, K::Morphed, K::Textured, K::Plain, K::Morphed,
                                               K::Morphed, K::Textured, K::Skinned, K::Plain, K::Textured, K::Morphed}},
        {"refused meshes between them", {K::Textured, K::Refused, K::Skinned, K::Plain, K::Refused, K::Refused,
                                         K::Textured, K::Morphed, K::Refused, K::Plain}},
        {"only morphed and refused", {K::Morphed, K::Refused, K::Morphed, K::Refused}},
        {"one compressed mesh", {K::Skinned}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string one = build(row.kinds, 1);
        ASSERT_EQ(one.rfind("error", 0), std::string::npos) << one;
        for (int threads : {2, 4, 8}) EXPECT_TRUE(build(row.kinds, threads) == one) << threads << " threads";
    }
}

TEST_F(DracoSideBySide, AFailingBuildReportsTheFirstFailingMeshInOrder)
{
    using K = Kind;
    const struct Row {
        const char* name;
        std::vector<Kind> kinds;
        const char* error;
    } rows[] = {
        {"first mesh", {K::SeveralSkins, K::Textured, K::Skinned, K::Textured, K::Plain},
         "error: Mesh \"mesh0\" uses joints of several skins: \"|rig|B\" is not in skin \"treeA\"."},
        {"after queued encodings", {K::Textured, K::Skinned, K::Textured, K::Plain, K::Refused, K::SeveralSkins, K::Textured, K::SeveralSkins},
         "error: Mesh \"mesh5\" uses joints of several skins: \"|rig|B\" is not in skin \"treeA\"."},
        {"last mesh", {K::Textured, K::Textured, K::Textured, K::Skinned, K::Morphed, K::Textured, K::SeveralSkins},
         "error: Mesh \"mesh6\" uses joints of several skins: \"|rig|B\" is not in skin \"treeA\"."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int threads : {1, 3, 8}) EXPECT_EQ(build(row.kinds, threads), row.error) << threads << " threads";
    }
}

// A writer whose scene is dropped after the write lets go of each scene mesh's lists once the
// last node of the mesh has its records: the build is the same, plain or compressed, on one
// thread or several, a mesh that two nodes share is written whole for both, and the lists are
// empty afterwards while every mesh keeps its name.
TEST_F(DracoSideBySide, LettingGoOfTheSceneMeshesBuildsTheSameRecords)
{
    using K = Kind;
    const std::vector<Kind> kinds = {K::Textured, K::Skinned, K::Morphed, K::Refused, K::Plain, K::Textured};
    const auto sceneWithSharedMesh = [&] {
        auto root = sceneOf(kinds);
        // A second node of the first mesh, after every other mesh node.
        auto again = makeNode("again", "|again");
        for (const auto& child : root->getChildren())
            if (child->getName() == "m0") again->setMesh(child->getMesh());
        root->addChild(again);
        return root;
    };
    for (const bool plain : {true, false}) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(std::string(plain ? "plain" : "Draco") + ", " + std::to_string(threads) + " threads");
            ovo::platform::setWorkerThreadCount(threads);
            ObjectRegister kept;
            kept.buildAll(sceneWithSharedMesh(), plain, !plain);
            const auto scene = sceneWithSharedMesh();
            std::vector<std::shared_ptr<ovo::Mesh>> meshes;
            for (const auto& child : scene->getChildren())
                if (child->getMesh()) meshes.push_back(child->getMesh());
            ObjectRegister lettingGo;
            lettingGo.letGoOfSceneMeshLists = true;
            lettingGo.buildAll(scene, plain, !plain);
            EXPECT_TRUE(describeBuild(lettingGo) == describeBuild(kept));
            ASSERT_EQ(lettingGo.meshes.size(), kinds.size() + 1);
            EXPECT_EQ(lettingGo.meshes.back()->name, "mesh0");
            for (size_t i = 0; i < meshes.size(); ++i) {
                const ovo::Mesh& mesh = *meshes[i];
                EXPECT_EQ(mesh.name, "mesh" + std::to_string(i % kinds.size()));
                EXPECT_TRUE(mesh.positions.empty() && mesh.normals.empty() && mesh.texcoords.empty() &&
                            mesh.positionIndices.empty() && mesh.normalIndices.empty() &&
                            mesh.texcoordIndices.empty() && mesh.faceVertexCounts.empty() &&
                            mesh.faceMaterialIds.empty() && !mesh.skinWeight && !mesh.morphTargets)
                    << mesh.name;
            }
        }
    }
}

}  // namespace
}  // namespace ovo::gltf
