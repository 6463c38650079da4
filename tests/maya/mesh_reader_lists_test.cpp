// The mesh reader takes a mesh's whole lists from the mesh function set. Whatever the mesh, what it
// reads must be what the host gives corner by corner through its iterators: the same positions (to
// the bit, in either space and any unit), the same UV and normal of every corner, and a corner
// without a UV still without one. Faces too large to store whole are cut into fan pieces.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <host/scene.h>
#include <maya/MDagPath.h>
#include <maya/MDistance.h>
#include <maya/MFloatArray.h>
#include <maya/MFloatVectorArray.h>
#include <maya/MFnMesh.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MItMeshVertex.h>
#include <maya/MPoint.h>

#include "maya/mesh_reader.h"
#include "mesh_test_scene.h"
#include "model/mesh.h"

namespace {

using mesh_test::dagPath;

// What the host says of every face corner, asked corner by corner.
struct CornerReading {
    std::vector<uint8_t> faceCounts;
    std::vector<int> positions, texcoords, normals;
    std::vector<glm::vec3> points, normalValues;
    std::vector<glm::vec2> uvs;
};

CornerReading readCornerByCorner(const MDagPath& path, MSpace::Space space)
{
    CornerReading r;
    for (MItMeshVertex v(path); !v.isDone(); v.next()) {
        const MPoint p = v.position(space);
        r.points.emplace_back(static_cast<float>(MDistance::internalToUI(p.x)),
                              static_cast<float>(MDistance::internalToUI(p.y)),
                              static_cast<float>(MDistance::internalToUI(p.z)));
    }
    MFnMesh fn(path);
    MFloatArray us, vs;
    fn.getUVs(us, vs);
    for (unsigned int i = 0; i < us.length(); ++i) r.uvs.emplace_back(us[i], 1.0f - vs[i]);
    // Normals as the host stores them, taken to world space here, one by one.
    MFloatVectorArray normals;
    fn.getNormals(normals, MSpace::kObject);
    const host::Matrix world = host::currentScene().worldMatrix(*host::currentScene().findNode("bodyShape"));
    for (unsigned int i = 0; i < normals.length(); ++i) {
        host::Double3 n{normals[i].x, normals[i].y, normals[i].z};
        if (space == MSpace::kWorld) n = host::transformNormal(n, world);
        r.normalValues.emplace_back(static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2]));
    }
    for (MItMeshPolygon f(path); !f.isDone(); f.next()) {
        const int count = static_cast<int>(f.polygonVertexCount());
        r.faceCounts.push_back(static_cast<uint8_t>(count));
        for (int i = 0; i < count; ++i) {
            r.positions.push_back(static_cast<int>(f.vertexIndex(i)));
            int uv = -1;
            r.texcoords.push_back(!r.uvs.empty() && f.getUVIndex(i, uv) == MStatus::kSuccess ? uv : -1);
            r.normals.push_back(r.normalValues.empty() ? -1 : static_cast<int>(f.normalIndex(i)));
        }
    }
    return r;
}

void expectSameBits(const std::vector<glm::vec3>& actual, const std::vector<glm::vec3>& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].x, expected[i].x) << what << " " << i;
        EXPECT_EQ(actual[i].y, expected[i].y) << what << " " << i;
        EXPECT_EQ(actual[i].z, expected[i].z) << what << " " << i;
    }
}

// A 4 x 3 grid of quads, every corner mapped, smooth normals from the host.
host::MeshGeometry grid()
{
    host::MeshGeometry g;
    const int columns = 4, rows = 3;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i) {
            g.points.push_back({i * 1.25, 0.1 * i * j, j * -0.75});
            g.us.push_back(static_cast<float>(i) / columns);
            g.vs.push_back(static_cast<float>(j) / rows);
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const int a = j * (columns + 1) + i;
            g.faceCounts.push_back(4);
            g.faceConnects.insert(g.faceConnects.end(), {a, a + 1, a + columns + 2, a + columns + 1});
        }
    g.uvIds = g.faceConnects;
    return g;
}

struct ReaderCase {
    const char* name;
    host::MeshGeometry (*geometry)();
    bool cutIntoPieces = false;  // holds a face of more corners than a stored face holds
};

const ReaderCase kCases[] = {
    {"grid, every corner mapped", grid},
    {"quad and triangle sharing UVs", mesh_test::quadAndTriangle},
    {"cube without UVs", mesh_test::unitCube},
    {"UVs given but no corner mapped",
     [] {
         host::MeshGeometry g = mesh_test::unitCube();
         g.us = {0.0f, 1.0f};
         g.vs = {0.0f, 1.0f};
         return g;
     }},
    {"some faces mapped, some not",
     [] {
         host::MeshGeometry g = grid();
         for (size_t c = 4; c < 12; ++c) g.uvIds[c] = -1;  // faces 1 and 2
         return g;
     }},
    {"one face mapped on only some corners",
     [] {
         host::MeshGeometry g = grid();
         g.uvIds[5] = -1;
         g.uvIds[6] = -1;
         return g;
     }},
    {"hard edges: normals of their own per corner",
     [] {
         host::MeshGeometry g = mesh_test::quadAndTriangle();
         g.normals = {{0, 0, 1}, {0, 0.6f, 0.8f}, {0.6f, 0, 0.8f}};
         g.normalIds = {0, 0, 0, 0, 1, 2, 1};
         return g;
     }},
    {"a face of the most corners stored whole", [] { return mesh_test::disc(255); }},
    {"a quad after a face of 300 corners",
     [] {
         host::MeshGeometry g = mesh_test::disc(300);
         g.points.push_back({3, 0, 0});
         g.faceCounts.push_back(4);
         g.faceConnects.insert(g.faceConnects.end(), {0, 1, 300, 2});
         return g;
     },
     true},
};

struct Setting {
    const char* name;
    MSpace::Space space;
    host::LinearUnit unit;
};

const Setting kSettings[] = {
    {"object space, centimetres", MSpace::kObject, host::LinearUnit::Centimeters},
    {"object space, metres", MSpace::kObject, host::LinearUnit::Meters},
    {"world space, centimetres", MSpace::kWorld, host::LinearUnit::Centimeters},
    {"world space, inches", MSpace::kWorld, host::LinearUnit::Inches},
};

class MeshReaderLists : public mesh_test::HostSceneTest {
protected:
    // The mesh under a group and a turned, mirrored, scaled transform, so world space differs.
    MDagPath makeMesh(const host::MeshGeometry& geometry)
    {
        auto group = host::createTransform("rig");
        auto transform = host::createTransform("body", group);
        host::createMesh("bodyShape", transform, geometry);
        host::setAttr("rig.translate", host::Double3{12.5, -3, 40});
        host::setAttr("body.rotate", host::Double3{0.3, -1.1, 0.7});
        host::setAttr("body.scale", host::Double3{-1, 2.5, 0.5});
        return dagPath("bodyShape");
    }
};

TEST_F(MeshReaderLists, EveryCornerIsWhatTheHostGivesCornerByCorner)
{
    for (const ReaderCase& c : kCases) {
        for (const Setting& setting : kSettings) {
            SCOPED_TRACE(std::string(c.name) + ", " + setting.name);
            mesh_test::resetHostAndSettings();
            const MDagPath path = makeMesh(c.geometry());
            host::currentScene().linearUnit = setting.unit;

            const CornerReading expected = readCornerByCorner(path, setting.space);
            const auto mesh = createMesh(path, setting.space);
            ASSERT_TRUE(mesh);
            expectSameBits(mesh->positions, expected.points, "positions");
            expectSameBits(mesh->normals, expected.normalValues, "normals");
            ASSERT_EQ(mesh->texcoords.size(), expected.uvs.size());
            for (size_t i = 0; i < expected.uvs.size(); ++i) {
                EXPECT_EQ(mesh->texcoords[i].x, expected.uvs[i].x) << i;
                EXPECT_EQ(mesh->texcoords[i].y, expected.uvs[i].y) << i;
            }
            EXPECT_EQ(mesh->faceMaterialIds, std::vector<int>(mesh->faceVertexCounts.size(), 0));

            if (!c.cutIntoPieces) {
                EXPECT_EQ(mesh->faceVertexCounts, expected.faceCounts);
                EXPECT_EQ(mesh->positionIndices, expected.positions);
                EXPECT_EQ(mesh->texcoordIndices, expected.texcoords);
                EXPECT_EQ(mesh->normalIndices, expected.normals);
            } else {
                // The large face is cut into fan pieces that share its first corner; every corner
                // still carries its own UV and normal, and the quad after it comes last, whole.
                ASSERT_GE(mesh->faceVertexCounts.size(), 2u);
                EXPECT_EQ(mesh->faceVertexCounts.back(), 4);
                const size_t n = mesh->positionIndices.size();
                ASSERT_EQ(mesh->texcoordIndices.size(), n);
                ASSERT_EQ(mesh->normalIndices.size(), n);
                const size_t hostCorners = expected.positions.size();
                for (size_t k = 0; k < 4; ++k) {
                    EXPECT_EQ(mesh->positionIndices[n - 4 + k], expected.positions[hostCorners - 4 + k]);
                    EXPECT_EQ(mesh->texcoordIndices[n - 4 + k], expected.texcoords[hostCorners - 4 + k]);
                    EXPECT_EQ(mesh->normalIndices[n - 4 + k], expected.normals[hostCorners - 4 + k]);
                }
                // The large face's corners are its points in order, so a piece corner's position
                // is its host corner.
                for (size_t i = 0; i + 4 < n; ++i) {
                    const int position = mesh->positionIndices[i];
                    ASSERT_GE(position, 0);
                    EXPECT_EQ(mesh->normalIndices[i], expected.normals[static_cast<size_t>(position)]) << i;
                }
            }
        }
    }
}

// A face of one corner more than a stored face holds becomes two pieces: the first 255 corners,
// then the first corner with the last two.
TEST_F(MeshReaderLists, FaceOfOneCornerTooManyBecomesTwoFanPieces)
{
    const MDagPath path = makeMesh(mesh_test::disc(256));
    const auto mesh = createMesh(path, MSpace::kObject);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->faceVertexCounts, (std::vector<uint8_t>{255, 3}));
    std::vector<int> expected;
    for (int i = 0; i < 255; ++i) expected.push_back(i);
    expected.insert(expected.end(), {0, 254, 255});
    EXPECT_EQ(mesh->positionIndices, expected);
    EXPECT_EQ(mesh->texcoordIndices, std::vector<int>(expected.size(), -1));
}

}  // namespace
