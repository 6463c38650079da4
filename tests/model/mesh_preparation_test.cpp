/*
 * Tests for the mesh preparation steps in ovo: triangulate, computeNormals, compactMesh,
 * unifyVertexIndices and the combined prepareMesh. Most cases build a mesh with makeMesh, which
 * gives one face per corner list and sets every normal and texcoord index to -1, then override
 * only the lists that a row cares about. Table-driven cases either run through
 * INSTANTIATE_TEST_SUITE_P or loop under SCOPED_TRACE, so a failure names its row. The prepareMesh
 * cases call triangulate first wherever a face has more than three corners, and then check the
 * one-index-list invariants in expectPrepared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "mesh_fixtures.h"
#include "vertex_weight_maps.h"
#include "model/mesh_preparation.h"
#include "row_names.h"

namespace {

using tarnwick_test::makeMesh;
using tarnwick_test::somePositions;

// Used by expectPrepared to check that each normal has the 0.95 length prepareMesh leaves.
float length(const glm::vec3& v) { return std::sqrt(glm::dot(v, v)); }

// Compares each component on its own, so a tolerance of 1e-5 allows that much error per axis
// rather than in length.
void expectVecNear(const glm::vec3& a, const glm::vec3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// --- triangulate ---

struct TriangulateRow {
    // Printed in place of the row by PrintTo, and turned into the test name by rowName.
    const char* label;
    // One list of position indices per face; an empty or short list is allowed.
    std::vector<std::vector<int>> faces;
    // One material per face; it replaces the zeros makeMesh writes, so its length must match
    // faces.
    std::vector<int> materials;
    // Flat position indices after triangulation, three per output triangle.
    std::vector<int> expectedCorners;
    // One material per output triangle, which also fixes the expected face count.
    std::vector<int> expectedMaterials;
};

// Without this, gtest prints a failing row as raw bytes; the label is enough to find it.
void PrintTo(const TriangulateRow& row, std::ostream* os) { *os << row.label; }

class Triangulate : public ::testing::TestWithParam<TriangulateRow> {};

TEST_P(Triangulate, SplitsFacesAndCarriesAllThreeIndexListsAndMaterials) {
    const auto& row = GetParam();
    // Eight positions cover the highest index, 7, that any row uses.
    auto mesh = makeMesh(row.faces, somePositions(8));
    mesh->faceMaterialIds = row.materials;
    // Distinct normal and texcoord indices show that all three lists take the same corner picks.
    for (std::size_t c = 0; c < mesh->positionIndices.size(); ++c) {
        // The offsets keep the three lists different, so a corner picked for positions but not
        // copied into normals or texcoords shows up as a mismatch against expectedCorners plus 100
        // or 200.
        mesh->normalIndices[c] = mesh->positionIndices[c] + 100;
        mesh->texcoordIndices[c] = mesh->positionIndices[c] + 200;
    }
    // Triangulation only rewrites index and face lists, so the position data must come out
    // identical.
    const auto positionsBefore = mesh->positions;
    ASSERT_TRUE(ovo::triangulate(mesh));
    EXPECT_EQ(mesh->positionIndices, row.expectedCorners) << row.label;
    EXPECT_EQ(mesh->faceMaterialIds, row.expectedMaterials) << row.label;
    ASSERT_EQ(mesh->normalIndices.size(), row.expectedCorners.size());
    for (std::size_t c = 0; c < row.expectedCorners.size(); ++c) {
        EXPECT_EQ(mesh->normalIndices[c], row.expectedCorners[c] + 100);
        EXPECT_EQ(mesh->texcoordIndices[c], row.expectedCorners[c] + 200);
    }
    // faceVertexCounts must stay parallel to faceMaterialIds, with one entry per triangle.
    EXPECT_EQ(mesh->faceVertexCounts.size(), row.expectedMaterials.size());
    EXPECT_EQ(mesh->positions, positionsBefore);
}

// A quad is split along its 1-3 diagonal ({0,1,3},{1,2,3}), while a pentagon is fanned from corner
// 0. When no face has more than three corners, everything stays, even a two-corner face. When some
// face needs splitting, faces with fewer than three corners are dropped together with their
// materials: in the fourth row, materials {0,1,2,3} become {0,2,2}.
INSTANTIATE_TEST_SUITE_P(
    Rows, Triangulate,
    ::testing::Values(
        TriangulateRow{"quad", {{0, 1, 2, 3}}, {4}, {0, 1, 3, 1, 2, 3}, {4, 4}},
        TriangulateRow{"pentagon", {{0, 1, 2, 3, 4}}, {2}, {0, 1, 2, 0, 2, 3, 0, 3, 4}, {2, 2, 2}},
        TriangulateRow{"triangles and a two-corner face stay", {{0, 1, 2}, {3, 4}, {5, 6, 7}}, {0, 1, 2},
                       {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2}},
        TriangulateRow{"a quad drops the short faces", {{0, 1, 2}, {3, 4}, {4, 5, 6, 7}, {7}}, {0, 1, 2, 3},
                       {0, 1, 2, 4, 5, 7, 5, 6, 7}, {0, 2, 2}},
        TriangulateRow{"empty face between quads", {{0, 1, 2, 3}, {}, {4, 5, 6, 7}}, {1, 2, 3},
                       {0, 1, 3, 1, 2, 3, 4, 5, 7, 5, 6, 7}, {1, 1, 3, 3}}),
    [](const auto& info) { return tarnwick_test::rowName(info.param.label); });

// 255 is the largest count a uint8_t faceVertexCounts entry can hold; a fan over n corners gives
// n-2 triangles, here 253.
TEST(TriangulateLarge, FaceOf255CornersBecomesAFanOf253Triangles) {
    std::vector<int> face(255);
    for (int i = 0; i < 255; ++i) face[i] = i;
    auto mesh = makeMesh({face}, somePositions(255));
    ASSERT_TRUE(ovo::triangulate(mesh));
    ASSERT_EQ(mesh->faceVertexCounts.size(), 253u);
    // The last triangle, index 252, starts at offset 756, and its corners are {0, 253, 254}; this
    // checks its third corner.
    EXPECT_EQ(mesh->positionIndices[3 * 252 + 2], 254);
    // The first corner of the same triangle, which shows the fan keeps corner 0 as its hub.
    EXPECT_EQ(mesh->positionIndices[3 * 252], 0);
}

// --- computeNormals ---

TEST(ComputeNormals, OneAreaWeightedNormalPerPosition) {
    // One expected normal per position, because computeNormals writes normals indexed by position.
    struct Row {
        const char* label;
        std::vector<glm::vec3> positions;
        std::vector<std::vector<int>> faces;
        std::vector<glm::vec3> expected;
    };
    // In the "larger faces weigh more" row, the unnormalised cross products (0,0,4) and (0,1,0)
    // add up at position 0, and that sum has the direction (0,0.5,2). Zero-area faces and unused
    // positions get the default (0,1,0).
    const Row rows[] = {
        {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
        {"coincident corners", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {{0, 1, 2}}, {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}}},
        {"unused position", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}},
         {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}}},
        // The large face (area 2) outweighs the small one (area 0.5) at the shared position 0.
        {"larger faces weigh more",
         {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}, {1, 0, 0}},
         {{0, 1, 2}, {0, 3, 4}},
         {glm::normalize(glm::vec3(0, 0.5f, 2)), {0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}}},
        // Only the first three corners of a quad count; a two-corner face adds nothing.
        {"first three corners only", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 5}}, {{0, 1, 2, 3}, {2, 3}},
         {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto mesh = makeMesh(row.faces, row.positions);
        ASSERT_TRUE(ovo::computeNormals(mesh));
        ASSERT_EQ(mesh->normals.size(), row.expected.size());
        for (std::size_t i = 0; i < row.expected.size(); ++i) expectVecNear(mesh->normals[i], row.expected[i]);
        // Newly computed normals are indexed exactly like positions.
        EXPECT_EQ(mesh->normalIndices, mesh->positionIndices);
    }
}

// Any existing normals stop the computation, even with a -1 in normalIndices.
TEST(ComputeNormals, MeshWithNormalsIsLeftAlone) {
    auto mesh = makeMesh({{0, 1, 2}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mesh->normals = {{1, 0, 0}};
    mesh->normalIndices = {0, 0, -1};
    ASSERT_TRUE(ovo::computeNormals(mesh));
    EXPECT_EQ(mesh->normals.size(), 1u);
    EXPECT_EQ(mesh->normalIndices, (std::vector<int>{0, 0, -1}));
}

// The NaN spreads into the face normal, and the test expects the same (0,1,0) fallback as for a
// zero-area face.
TEST(ComputeNormals, NaNPositionsGiveTheDefaultNormal) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto mesh = makeMesh({{0, 1, 2}}, {{nan, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    ASSERT_TRUE(ovo::computeNormals(mesh));
    for (const auto& n : mesh->normals) EXPECT_EQ(n, glm::vec3(0, 1, 0));
}

// Each morph target gets normals computed from its own positions.
TEST(ComputeNormals, MorphTargetsGetTheNormalsOfTheirOwnShape) {
    auto mesh = makeMesh({{0, 1, 2}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mesh->morphTargets = std::make_shared<ovo::MorphTargets>();
    auto target = std::make_shared<ovo::MorphTarget>();
    // The target tilts the triangle into the x-z plane.
    target->positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    target->normals = {{9, 9, 9}};  // stale: indexed the normals that are being replaced
    mesh->morphTargets->targets = {target};
    ASSERT_TRUE(ovo::computeNormals(mesh));
    ASSERT_EQ(target->normals.size(), 3u);
    // With target positions (0,0,0),(1,0,0),(0,0,1), cross((1,0,0),(0,0,1)) is (0,-1,0).
    for (const auto& n : target->normals) expectVecNear(n, {0, -1, 0});
}

// --- compactMesh ---

TEST(CompactMesh, RemovesUnusedPositionsWithTheirWeightsAndTargetEntries) {
    // Position 1 is referenced by no corner, so it is the one compaction must remove.
    auto mesh = makeMesh({{0, 2, 3}}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    mesh->skinWeight = std::make_shared<ovo::SkinWeight>();
    {
        std::vector<tarnwick_test::WeightMap> maps;
        // Each position gets its own joint name, so after compaction the surviving maps show which
        // positions were kept.
        for (int i = 0; i < 4; ++i) maps.push_back({{"|j" + std::to_string(i), 1.0f}});
        mesh->skinWeight->vertexWeights = tarnwick_test::weightsFromMaps(maps);
    }
    mesh->morphTargets = std::make_shared<ovo::MorphTargets>();
    auto target = std::make_shared<ovo::MorphTarget>();
    target->positions = {{10, 0, 0}, {11, 0, 0}, {12, 0, 0}, {13, 0, 0}};
    mesh->morphTargets->targets = {target};

    ASSERT_TRUE(ovo::compactMesh(mesh));
    EXPECT_EQ(mesh->positions, (std::vector<glm::vec3>{{0, 0, 0}, {2, 2, 2}, {3, 3, 3}}));
    EXPECT_EQ(mesh->positionIndices, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(mesh->skinWeight->vertexWeights.size(), 3u);
    // New vertex 1 is old position 2, so it must carry "|j2".
    EXPECT_EQ(tarnwick_test::weightMap(mesh->skinWeight->vertexWeights, 1).count("|j2"), 1u);
    // Target positions are filtered by the same keep list as the base positions.
    EXPECT_EQ(target->positions, (std::vector<glm::vec3>{{10, 0, 0}, {12, 0, 0}, {13, 0, 0}}));
}

TEST(CompactMesh, TexcoordsAndNormalsAreCompactedOrMarkedMissing) {
    struct Row {
        const char* label;
        std::vector<glm::vec2> texcoords;
        std::vector<int> texcoordIndices;
        std::vector<glm::vec3> normals;
        std::vector<int> normalIndices;
        std::vector<glm::vec2> expectedTexcoords;
        std::vector<int> expectedTexcoordIndices;
        std::vector<glm::vec3> expectedNormals;
        std::vector<int> expectedNormalIndices;
    };
    // In the normals row, indices {2,0,2} keep normals 0 and 2, renumbered in ascending old order
    // to 0 and 1, which gives {1,0,1}. Old normal 1 is dropped, and the zero-length normal 2
    // becomes (0,1,0). Empty index lists grow to one -1 per corner.
    const Row rows[] = {
        {"all texcoord indices -1 drop the texcoords",
         {{0.5f, 0.5f}}, {-1, -1, -1}, {}, {-1, -1, -1},
         {}, {-1, -1, -1}, {}, {-1, -1, -1}},
        {"no texcoords make a list of -1 from an empty list",
         {}, {}, {}, {},
         {}, {-1, -1, -1}, {}, {-1, -1, -1}},
        {"unused texcoord removed, partial indices kept",
         {{0, 0}, {1, 1}, {2, 2}}, {2, -1, 2}, {}, {-1, -1, -1},
         {{2, 2}}, {0, -1, 0}, {}, {-1, -1, -1}},
        {"normals normalised and compacted, degenerate one becomes the default",
         {}, {-1, -1, -1}, {{0, 0, 5}, {0, 3, 0}, {0, 0, 0}}, {2, 0, 2},
         {}, {-1, -1, -1}, {{0, 0, 1}, {0, 1, 0}}, {1, 0, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto mesh = makeMesh({{0, 1, 2}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        mesh->texcoords = row.texcoords;
        mesh->texcoordIndices = row.texcoordIndices;
        mesh->normals = row.normals;
        mesh->normalIndices = row.normalIndices;
        ASSERT_TRUE(ovo::compactMesh(mesh));
        EXPECT_EQ(mesh->texcoords, row.expectedTexcoords);
        EXPECT_EQ(mesh->texcoordIndices, row.expectedTexcoordIndices);
        EXPECT_EQ(mesh->normals, row.expectedNormals);
        EXPECT_EQ(mesh->normalIndices, row.expectedNormalIndices);
    }
}

// normalIndices {2,2,0} keep normals 0 and 2, and the target's normal list is cut down to those
// same two entries.
TEST(CompactMesh, TargetNormalsFollowTheKeptNormals) {
    auto mesh = makeMesh({{0, 1, 2}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mesh->normals = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    mesh->normalIndices = {2, 2, 0};
    mesh->morphTargets = std::make_shared<ovo::MorphTargets>();
    auto target = std::make_shared<ovo::MorphTarget>();
    target->positions = mesh->positions;
    target->normals = {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}};
    mesh->morphTargets->targets = {target};
    ASSERT_TRUE(ovo::compactMesh(mesh));
    EXPECT_EQ(mesh->normalIndices, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(target->normals, (std::vector<glm::vec3>{{1, 1, 0}, {3, 3, 0}}));
}

// A target with one position and a single weight map for three positions are padded from the base
// positions, and with empty maps, respectively.
TEST(CompactMesh, ShortTargetsAndWeightListsAreFilledFromTheBase) {
    auto mesh = makeMesh({{0, 1, 2}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mesh->skinWeight = std::make_shared<ovo::SkinWeight>();
    mesh->skinWeight->vertexWeights = tarnwick_test::weightsFromMaps({{{"|j", 1.0f}}});
    mesh->morphTargets = std::make_shared<ovo::MorphTargets>();
    auto target = std::make_shared<ovo::MorphTarget>();
    target->positions = {{0, 0, 7}};
    mesh->morphTargets->targets = {target};
    ASSERT_TRUE(ovo::compactMesh(mesh));
    EXPECT_EQ(target->positions, (std::vector<glm::vec3>{{0, 0, 7}, {1, 0, 0}, {0, 1, 0}}));
    ASSERT_EQ(mesh->skinWeight->vertexWeights.size(), 3u);
    EXPECT_TRUE(mesh->skinWeight->vertexWeights[2].empty());
}

// --- unifyVertexIndices ---

TEST(UnifyVertexIndices, OneVertexPerDistinctTripleInAscendingKeyOrder) {
    // p, t and n are per-corner position, texcoord and normal indices; expected is the single list
    // all three must equal afterwards.
    struct Row {
        const char* label;
        std::vector<int> p, t, n;
        std::vector<int> expected;
        std::size_t vertexCount;
    };
    // The third row has triples (5,0,5) and (2,1,2); sorting puts (2,1,2) first, so it becomes
    // vertex 0 and the result is {1,0,0}. In the fourth row, (0,-1,-1) < (0,0,-1) < (0,0,0), which
    // gives {1,0,2}.
    const Row rows[] = {
        {"shared triple", {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, 2},
        {"same position, different texcoords", {0, 0, 1}, {0, 1, 0}, {0, 0, 0}, {0, 1, 2}, 3},
        {"numbering by key, not first appearance", {5, 2, 2}, {0, 1, 1}, {5, 2, 2}, {1, 0, 0}, 2},
        {"-1 sorts before 0", {0, 0, 0}, {0, -1, 0}, {-1, -1, 0}, {1, 0, 2}, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto mesh = std::make_shared<ovo::Mesh>();
        mesh->faceVertexCounts = {3};
        mesh->faceMaterialIds = {0};
        mesh->positions = somePositions(6);
        mesh->texcoords = {{0.1f, 0.2f}, {0.3f, 0.4f}};
        // somePositions gives six distinct vectors, so any wrong normal lookup shows.
        mesh->normals = somePositions(6);
        mesh->positionIndices = row.p;
        mesh->texcoordIndices = row.t;
        mesh->normalIndices = row.n;
        ASSERT_TRUE(ovo::unifyVertexIndices(mesh));
        EXPECT_EQ(mesh->positionIndices, row.expected);
        EXPECT_EQ(mesh->normalIndices, row.expected);
        EXPECT_EQ(mesh->texcoordIndices, row.expected);
        EXPECT_EQ(mesh->positions.size(), row.vertexCount);
        EXPECT_EQ(mesh->normals.size(), row.vertexCount);
        EXPECT_EQ(mesh->texcoords.size(), row.vertexCount);
        for (std::size_t c = 0; c < row.p.size(); ++c) {
            const int v = mesh->positionIndices[c];
            EXPECT_EQ(mesh->positions[v], somePositions(6)[row.p[c]]);
            const std::vector<glm::vec2> texcoords = {{0.1f, 0.2f}, {0.3f, 0.4f}};
            // A -1 texcoord becomes (0,0) and a -1 normal becomes (0,1,0) in the new per-vertex
            // arrays.
            EXPECT_EQ(mesh->texcoords[v], row.t[c] < 0 ? glm::vec2(0.0f) : texcoords[row.t[c]]);
            EXPECT_EQ(mesh->normals[v], row.n[c] < 0 ? glm::vec3(0, 1, 0) : somePositions(6)[row.n[c]]);
        }
    }
}

// Each triple (p,-1,0) is keyed by position alone here, so vertex numbers equal position indices
// and the weights stay with their positions.
TEST(UnifyVertexIndices, WeightsAndNewTargetObjectsFollowTheVertices) {
    auto mesh = std::make_shared<ovo::Mesh>();
    mesh->faceVertexCounts = {3, 3};
    mesh->faceMaterialIds = {0, 0};
    mesh->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->normals = {{0, 0, 1}};
    mesh->positionIndices = {2, 1, 0, 0, 1, 2};
    mesh->normalIndices = {0, 0, 0, 0, 0, 0};
    mesh->texcoordIndices = {-1, -1, -1, -1, -1, -1};
    mesh->skinWeight = std::make_shared<ovo::SkinWeight>();
    mesh->skinWeight->vertexWeights = tarnwick_test::weightsFromMaps({{{"|a", 1.0f}}, {{"|b", 1.0f}}, {{"|c", 1.0f}}});
    mesh->morphTargets = std::make_shared<ovo::MorphTargets>();
    auto old = std::make_shared<ovo::MorphTarget>();
    old->positions = {{0, 0, 9}, {1, 0, 9}, {0, 1, 9}};
    old->normals = {{1, 0, 0}};
    mesh->morphTargets->targets = {old};
    mesh->morphTargets->weights = {0.5f};
    mesh->morphTargets->names = {"smile"};

    ASSERT_TRUE(ovo::unifyVertexIndices(mesh));
    EXPECT_EQ(mesh->positionIndices, (std::vector<int>{2, 1, 0, 0, 1, 2}));
    // All texcoord indices are -1, so each of the three vertices gets (0,0).
    EXPECT_EQ(mesh->texcoords, (std::vector<glm::vec2>(3, glm::vec2(0.0f))));
    EXPECT_EQ(tarnwick_test::weightMap(mesh->skinWeight->vertexWeights, 2).count("|c"), 1u);
    ASSERT_EQ(mesh->morphTargets->targets.size(), 1u);
    const auto& target = mesh->morphTargets->targets[0];
    // A new target object is expected rather than an edit of the shared one.
    EXPECT_NE(target, old);
    EXPECT_EQ(target->positions[1], glm::vec3(1, 0, 9));
    // Every corner has normal index 0, so each new vertex takes old target normal 0.
    EXPECT_EQ(target->normals, (std::vector<glm::vec3>(3, glm::vec3(1, 0, 0))));
    EXPECT_EQ(mesh->morphTargets->weights, (std::vector<float>{0.5f}));
    EXPECT_EQ(mesh->morphTargets->names, (std::vector<std::string>{"smile"}));
    // The old object is untouched: another owner still sees its data.
    EXPECT_EQ(old->positions.size(), 3u);
}

// Normal index 1 is past the end of the single-entry target normal list, so vertices 1 and 2 get
// (0,1,0).
TEST(UnifyVertexIndices, TargetNormalOutOfRangeIsTheDefault) {
    auto mesh = makeMesh({{0, 1, 2}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mesh->normals = {{0, 0, 1}, {1, 0, 0}};
    mesh->normalIndices = {0, 1, 1};
    mesh->morphTargets = std::make_shared<ovo::MorphTargets>();
    auto old = std::make_shared<ovo::MorphTarget>();
    old->positions = mesh->positions;
    old->normals = {{0, 0, -1}};  // one short
    mesh->morphTargets->targets = {old};
    ASSERT_TRUE(ovo::unifyVertexIndices(mesh));
    const auto& normals = mesh->morphTargets->targets[0]->normals;
    EXPECT_EQ(normals[0], glm::vec3(0, 0, -1));
    EXPECT_EQ(normals[1], glm::vec3(0, 1, 0));
    EXPECT_EQ(normals[2], glm::vec3(0, 1, 0));
}

// With no targets to rebuild, the names list is kept as it is.
TEST(UnifyVertexIndices, MorphTargetsWithoutTargetsStayAsTheyAre) {
    auto mesh = makeMesh({{0, 1, 2}}, somePositions(3));
    mesh->morphTargets = std::make_shared<ovo::MorphTargets>();
    mesh->morphTargets->names = {"orphan"};
    ASSERT_TRUE(ovo::unifyVertexIndices(mesh));
    EXPECT_TRUE(mesh->morphTargets->targets.empty());
    EXPECT_EQ(mesh->morphTargets->names.size(), 1u);
}

// --- prepareMesh ---

std::shared_ptr<ovo::Mesh> skinnedMorphedQuadPair() {
    // Two quads sharing an edge, with an unused position, texcoords on some corners only.
    auto mesh = makeMesh({{0, 1, 2, 3}, {1, 4, 5, 2}},
                         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {9, 9, 9}});
    // Texcoords are given only for the first quad's corners.
    mesh->texcoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The second quad's corners have no texcoords, so positions 1 and 2, shared with the first
    // quad, appear in two different triples.
    mesh->texcoordIndices = {0, 1, 2, 3, -1, -1, -1, -1};
    mesh->skinWeight = std::make_shared<ovo::SkinWeight>();
    {
        std::vector<tarnwick_test::WeightMap> maps;
        // Each weight equals its position index, which later lets a vertex be traced back to its
        // source position.
        for (int i = 0; i < 7; ++i) maps.push_back({{"|j", float(i)}});
        mesh->skinWeight->vertexWeights = tarnwick_test::weightsFromMaps(maps);
    }
    mesh->morphTargets = std::make_shared<ovo::MorphTargets>();
    auto target = std::make_shared<ovo::MorphTarget>();
    // The target is the base shape moved 1 along z, which can be checked after vertices are
    // reordered.
    for (const auto& p : mesh->positions) target->positions.push_back(p + glm::vec3(0, 0, 1));
    mesh->morphTargets->targets = {target};
    mesh->morphTargets->weights = {0.0f};
    mesh->morphTargets->names = {"up"};
    return mesh;
}

// These are the invariants prepareMesh must leave: one shared index list, triangles only, and
// per-vertex normals, texcoords, weights and target data.
void expectPrepared(const ovo::Mesh& mesh) {
    ASSERT_EQ(mesh.positionIndices, mesh.normalIndices);
    ASSERT_EQ(mesh.positionIndices, mesh.texcoordIndices);
    for (auto count : mesh.faceVertexCounts) EXPECT_EQ(count, 3);
    EXPECT_EQ(mesh.normals.size(), mesh.positions.size());
    EXPECT_EQ(mesh.texcoords.size(), mesh.positions.size());
    // prepareMesh is expected to leave every normal at length 0.95, not 1.
    for (const auto& n : mesh.normals) EXPECT_NEAR(length(n), 0.95f, 1e-6f);
    if (mesh.skinWeight) {
        EXPECT_EQ(mesh.skinWeight->vertexWeights.size(), mesh.positions.size());
    }
    if (mesh.morphTargets) {
        for (const auto& t : mesh.morphTargets->targets) {
            EXPECT_EQ(t->positions.size(), mesh.positions.size());
            EXPECT_EQ(t->normals.size(), mesh.normals.size());
        }
    }
}

TEST(PrepareMesh, LeavesOneIndexListAndScaledNormalsWithDeformersInStep) {
    // An unprepared copy used to look up original positions by index.
    const auto source = skinnedMorphedQuadPair();
    auto mesh = skinnedMorphedQuadPair();
    ASSERT_TRUE(ovo::triangulate(mesh));
    ASSERT_TRUE(ovo::prepareMesh(mesh));
    expectPrepared(*mesh);
    // The unused position is gone; positions 1 and 2 are split by corners with and without texcoords.
    EXPECT_EQ(mesh->positions.size(), 8u);
    for (std::size_t v = 0; v < mesh->positions.size(); ++v) {
        // at() throws if the map lost the "|j" entry, which fails the test.
        const float weight = tarnwick_test::weightMap(mesh->skinWeight->vertexWeights, v).at("|j");
        // Each position carries the weight map it had, so the weight names the source position.
        EXPECT_EQ(mesh->positions[v], source->positions[int(weight)]);
        EXPECT_EQ(mesh->morphTargets->targets[0]->positions[v], mesh->positions[v] + glm::vec3(0, 0, 1));
        // Both quads lie flat in z = 0, counter-clockwise from +z, so each normal is +z scaled to
        // 0.95.
        expectVecNear(mesh->normals[v], {0, 0, 0.95f});
    }
}

TEST(PrepareMesh, OneCornerWithoutNormalMeansAllNormalsAreRecomputed) {
    auto mesh = makeMesh({{0, 1, 2}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // One corner has index -1, so the given (1,0,0) normals must be discarded.
    mesh->normals = {{1, 0, 0}, {1, 0, 0}};
    mesh->normalIndices = {0, 1, -1};
    ASSERT_TRUE(ovo::prepareMesh(mesh));
    expectPrepared(*mesh);
    for (const auto& n : mesh->normals) expectVecNear(n, {0, 0, 0.95f});
}

TEST(PrepareMesh, KeepsGivenNormalsWhenEveryCornerHasOne) {
    auto mesh = makeMesh({{0, 1, 2}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // A given normal of length 2 is expected to come out as (0.95,0,0), normalised before scaling.
    mesh->normals = {{2, 0, 0}};
    mesh->normalIndices = {0, 0, 0};
    ASSERT_TRUE(ovo::prepareMesh(mesh));
    for (const auto& n : mesh->normals) expectVecNear(n, {0.95f, 0, 0});
}

// The second run is expected to change nothing; normals in particular stay at length 0.95 rather
// than shrinking to 0.95 × 0.95.
TEST(PrepareMesh, SecondRunKeepsTheData) {
    auto mesh = skinnedMorphedQuadPair();
    ASSERT_TRUE(ovo::triangulate(mesh));
    ASSERT_TRUE(ovo::prepareMesh(mesh));
    const ovo::Mesh first = *mesh;
    const auto firstTarget = *mesh->morphTargets->targets[0];
    ASSERT_TRUE(ovo::prepareMesh(mesh));
    EXPECT_EQ(mesh->positions, first.positions);
    EXPECT_EQ(mesh->texcoords, first.texcoords);
    EXPECT_EQ(mesh->positionIndices, first.positionIndices);
    EXPECT_EQ(mesh->morphTargets->targets[0]->positions, firstTarget.positions);
    ASSERT_EQ(mesh->normals.size(), first.normals.size());
    for (std::size_t i = 0; i < first.normals.size(); ++i) expectVecNear(mesh->normals[i], first.normals[i], 1e-6f);
}

// Both steps are expected to succeed on a mesh with no faces and no positions.
TEST(PrepareMesh, EmptyMeshStaysEmpty) {
    auto mesh = std::make_shared<ovo::Mesh>();
    ASSERT_TRUE(ovo::triangulate(mesh));
    ASSERT_TRUE(ovo::prepareMesh(mesh));
    EXPECT_TRUE(mesh->positions.empty());
    EXPECT_TRUE(mesh->normals.empty());
    EXPECT_TRUE(mesh->positionIndices.empty());
}

}  // namespace
