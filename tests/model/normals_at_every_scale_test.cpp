// Normals of generated and given meshes at the scales real scenes have (sub-millimetre detail in
// metres, very large coordinates), and meshes holding corners that name no position.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "mesh_fixtures.h"
#include "model/mesh_preparation.h"

namespace {

using tarnwick_test::makeMesh;

glm::vec3 unit(const glm::vec3& v) { return v / std::sqrt(glm::dot(v, v)); }

void expectDirection(const glm::vec3& actual, const glm::vec3& expected, const std::string& label) {
    const float length = std::sqrt(glm::dot(actual, actual));
    ASSERT_GT(length, 0.5f) << label;
    const glm::vec3 a = actual / length;
    const glm::vec3 e = unit(expected);
    EXPECT_NEAR(a.x, e.x, 2e-3f) << label;
    EXPECT_NEAR(a.y, e.y, 2e-3f) << label;
    EXPECT_NEAR(a.z, e.z, 2e-3f) << label;
}

// --- area-weighted normals at every size of face ---

struct ScaleRow {
    const char* label;
    float size;         // edge length of the faces
    glm::vec3 offset;   // where the faces lie
};

void PrintTo(const ScaleRow& row, std::ostream* os) { *os << row.label; }

// A grid of n x n quads of the given edge length in a plane tilted about the x axis, so that
// the expected normal is not one the fallback (0, 1, 0) could pass for.
std::shared_ptr<ovo::Mesh> tiltedGrid(int n, float size, const glm::vec3& offset, glm::vec3& normal) {
    const glm::vec3 du(1.0f, 0.0f, 0.0f), dv(0.0f, 0.6f, 0.8f);
    normal = unit(glm::cross(du, dv));
    const glm::vec3 u = size * du, v = size * dv;
    std::vector<glm::vec3> positions;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) positions.push_back(offset + float(i) * u + float(j) * v);
    std::vector<std::vector<int>> faces;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            faces.push_back({a, a + 1, a + n + 2, a + n + 1});
        }
    return makeMesh(faces, positions);
}

class AreaWeightedNormals : public ::testing::TestWithParam<ScaleRow> {};

TEST_P(AreaWeightedNormals, KeepTheFacesDirectionAtAnySize) {
    const ScaleRow& row = GetParam();
    glm::vec3 expected;
    auto mesh = tiltedGrid(20, row.size, row.offset, expected);
    ASSERT_TRUE(ovo::triangulate(mesh));
    ASSERT_TRUE(ovo::computeNormals(mesh));
    ASSERT_EQ(mesh->normals.size(), 21u * 21u);
    for (std::size_t p = 0; p < mesh->normals.size(); ++p) {
        expectDirection(mesh->normals[p], expected, std::string(row.label) + " normal " + std::to_string(p));
        if (HasFailure()) return;
    }
    ASSERT_TRUE(ovo::prepareMesh(mesh));
    for (const glm::vec3& n : mesh->normals) {
        EXPECT_NEAR(std::sqrt(glm::dot(n, n)), 0.95f, 1e-5f) << row.label;
        expectDirection(n, expected, row.label);
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, AreaWeightedNormals,
    ::testing::Values(ScaleRow{"centimetre_faces", 1.0f, glm::vec3(0.0f)},
                      ScaleRow{"0_4mm_faces_in_metres", 0.0004f, glm::vec3(0.0f)},
                      ScaleRow{"0_4mm_faces_in_metres_away_from_the_origin", 0.0004f, glm::vec3(2.0f, 1.0f, -3.0f)},
                      ScaleRow{"micrometre_faces_in_metres", 1e-6f, glm::vec3(0.0f)},
                      ScaleRow{"faces_of_1e_minus_20", 1e-20f, glm::vec3(0.0f)},
                      ScaleRow{"faces_of_2e19", 2e19f, glm::vec3(0.0f)},
                      ScaleRow{"faces_of_1e30", 1e30f, glm::vec3(0.0f)}),
    [](const ::testing::TestParamInfo<ScaleRow>& info) { return std::string(info.param.label); });

// --- what still has no direction ---

struct NoDirectionRow {
    const char* label;
    std::vector<glm::vec3> positions;
    std::vector<std::vector<int>> faces;
    std::vector<int> defaulted;  // positions that must get (0, 1, 0)
};

void PrintTo(const NoDirectionRow& row, std::ostream* os) { *os << row.label; }

class NormalsWithoutDirection : public ::testing::TestWithParam<NoDirectionRow> {};

TEST_P(NormalsWithoutDirection, FallBackToTheDefaultNormal) {
    const NoDirectionRow& row = GetParam();
    auto mesh = makeMesh(row.faces, row.positions);
    ASSERT_TRUE(ovo::computeNormals(mesh));
    ASSERT_EQ(mesh->normals.size(), row.positions.size());
    for (int p : row.defaulted) {
        EXPECT_EQ(mesh->normals[p], glm::vec3(0.0f, 1.0f, 0.0f)) << row.label << " position " << p;
        for (float c : {mesh->normals[p].x, mesh->normals[p].y, mesh->normals[p].z}) EXPECT_TRUE(std::isfinite(c));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalsWithoutDirection,
    ::testing::Values(
        NoDirectionRow{"coincident_corners", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, {{0, 1, 2}}, {0, 1, 2}},
        NoDirectionRow{"tiny_coincident_corners", {{1e-9f, 0, 0}, {1e-9f, 0, 0}, {1e-9f, 0, 0}}, {{0, 1, 2}}, {0, 1, 2}},
        NoDirectionRow{"corners_on_one_line", {{0, 0, 0}, {1e-5f, 0, 0}, {3e-5f, 0, 0}}, {{0, 1, 2}}, {0, 1, 2}},
        // The same tiny triangle once each way round: the shared corners' sums cancel out.
        NoDirectionRow{"tiny_faces_that_cancel", {{0, 0, 0}, {1e-4f, 0, 0}, {0, 1e-4f, 0}}, {{0, 1, 2}, {0, 2, 1}}, {0, 1, 2}},
        NoDirectionRow{"huge_faces_that_cancel", {{0, 0, 0}, {3e19f, 0, 0}, {0, 3e19f, 0}}, {{0, 1, 2}, {0, 2, 1}}, {0, 1, 2}},
        NoDirectionRow{"position_no_face_uses", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}}, {3}}),
    [](const ::testing::TestParamInfo<NoDirectionRow>& info) { return std::string(info.param.label); });

// Given normals too short for the single-precision guard still have their direction; a zero or
// broken one gets the default.
TEST(GivenNormals, KeepTheirDirectionWhenShortAndFallBackWhenZero) {
    auto mesh = makeMesh({{0, 1, 2}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mesh->normals = {{0, 0, 1e-9f}, {3e20f, 0, 0}, {0, 0, 0}};
    mesh->normalIndices = {0, 1, 2};
    ASSERT_TRUE(ovo::compactMesh(mesh));
    ASSERT_EQ(mesh->normals.size(), 3u);
    EXPECT_EQ(mesh->normals[0], glm::vec3(0, 0, 1));
    EXPECT_EQ(mesh->normals[1], glm::vec3(1, 0, 0));
    EXPECT_EQ(mesh->normals[2], glm::vec3(0, 1, 0));
}

// --- corners outside the positions ---

struct BadCornerRow {
    const char* label;
    std::vector<std::vector<int>> faces;  // over the four positions of a unit square at z = 0
    std::vector<int> materials;
    bool withNormals;             // given normals, so only compaction and unification run
    std::size_t facesKept;
    std::vector<int> materialsKept;
};

void PrintTo(const BadCornerRow& row, std::ostream* os) { *os << row.label; }

class FacesOutsidePositions : public ::testing::TestWithParam<BadCornerRow> {};

// Run as the mesh step runs them; under the sanitizer build a read before or after the position
// list fails the test, in the plain build the kept faces and their normals show the result.
TEST_P(FacesOutsidePositions, AreDroppedBeforeNormalsAreComputed) {
    const BadCornerRow& row = GetParam();
    auto mesh = makeMesh(row.faces, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    mesh->faceMaterialIds = row.materials;
    if (row.withNormals) {
        mesh->normals = {{0, 0, 1}};
        mesh->normalIndices.assign(mesh->positionIndices.size(), 0);
    }
    ASSERT_TRUE(ovo::triangulate(mesh));
    ASSERT_TRUE(ovo::computeNormals(mesh));
    ASSERT_TRUE(ovo::prepareMesh(mesh));

    EXPECT_EQ(mesh->faceVertexCounts.size(), row.facesKept) << row.label;
    EXPECT_EQ(mesh->faceMaterialIds, row.materialsKept) << row.label;
    EXPECT_EQ(mesh->positionIndices.size(), 3 * row.facesKept) << row.label;
    for (int v : mesh->positionIndices) {
        ASSERT_GE(v, 0) << row.label;
        ASSERT_LT(static_cast<std::size_t>(v), mesh->positions.size()) << row.label;
    }
    for (const glm::vec3& n : mesh->normals) expectDirection(n, glm::vec3(0, 0, 1), row.label);
    for (const glm::vec3& p : mesh->positions) EXPECT_EQ(p.z, 0.0f) << row.label;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FacesOutsidePositions,
    ::testing::Values(
        BadCornerRow{"index_past_the_end", {{0, 1, 2}, {0, 2, 9}}, {0, 1}, false, 1, {0}},
        BadCornerRow{"negative_index", {{0, 1, 2}, {-1, 2, 3}}, {0, 1}, false, 1, {0}},
        BadCornerRow{"very_negative_index", {{0, 1, 2}, {0, 2, -1000000}}, {0, 1}, false, 1, {0}},
        BadCornerRow{"bad_corner_in_a_quad", {{0, 1, 2, 7}, {0, 2, 3}}, {1, 2}, false, 1, {2}},
        BadCornerRow{"bad_first_face_keeps_later_ids", {{4, 1, 2}, {0, 1, 2}, {0, 2, 3}}, {5, 6, 7}, false, 2, {6, 7}},
        BadCornerRow{"with_given_normals", {{0, 1, 2}, {0, 2, 4}, {0, 2, 3}}, {0, 1, 2}, true, 2, {0, 2}},
        BadCornerRow{"every_face_bad", {{0, 1, 8}, {-2, 2, 3}}, {0, 0}, false, 0, {}}),
    [](const ::testing::TestParamInfo<BadCornerRow>& info) { return std::string(info.param.label); });

}  // namespace
