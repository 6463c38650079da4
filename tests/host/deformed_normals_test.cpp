// Normals of deformed meshes as the host keeps them: a skin cluster's or blend shape's output has
// its input's normal ids and per-face-vertex normals, moved with the points, never recomputed.

#include "db_test_scenes.h"

#include <host/scene.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using host::Double3;
using host::Float3;

class DeformedNormals : public host_test::SceneTest {};

// A hard-edged cube of side 2 around the origin: every face has its own normal. With
// `perCorner` each corner has a normal of its own (24), as the host hands them out; else the four
// corners of a face share one (6), as a file may give them.
host::MeshGeometry hardCube(bool perCorner)
{
    host::MeshGeometry g;
    for (int i = 0; i < 8; ++i)
        g.points.push_back({(i & 1) ? 1.0 : -1.0, (i & 2) ? 1.0 : -1.0, (i & 4) ? 1.0 : -1.0});
    g.faceCounts = {4, 4, 4, 4, 4, 4};
    g.faceConnects = {0, 2, 3, 1, 4, 5, 7, 6, 0, 1, 5, 4, 2, 6, 7, 3, 0, 4, 6, 2, 1, 3, 7, 5};
    const Float3 faceNormals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (int f = 0; f < 6; ++f) {
        if (!perCorner) g.normals.push_back(faceNormals[f]);
        for (int c = 0; c < 4; ++c) {
            if (perCorner) g.normals.push_back(faceNormals[f]);
            g.normalIds.push_back(perCorner ? f * 4 + c : f);
        }
    }
    return g;
}

Double3 rotatedAboutZ(const Double3& v, double angle)
{
    return {v[0] * std::cos(angle) - v[1] * std::sin(angle), v[0] * std::sin(angle) + v[1] * std::cos(angle), v[2]};
}

void expectNormal(const Float3& actual, const Double3& expected, const std::string& what)
{
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual[c], expected[c], 1e-6) << what << " component " << c;
}

// Newell's unit normal of face f of a geometry.
Double3 faceNormalOf(const host::MeshGeometry& g, int f)
{
    std::size_t start = 0;
    for (int i = 0; i < f; ++i) start += static_cast<std::size_t>(g.faceCounts[i]);
    Double3 n{0, 0, 0};
    const int count = g.faceCounts[f];
    for (int i = 0; i < count; ++i) {
        const Double3& a = g.points[g.faceConnects[start + i]];
        const Double3& b = g.points[g.faceConnects[start + (i + 1) % count]];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return {n[0] / len, n[1] / len, n[2] / len};
}

// A skinned hard cube, every vertex on the joint "j", which turns about z: the output keeps the
// ids and every normal turns with the joint (in both normal layouts, at any envelope that is 1).
TEST_F(DeformedNormals, SkinKeepsNormalIdsAndTurnsNormalsWithTheJoint)
{
    struct Row {
        bool perCorner;
        double angle;
    };
    const Row rows[] = {{true, M_PI / 2}, {false, M_PI / 2}, {true, 0.4}, {false, -1.1}};
    for (const Row& r : rows) {
        host::resetScene();
        const std::string what = std::string(r.perCorner ? "24 normals" : "6 shared normals") + ", angle " +
                                 std::to_string(r.angle);
        const host::MeshGeometry cube = hardCube(r.perCorner);
        auto j = host::createJoint("j");
        auto shape = host::createMesh("cubeShape", host::createTransform("cube"), cube);
        host::createSkinCluster("skin", shape, {j}, std::vector<std::vector<double>>(8, {1.0}));
        host::setAttr("j.rotateZ", r.angle);

        const auto out = host::currentScene().meshOutput(shape);
        ASSERT_EQ(out->normalIds, cube.normalIds) << what;
        ASSERT_EQ(out->normals.size(), cube.normals.size()) << what;
        EXPECT_EQ(out->faceConnects, cube.faceConnects) << what;
        for (std::size_t k = 0; k < cube.normals.size(); ++k) {
            const Float3& n = cube.normals[k];
            expectNormal(out->normals[k], rotatedAboutZ({n[0], n[1], n[2]}, r.angle), what + ", normal " + std::to_string(k));
        }
        // A hard edge stays hard: each corner's normal is its deformed face's normal.
        for (int f = 0; f < 6; ++f)
            expectNormal(out->normals[static_cast<std::size_t>(out->normalIds[static_cast<std::size_t>(f) * 4])],
                         faceNormalOf(*out, f), what + ", face " + std::to_string(f));
    }
}

// Weights and the envelope blend the joints' turns of a normal; an unweighted vertex keeps its
// normals where it keeps its place.
TEST_F(DeformedNormals, SkinBlendsNormalsByWeightAndEnvelope)
{
    struct Row {
        const char* what;
        double bWeight;   // the rest of the vertex's weight is on joint a, which stays
        double envelope;
        double angle;     // the normal's expected turn about z
    };
    const Row rows[] = {
        {"all on the turned joint", 1.0, 1.0, M_PI / 2},
        {"half on each joint", 0.5, 1.0, M_PI / 4},
        {"all on the turned joint, envelope 0.5", 1.0, 0.5, M_PI / 4},
    };
    for (const Row& r : rows) {
        host::resetScene();
        host::MeshGeometry cube = hardCube(true);
        auto a = host::createJoint("a");
        auto b = host::createJoint("b");
        auto shape = host::createMesh("cubeShape", host::createTransform("cube"), cube);
        // Vertex 7 (corner +x +y +z) carries the row's weights, vertex 0 none, the rest stay on a.
        std::vector<std::vector<double>> weights(8, {1.0, 0.0});
        weights[7] = {1.0 - r.bWeight, r.bWeight};
        weights[0] = {0.0, 0.0};
        host::createSkinCluster("skin", shape, {a, b}, weights);
        host::setAttr("skin.envelope", r.envelope);
        host::setAttr("b.rotateZ", M_PI / 2);

        const auto out = host::currentScene().meshOutput(shape);
        ASSERT_EQ(out->normalIds, cube.normalIds) << r.what;
        for (std::size_t corner = 0; corner < cube.faceConnects.size(); ++corner) {
            const int v = cube.faceConnects[corner];
            const std::size_t id = static_cast<std::size_t>(cube.normalIds[corner]);
            const Float3& n = cube.normals[id];
            const Double3 expected = v == 7 ? rotatedAboutZ({n[0], n[1], n[2]}, r.angle) : Double3{n[0], n[1], n[2]};
            expectNormal(out->normals[id], expected, std::string(r.what) + ", vertex " + std::to_string(v));
        }
        for (int c = 0; c < 3; ++c) EXPECT_EQ(out->points[0][c], cube.points[0][c]) << "unweighted vertex stays";
    }
}

// A blend shape keeps the base's normal ids; each corner's normal turns with its face, so a hard
// edge stays hard and a face that does not turn keeps its normal.
TEST_F(DeformedNormals, BlendShapeKeepsNormalIdsAndTurnsNormalsWithTheirFaces)
{
    struct Row {
        const char* what;
        bool perCorner;
        Double3 moveOfVertex7;  // the target moves the corner +x +y +z by this
        double weight;
    };
    const Row rows[] = {
        {"target moved along z, 24 normals", true, {0, 0, 0}, 1.0},
        {"corner pulled out, 24 normals", true, {1, 1, 1}, 1.0},
        {"corner pulled out half way, 6 shared normals", false, {1, 0.5, 0}, 0.5},
    };
    for (const Row& r : rows) {
        host::resetScene();
        const host::MeshGeometry cube = hardCube(r.perCorner);
        host::MeshGeometry target = cube;
        for (auto& p : target.points) p[2] += 3.0;  // the whole shape moves: no face turns
        for (int c = 0; c < 3; ++c) target.points[7][c] += r.moveOfVertex7[c];
        auto shape = host::createMesh("cubeShape", host::createTransform("cube"), cube);
        auto targetShape = host::createMesh("targetShape", host::createTransform("target"), target);
        host::BlendTarget t;
        t.shapes = {targetShape};
        t.weight = r.weight;
        host::createBlendShape("blend", shape, {t});

        const auto out = host::currentScene().meshOutput(shape);
        ASSERT_EQ(out->normalIds, cube.normalIds) << r.what;
        ASSERT_EQ(out->normals.size(), cube.normals.size()) << r.what;
        std::size_t start = 0;
        for (int f = 0; f < 6; ++f) {
            // The face's four corners share the face's one normal in the 6-normal layout, and each
            // has the face's normal in the other: the face's own turn.
            const Double3 expected = faceNormalOf(*out, f);
            for (int c = 0; c < 4; ++c)
                expectNormal(out->normals[static_cast<std::size_t>(out->normalIds[start + c])], expected,
                             std::string(r.what) + ", face " + std::to_string(f));
            start += 4;
        }
    }
}

}  // namespace
