#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "mesh_fixtures.h"
#include "model/material.h"
#include "model/material_split.h"
#include "model/mesh_bound.h"
#include "model/mesh_preparation.h"

namespace {

using tarnwick_test::makeMesh;

// Four triangles over six positions with the given per-face material ids.
std::shared_ptr<ovo::Node> planeNode(const std::vector<int>& materialIds, int slots) {
    auto node = std::make_shared<ovo::Node>();
    node->setName("pPlane1");
    node->setPath("|pPlane1");
    node->setVisibility(false);
    node->getTransform()->setTRS(glm::vec3(1, 2, 3), glm::quat(1, 0, 0, 0), glm::vec3(2));
    auto mesh = makeMesh({{0, 1, 2}, {1, 3, 2}, {2, 3, 4}, {3, 5, 4}},
                         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}, {1, 2, 0}});
    mesh->name = "pPlaneShape1";
    mesh->faceMaterialIds = materialIds;
    mesh->skinWeight = std::make_shared<ovo::SkinWeight>();
    mesh->skinWeight->name = "skinCluster1";
    mesh->skinWeight->jointNames = {"|root"};
    mesh->skinWeight->bindMatrices = {glm::mat4(1.0f)};
    for (int i = 0; i < 6; ++i) mesh->skinWeight->vertexWeights.push_back({{"|root", 1.0f}});
    mesh->morphTargets = std::make_shared<ovo::MorphTargets>();
    auto target = std::make_shared<ovo::MorphTarget>();
    target->positions = mesh->positions;
    mesh->morphTargets->targets = {target};
    mesh->morphTargets->weights = {0.25f};
    mesh->morphTargets->names = {"lift"};
    node->setMesh(mesh);
    for (int i = 0; i < slots; ++i) {
        auto material = std::make_shared<ovo::Material>();
        material->name = "m" + std::to_string(i);
        node->addMaterial(material);
    }
    return node;
}

TEST(SplitByMaterial, OneNodePerSlotWithFacesNumberedInSlotOrder) {
    auto node = planeNode({2, 0, 2, 0}, 3);
    const auto sourceMatrix = node->getTransform()->getMatrix();
    const auto parts = ovo::splitByMaterial(node);
    ASSERT_EQ(parts.size(), 2u);
    const struct {
        const char* name;
        const char* path;
        const char* material;
        std::vector<int> corners;
    } expected[] = {
        {"pPlane1_1", "|pPlane1_1", "m0", {1, 3, 2, 3, 5, 4}},
        {"pPlane1_2", "|pPlane1_2", "m2", {0, 1, 2, 2, 3, 4}},
    };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const auto& part = parts[i];
        EXPECT_NE(part, node);
        EXPECT_EQ(part->getName(), expected[i].name);
        EXPECT_EQ(part->getPath(), expected[i].path);
        EXPECT_EQ(part->getSourcePath(), "|pPlane1");
        EXPECT_FALSE(part->isVisible());
        ASSERT_EQ(part->getMaterials().size(), 1u);
        EXPECT_EQ(part->getMaterials()[0]->name, expected[i].material);
        EXPECT_FALSE(part->getTransform()->isTRS());
        EXPECT_EQ(part->getTransform()->getMatrix(), sourceMatrix);
        EXPECT_TRUE(part->getChildren().empty());

        const auto& mesh = part->getMesh();
        ASSERT_TRUE(mesh);
        EXPECT_NE(mesh, node->getMesh());
        EXPECT_EQ(mesh->name, "pPlaneShape1");
        EXPECT_EQ(mesh->positionIndices, expected[i].corners);
        EXPECT_EQ(mesh->faceMaterialIds, (std::vector<int>{0, 0}));
        EXPECT_EQ(mesh->faceVertexCounts, (std::vector<std::uint8_t>{3, 3}));
        EXPECT_EQ(mesh->positions.size(), 6u);  // whole copies until the part is prepared again
        ASSERT_TRUE(mesh->skinWeight);
        EXPECT_NE(mesh->skinWeight, node->getMesh()->skinWeight);
        EXPECT_EQ(mesh->skinWeight->name, "skinCluster1");
        EXPECT_EQ(mesh->skinWeight->vertexWeights.size(), 6u);
        ASSERT_TRUE(mesh->morphTargets);
        ASSERT_EQ(mesh->morphTargets->targets.size(), 1u);
        EXPECT_NE(mesh->morphTargets->targets[0], node->getMesh()->morphTargets->targets[0]);
        EXPECT_EQ(mesh->morphTargets->names, (std::vector<std::string>{"lift"}));
        ASSERT_TRUE(part->getBound());
        EXPECT_EQ(part->getBound()->getMax(), glm::vec3(1, 2, 0));
    }
    // The source is not changed.
    EXPECT_EQ(node->getMesh()->faceMaterialIds, (std::vector<int>{2, 0, 2, 0}));
    EXPECT_EQ(node->getMaterials().size(), 3u);
}

TEST(SplitByMaterial, SlotCountDecidesBetweenSelfNothingAndParts) {
    struct Row {
        const char* label;
        std::vector<int> ids;
        int slots;
        std::size_t parts;
        bool self;
    };
    const Row rows[] = {
        {"one slot returns the node itself, whatever its ids", {5, -1, 0, 0}, 1, 1, true},
        {"no slot gives nothing", {0, 0, 0, 0}, 0, 0, false},
        {"ids of -1 or not below the slot count are in no part", {-1, 2, 7, 1}, 2, 1, false},
        {"no face in range gives nothing", {-1, 2, 2, 9}, 2, 0, false},
        {"every slot used", {0, 1, 2, 3}, 4, 4, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto node = planeNode(row.ids, row.slots);
        const auto parts = ovo::splitByMaterial(node);
        ASSERT_EQ(parts.size(), row.parts);
        if (row.self) {
            EXPECT_EQ(parts[0], node);
        }
        for (const auto& part : parts) {
            if (part == node) continue;
            EXPECT_EQ(part->getMesh()->faceVertexCounts.size(), part->getMesh()->faceMaterialIds.size());
        }
    }
}

TEST(SplitByMaterial, PartsPrepareDownToTheirOwnData) {
    auto node = planeNode({0, 0, 1, 1}, 2);
    const auto parts = ovo::splitByMaterial(node);
    ASSERT_EQ(parts.size(), 2u);
    for (const auto& part : parts) {
        ASSERT_TRUE(ovo::prepareMesh(part->getMesh()));
        EXPECT_EQ(part->getMesh()->positions.size(), 4u);
        EXPECT_EQ(part->getMesh()->skinWeight->vertexWeights.size(), 4u);
        EXPECT_EQ(part->getMesh()->morphTargets->targets[0]->positions.size(), 4u);
    }
}

TEST(ComputeBound, BoxOfTheTransformedPositions) {
    std::vector<glm::vec3> cube;
    for (float x : {-0.5f, 0.5f})
        for (float y : {-0.5f, 0.5f})
            for (float z : {-0.5f, 0.5f}) cube.emplace_back(x, y, z);
    glm::mat4 halving(1.0f);
    halving[3][3] = 2.0f;
    struct Row {
        const char* label;
        std::vector<glm::vec3> positions;
        glm::mat4 matrix;
        glm::vec3 min, max;
    };
    const Row rows[] = {
        {"translated cube", cube, glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0)), {9.5f, -0.5f, -0.5f},
         {10.5f, 0.5f, 0.5f}},
        {"w = 2 halves", cube, halving, glm::vec3(-0.25f), glm::vec3(0.25f)},
        {"no positions give the empty box", {}, glm::mat4(1.0f), glm::vec3(FLT_MAX), glm::vec3(-FLT_MAX)},
        // The matrix product spreads a NaN over the whole point, which then changes nothing.
        {"NaN coordinates are ignored", {{NAN, 1, 2}, {3, 4, 5}}, glm::mat4(1.0f), {3, 4, 5}, {3, 4, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto mesh = std::make_shared<ovo::Mesh>();
        mesh->positions = row.positions;
        const auto bound = ovo::computeBound(mesh, row.matrix);
        ASSERT_TRUE(bound);
        EXPECT_EQ(bound->getMin(), row.min);
        EXPECT_EQ(bound->getMax(), row.max);
    }
}

}  // namespace
