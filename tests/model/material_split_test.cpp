/*
 * Tests splitByMaterial, which gives a node with several material slots one new node per slot that
 * its faces use. Each part carries only its slot's faces, renumbered positions, and copies of the
 * skin weights and morph targets, while the source node stays as it was. The tests check part
 * naming, the transform and visibility copied to each part, the edge cases decided by slot count
 * and out-of-range ids, and that prepareMesh on a part gives exactly what it gives on the whole
 * mesh cut to that slot's faces. computeBound is tested alongside: the box of the positions after
 * the matrix, with the homogeneous w divided out.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "mesh_fixtures.h"
#include "vertex_weight_maps.h"
#include "model/material.h"
#include "model/material_split.h"
#include "model/mesh_bound.h"
#include "model/mesh_preparation.h"

namespace {

using tarnwick_test::makeMesh;

// Four triangles over six positions with the given per-face material ids.
std::shared_ptr<ovo::Node> planeNode(const std::vector<int>& materialIds, int slots) {
    // The node is hidden and given a non-identity TRS, so the tests can check that parts copy
    // both, the TRS as a plain matrix.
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
    // One weight of 1 on the single joint for each of the six positions, so weight counts follow
    // position counts.
    mesh->skinWeight->vertexWeights = tarnwick_test::weightsFromMaps(6, {{"|root", 1.0f}});
    mesh->morphTargets = std::make_shared<ovo::MorphTargets>();
    auto target = std::make_shared<ovo::MorphTarget>();
    // The target equals the base positions, so after a part's positions are cut down its target's
    // positions must still equal them.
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
    // Slot 1 is used by no face, so only two parts come back; they are numbered _1 and _2 in
    // order, not by slot index, which is why m2 is pPlane1_2.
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
        // Positions 1-5 renumbered 0-4, and 0-4 as they are.
        {"pPlane1_1", "|pPlane1_1", "m0", {0, 2, 1, 2, 4, 3}},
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
        // Each part gets the source's matrix as a plain matrix, not its TRS.
        EXPECT_FALSE(part->getTransform()->isTRS());
        EXPECT_EQ(part->getTransform()->getMatrix(), sourceMatrix);
        EXPECT_TRUE(part->getChildren().empty());

        const auto& mesh = part->getMesh();
        ASSERT_TRUE(mesh);
        EXPECT_NE(mesh, node->getMesh());
        EXPECT_EQ(mesh->name, "pPlaneShape1");
        EXPECT_EQ(mesh->positionIndices, expected[i].corners);
        // A part has a single material, so every face id becomes 0.
        EXPECT_EQ(mesh->faceMaterialIds, (std::vector<int>{0, 0}));
        EXPECT_EQ(mesh->faceVertexCounts, (std::vector<std::uint8_t>{3, 3}));
        // Each part holds only the positions its faces use, in the source's order.
        EXPECT_EQ(mesh->positions.size(), 5u);
        // Part m0 starts at source position 1, since its faces {1,3,2},{3,5,4} never use position
        // 0; part m2 uses positions 0 to 4 and starts at 0.
        EXPECT_EQ(mesh->positions[0], node->getMesh()->positions[i == 0 ? 1 : 0]);
        ASSERT_TRUE(mesh->skinWeight);
        EXPECT_NE(mesh->skinWeight, node->getMesh()->skinWeight);
        EXPECT_EQ(mesh->skinWeight->name, "skinCluster1");
        EXPECT_EQ(mesh->skinWeight->vertexWeights.size(), 5u);
        EXPECT_EQ(mesh->skinWeight->jointNames, node->getMesh()->skinWeight->jointNames);
        ASSERT_TRUE(mesh->morphTargets);
        ASSERT_EQ(mesh->morphTargets->targets.size(), 1u);
        EXPECT_NE(mesh->morphTargets->targets[0], node->getMesh()->morphTargets->targets[0]);
        EXPECT_EQ(mesh->morphTargets->names, (std::vector<std::string>{"lift"}));
        EXPECT_EQ(mesh->morphTargets->targets[0]->positions, mesh->positions);
        ASSERT_TRUE(part->getBound());
        // The bound is in the mesh's own frame: both parts reach (1, 2, 0) untouched by the node's
        // scale of 2 and its translation.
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
    // With two slots, ids -1, 2 and 7 fall outside 0..1, so only the face with id 1 makes a part.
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
            // Only with one slot is the node itself returned, with its mesh unsplit.
            EXPECT_EQ(parts[0], node);
        }
        for (const auto& part : parts) {
            if (part == node) continue;
            // Each part built anew must keep exactly one material id per face.
            EXPECT_EQ(part->getMesh()->faceVertexCounts.size(), part->getMesh()->faceMaterialIds.size());
        }
    }
}

TEST(SplitByMaterial, PartsPrepareDownToTheirOwnData) {
    // Slot 0's faces use positions 0 to 3 and slot 1's use 2 to 5, so after preparation each part
    // holds 4 positions, 4 weights and 4 target positions.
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
    // Sets w to 2 for every point; the expected ±0.25 shows the bound divides by w.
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

// What a part prepares to is what a part holding the whole source mesh would have prepared to:
// the same vertices, indices, weights and targets, on random meshes of many slots.
TEST(SplitByMaterial, PartsPrepareExactlyAsWholeCopiesWould) {
    // Fixed seed and linear congruential step, so each run draws the same 20 meshes; next drops
    // the low 8 bits before taking the remainder.
    std::uint32_t seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    };
    for (int round = 0; round < 20; ++round) {
        const int positions = 8 + next(40), texcoords = 1 + next(30), normals = 1 + next(30), slots = 2 + next(6);
        auto mesh = std::make_shared<ovo::Mesh>();
        mesh->name = "random";
        for (int i = 0; i < positions; ++i) mesh->positions.emplace_back(next(100), next(100), next(100));
        for (int i = 0; i < texcoords; ++i) mesh->texcoords.emplace_back(next(10) / 10.0f, next(10) / 10.0f);
        // The normals' z is at least 1, so none is zero.
        for (int i = 0; i < normals; ++i) mesh->normals.emplace_back(next(9) - 4, next(9) - 4, 1 + next(3));
        mesh->skinWeight = std::make_shared<ovo::SkinWeight>();
        mesh->skinWeight->jointNames = {"|a", "|b"};
        // The second bind matrix is not the identity, so comparing bind matrices between part and
        // reference is not trivially true.
        mesh->skinWeight->bindMatrices = {glm::mat4(1.0f), glm::mat4(2.0f)};
        {
            std::vector<tarnwick_test::WeightMap> maps;
            for (int i = 0; i < positions; ++i) maps.push_back({{"|a", next(10) / 10.0f}});
            mesh->skinWeight->vertexWeights = tarnwick_test::weightsFromMaps(maps);
        }
        mesh->morphTargets = std::make_shared<ovo::MorphTargets>();
        auto target = std::make_shared<ovo::MorphTarget>();
        for (int i = 0; i < positions; ++i) target->positions.emplace_back(next(100), 0, 0);
        for (int i = 0; i < normals; ++i) target->normals.emplace_back(0, 0, 1 + next(3));
        // The null second target must reach the part as a target; the reference stands in an empty
        // one for it.
        mesh->morphTargets->targets = {target, nullptr};
        mesh->morphTargets->weights = {0.5f, 1.0f};
        mesh->morphTargets->names = {"t", "empty"};
        const int faces = 4 + next(40);
        // Every fifth round has all texcoord indices at -1.
        const bool noTexcoords = round % 5 == 0;
        for (int f = 0; f < faces; ++f) {
            mesh->faceVertexCounts.push_back(3);
            // Ids run from 0 to slots, so some faces sit one past the last slot; every third round
            // they are shifted down by one, giving -1 instead.
            mesh->faceMaterialIds.push_back(next(slots + 1) - (round % 3 == 0 ? 1 : 0));
            for (int c = 0; c < 3; ++c) {
                mesh->positionIndices.push_back(next(positions));
                mesh->texcoordIndices.push_back(noTexcoords ? -1 : next(texcoords));
                mesh->normalIndices.push_back(next(normals));
            }
        }
        auto node = std::make_shared<ovo::Node>();
        node->setPath("|random");
        node->setMesh(mesh);
        for (int i = 0; i < slots; ++i) node->addMaterial(std::make_shared<ovo::Material>());

        // The reference part of a slot: the whole mesh with only that slot's faces.
        auto reference = [&](int slot) {
            // The copy would share the source's skin weights and targets, so they are copied too;
            // otherwise preparing the reference would change data the next slot's reference
            // copies.
            auto whole = std::make_shared<ovo::Mesh>(*mesh);
            whole->skinWeight = std::make_shared<ovo::SkinWeight>(*mesh->skinWeight);
            whole->morphTargets = std::make_shared<ovo::MorphTargets>();
            for (const auto& t : mesh->morphTargets->targets)
                whole->morphTargets->targets.push_back(t ? std::make_shared<ovo::MorphTarget>(*t)
                                                         : std::make_shared<ovo::MorphTarget>());
            whole->morphTargets->weights = mesh->morphTargets->weights;
            whole->morphTargets->names = mesh->morphTargets->names;
            // Only this slot's faces are kept, renumbered to material 0 as a part's faces are,
            // while all the source's positions, texcoords and normals stay.
            whole->faceVertexCounts.clear();
            whole->faceMaterialIds.clear();
            whole->positionIndices.clear();
            whole->texcoordIndices.clear();
            whole->normalIndices.clear();
            for (int f = 0; f < faces; ++f) {
                if (mesh->faceMaterialIds[f] != slot) continue;
                whole->faceVertexCounts.push_back(3);
                whole->faceMaterialIds.push_back(0);
                for (int c = 0; c < 3; ++c) {
                    whole->positionIndices.push_back(mesh->positionIndices[3 * f + c]);
                    whole->texcoordIndices.push_back(mesh->texcoordIndices[3 * f + c]);
                    whole->normalIndices.push_back(mesh->normalIndices[3 * f + c]);
                }
            }
            return whole;
        };

        const auto parts = ovo::splitByMaterial(node);
        // Parts are expected in slot order, one for each slot that has faces; empty slots are
        // skipped without using a part.
        std::size_t part = 0;
        for (int slot = 0; slot < slots; ++slot) {
            auto expected = reference(slot);
            if (expected->faceVertexCounts.empty()) continue;
            SCOPED_TRACE("round " + std::to_string(round) + ", slot " + std::to_string(slot));
            ASSERT_LT(part, parts.size());
            const auto& got = parts[part++]->getMesh();
            ASSERT_TRUE(ovo::prepareMesh(got));
            ASSERT_TRUE(ovo::prepareMesh(expected));
            EXPECT_EQ(got->positionIndices, expected->positionIndices);
            EXPECT_EQ(got->texcoordIndices, expected->texcoordIndices);
            EXPECT_EQ(got->normalIndices, expected->normalIndices);
            EXPECT_EQ(got->positions, expected->positions);
            EXPECT_EQ(got->texcoords, expected->texcoords);
            EXPECT_EQ(got->normals, expected->normals);
            EXPECT_EQ(tarnwick_test::weightMaps(got->skinWeight->vertexWeights),
                      tarnwick_test::weightMaps(expected->skinWeight->vertexWeights));
            EXPECT_EQ(got->skinWeight->bindMatrices, expected->skinWeight->bindMatrices);
            // Both targets, including the one that was null, must be present on the part.
            ASSERT_EQ(got->morphTargets->targets.size(), 2u);
            for (std::size_t t = 0; t < 2; ++t) {
                EXPECT_EQ(got->morphTargets->targets[t]->positions, expected->morphTargets->targets[t]->positions);
                EXPECT_EQ(got->morphTargets->targets[t]->normals, expected->morphTargets->targets[t]->normals);
            }
        }
        // The split gives no part beyond those of the used slots.
        EXPECT_EQ(part, parts.size());
    }
}

}  // namespace
