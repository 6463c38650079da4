/*
 * Checks unifyVertexIndices against a plain reference that makes one vertex per distinct
 * (position, texcoord, normal) index triple of the corners, numbered in ascending triple order.
 * After unification all three index arrays hold the same vertex number per corner. randomMesh
 * builds triangle meshes with random attributes, skin weights and one morph target. Its index
 * ranges are small so that corners share triples, and texcoord and normal indices may be -1. Each
 * new vertex must take its position, weights and target position through the triple's position
 * index, and its texcoord and normals through their own indices, with (0,0) and (0,1,0) where the
 * index is -1.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>

#include "model/mesh_preparation.h"
#include "vertex_weight_maps.h"

namespace {

// The straightforward form of unification: distinct index triples collected in
// an ordered map and numbered in ascending key order.
struct Reference {
    std::vector<int> vertexOfCorner;
    std::vector<std::tuple<int, int, int>> keyOfVertex;
};

// emplace keeps the first entry of a repeated triple, and numbers are given afterwards in key
// order. For example, corners (2,0,-1), (1,1,1), (2,0,-1) give (1,1,1)=0 and (2,0,-1)=1, so
// vertexOfCorner is {1,0,1}.
Reference unifyWithOrderedMap(const ovo::Mesh& mesh) {
    std::map<std::tuple<int, int, int>, int> numbers;
    // The corner count is read from texcoordIndices alone, so the three index arrays must be
    // equally long, as randomMesh makes them.
    const std::size_t corners = mesh.texcoordIndices.size();
    for (std::size_t c = 0; c < corners; ++c)
        numbers.emplace(std::make_tuple(mesh.positionIndices[c], mesh.texcoordIndices[c], mesh.normalIndices[c]), 0);
    Reference ref;
    int next = 0;
    for (auto& entry : numbers) {
        entry.second = next++;
        ref.keyOfVertex.push_back(entry.first);
    }
    for (std::size_t c = 0; c < corners; ++c)
        ref.vertexOfCorner.push_back(
            numbers.at(std::make_tuple(mesh.positionIndices[c], mesh.texcoordIndices[c], mesh.normalIndices[c])));
    return ref;
}

// With sameIndices every corner names the same position, texcoord and normal, as on a mesh
// unified before or one whose attributes follow its positions.
std::shared_ptr<ovo::Mesh> randomMesh(std::mt19937& rng, int positions, int texcoords, int normals, int faces,
                                      bool sameIndices) {
    auto mesh = std::make_shared<ovo::Mesh>();
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    for (int i = 0; i < positions; ++i) mesh->positions.emplace_back(value(rng), value(rng), value(rng));
    for (int i = 0; i < texcoords; ++i) mesh->texcoords.emplace_back(value(rng), value(rng));
    for (int i = 0; i < normals; ++i) mesh->normals.emplace_back(value(rng), value(rng), value(rng));
    mesh->skinWeight = std::make_shared<ovo::SkinWeight>();
    {
        std::vector<tarnwick_test::WeightMap> maps;
        // Zero to three influences per position, some of weight zero.
        const char* names[] = {"|j", "|j|k", "|J", "|a"};
        for (int i = 0; i < positions; ++i) {
            tarnwick_test::WeightMap map;
            // Between zero and three draws are made, and a repeated name overwrites its earlier
            // entry. The weight is 0 for every position whose index is a multiple of 3.
            for (int k = int(rng() % 4); k > 0; --k) map[names[rng() % 4]] = float(i % 3) * 0.5f;
            maps.push_back(map);
        }
        mesh->skinWeight->vertexWeights = tarnwick_test::weightsFromMaps(maps);
    }
    mesh->morphTargets = std::make_shared<ovo::MorphTargets>();
    auto target = std::make_shared<ovo::MorphTarget>();
    for (int i = 0; i < positions; ++i) target->positions.emplace_back(value(rng), 0.0f, 0.0f);
    for (int i = 0; i < normals; ++i) target->normals.emplace_back(0.0f, value(rng), 0.0f);
    mesh->morphTargets->targets = {target};

    // Small index ranges make many corners share keys, which is what unification is about.
    std::uniform_int_distribution<int> p(0, positions - 1);
    // With no texcoords the range is just -1, so every corner then has a missing texcoord; normals
    // below work the same way.
    std::uniform_int_distribution<int> t(-1, texcoords - 1);
    std::uniform_int_distribution<int> n(-1, normals - 1);
    for (int f = 0; f < faces; ++f) {
        mesh->faceVertexCounts.push_back(3);
        mesh->faceMaterialIds.push_back(0);
        for (int k = 0; k < 3; ++k) {
            const int pi = p(rng);
            mesh->positionIndices.push_back(pi);
            // Reusing the position index requires at least as many texcoords and normals as
            // positions, which holds for every sameIndices row.
            mesh->texcoordIndices.push_back(sameIndices ? pi : t(rng));
            mesh->normalIndices.push_back(sameIndices ? pi : n(rng));
        }
    }
    return mesh;
}

TEST(UnifyVertexIndices, NumbersVerticesExactlyAsAnOrderedMapOnRandomMeshes) {
    struct Row {
        int positions, texcoords, normals, faces;
        bool sameIndices;
    };
    const Row rows[] = {
        {1, 0, 0, 5, false},          {3, 2, 2, 40, false},          {10, 0, 10, 200, false},
        {50, 50, 1, 1000, false},     {200, 30, 40, 3000, false},    {1000, 1000, 1000, 2000, false},
        {7, 3, 0, 5000, false},
        // Every position used (the mesh keeps its numbering) or some left out (it does not).
        {4, 4, 4, 30, true},          {300, 300, 300, 2000, true},   {300, 300, 300, 50, true},
    };
    // The fixed seed makes every run draw the same meshes, so a failure can be repeated.
    std::mt19937 rng(20261215);
    for (const Row& row : rows) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(::testing::Message() << row.positions << " positions, " << row.faces << " faces, round "
                                              << round);
            auto mesh = randomMesh(rng, row.positions, row.texcoords, row.normals, row.faces, row.sameIndices);
            // The mesh and its first target are copied before unification changes them in place;
            // the reference is computed from this copy.
            const ovo::Mesh before = *mesh;
            const auto oldTarget = *mesh->morphTargets->targets[0];
            // the mesh copy shares the skin weight
            const auto oldWeights = tarnwick_test::weightMaps(mesh->skinWeight->vertexWeights);
            const Reference ref = unifyWithOrderedMap(before);

            ASSERT_TRUE(ovo::unifyVertexIndices(mesh));
            ASSERT_EQ(mesh->positionIndices, ref.vertexOfCorner);
            ASSERT_EQ(mesh->normalIndices, ref.vertexOfCorner);
            ASSERT_EQ(mesh->texcoordIndices, ref.vertexOfCorner);
            ASSERT_EQ(mesh->positions.size(), ref.keyOfVertex.size());
            const auto& target = *mesh->morphTargets->targets[0];
            for (std::size_t v = 0; v < ref.keyOfVertex.size(); ++v) {
                const auto [pi, ti, ni] = ref.keyOfVertex[v];
                ASSERT_EQ(mesh->positions[v], before.positions[pi]);
                ASSERT_EQ(mesh->texcoords[v], ti >= 0 ? before.texcoords[ti] : glm::vec2(0.0f));
                ASSERT_EQ(mesh->normals[v], ni >= 0 ? before.normals[ni] : glm::vec3(0, 1, 0));
                // Skin weights are checked per new vertex against the old map of its position
                // index.
                ASSERT_EQ(tarnwick_test::weightMap(mesh->skinWeight->vertexWeights, v), oldWeights[pi]);
                ASSERT_EQ(target.positions[v], oldTarget.positions[pi]);
                ASSERT_EQ(target.normals[v], ni >= 0 ? oldTarget.normals[ni] : glm::vec3(0, 1, 0));
            }
        }
    }
}

// A target object that another mesh also holds keeps its values when one of the meshes is
// unified, whichever way unification numbers the vertices.
TEST(UnifyVertexIndices, LeavesATargetSharedWithAnotherMeshAsItWas) {
    for (bool sameIndices : {true, false}) {
        SCOPED_TRACE(sameIndices ? "indices equal" : "indices differ");
        // The generator is reseeded in each pass, so both passes start from the same random state.
        std::mt19937 rng(7);
        auto mesh = randomMesh(rng, 20, 20, 20, 60, sameIndices);
        const auto shared = mesh->morphTargets->targets[0];
        const ovo::MorphTarget before = *shared;
        // A second MorphTargets object holds the same target, so the target has an owner besides
        // the mesh when unification runs.
        auto other = std::make_shared<ovo::MorphTargets>();
        other->targets = {shared};

        ASSERT_TRUE(ovo::unifyVertexIndices(mesh));
        // The mesh must end up with a different target object, while the shared one keeps its
        // values.
        EXPECT_NE(mesh->morphTargets->targets[0], shared);
        EXPECT_EQ(shared->positions, before.positions);
        EXPECT_EQ(shared->normals, before.normals);
    }
}

}  // namespace
