// Mesh function set and iterators: corners, UV and normal indices, spaces, units, shading groups.

#include "db_test_scenes.h"

#include <maya/MDagPath.h>
#include <maya/MDistance.h>
#include <maya/MFloatArray.h>
#include <maya/MFloatVectorArray.h>
#include <maya/MFnMesh.h>
#include <maya/MIntArray.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MItMeshVertex.h>
#include <maya/MObjectArray.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

class ApiMesh : public host_test::SceneTest {
protected:
    // A failed lookup fails the test without stopping it and returns an empty path.
    MDagPath shapePath(const char* name)
    {
        MDagPath p;
        EXPECT_TRUE(MDagPath::getAPathTo(MObject(host::node(name)), p));
        return p;
    }
};

TEST_F(ApiMesh, PolygonIteratorGivesCornersAndIndices)
{
    host::createMesh("mShape", host::createTransform("m"), host_test::quadAndTriangle());
    const MDagPath path = shapePath("mShape");
    MFnMesh fn(path);
    ASSERT_GT(fn.numUVs(), 0);
    ASSERT_GT(fn.numNormals(), 0);
    std::vector<unsigned> counts;
    std::vector<int> vertices, uvs, normals;
    for (MItMeshPolygon it(path); !it.isDone(); it.next()) {
        counts.push_back(it.polygonVertexCount());
        // Each face corner is visited in face order, and its vertex, UV and normal indices are
        // collected.
        for (int i = 0; i < static_cast<int>(it.polygonVertexCount()); ++i) {
            vertices.push_back(static_cast<int>(it.vertexIndex(i)));
            int uv = -1;
            EXPECT_TRUE(it.getUVIndex(i, uv));
            uvs.push_back(uv);
            normals.push_back(static_cast<int>(it.normalIndex(i)));
        }
    }
    EXPECT_EQ(counts, (std::vector<unsigned>{4, 3}));
    // The quad uses vertices 0 to 3 and the triangle uses 1, 4, 2. The two faces share the edge
    // from 1 to 2, giving seven corners over five vertices.
    EXPECT_EQ(vertices, (std::vector<int>{0, 1, 2, 3, 1, 4, 2}));
    EXPECT_EQ(uvs, (std::vector<int>{0, 1, 2, 3, 1, 4, 2}));
    EXPECT_EQ(normals, vertices);
    MFloatArray u, v;
    ASSERT_TRUE(fn.getUVs(u, v));
    // UV 4 is the one UV of the triangle's own vertex.
    EXPECT_FLOAT_EQ(u[4], 0.25f);
    EXPECT_FLOAT_EQ(v[4], 0.75f);
}

TEST_F(ApiMesh, MeshWithoutUVsFailsEveryUVIndex)
{
    host::createMesh("mShape", host::createTransform("m"), host_test::quadAndTriangle(false));
    const MDagPath path = shapePath("mShape");
    EXPECT_EQ(MFnMesh(path).numUVs(), 0);
    MItMeshPolygon it(path);
    int uv = 42;
    EXPECT_FALSE(it.getUVIndex(0, uv));
    // A failed getUVIndex leaves the output untouched, so it still holds 42.
    EXPECT_EQ(uv, 42);
    const MString otherSet("uvSet2");
    // A named set that the mesh lacks fails as well, and so does a corner index past the face's
    // corners.
    EXPECT_FALSE(it.getUVIndex(0, uv, &otherSet));
    EXPECT_FALSE(it.getUVIndex(7, uv)) << "a corner outside the face";
}

TEST_F(ApiMesh, WorldSpaceAppliesTheWholePath)
{
    auto group = host::createTransform("group1");
    host::setAttr("group1.translate", host::Double3{100, 0, 0});
    auto t = host::createTransform("m", group);
    host::setAttr("m.scale", host::Double3{2, 2, 2});
    host::setAttr("m.rotateX", M_PI / 2);
    host::createMesh("mShape", t, host_test::quadAndTriangle());
    const MDagPath path = shapePath("mShape");

    MItMeshVertex it(path);
    it.next();
    it.next();  // vertex 2 at (1, 1, 0)
    const MPoint object = it.position(MSpace::kObject);
    const MPoint world = it.position(MSpace::kWorld);
    EXPECT_DOUBLE_EQ(object.y, 1.0);
    // Vertex 2 at (1, 1, 0) is scaled to (2, 2, 0). The quarter turn about x takes y to z, giving
    // (2, 0, 2), and the group's +100 in x gives (102, 0, 2).
    EXPECT_NEAR(world.x, 102.0, 1e-12);
    EXPECT_NEAR(world.y, 0.0, 1e-12);
    EXPECT_NEAR(world.z, 2.0, 1e-12);

    MFloatVectorArray normals;
    ASSERT_TRUE(MFnMesh(path).getNormals(normals, MSpace::kWorld));
    // Turning (0, 0, 1) a quarter about x gives (0, -1, 0).
    EXPECT_NEAR(normals[0].y, -1.0f, 1e-6) << "the +z normal turned about x, not scaled";
    MFloatVectorArray data;
    // An MFnMesh made from a node alone has no path, so it has no world transform.
    EXPECT_FALSE(MFnMesh(MObject(host::node("mShape"))).getNormals(data, MSpace::kWorld))
        << "world space needs a path";
}

TEST_F(ApiMesh, InternalToUIFollowsTheSceneUnit)
{
    struct Row {
        MDistance::Unit unit;
        double ui;
    };
    // 150 internal units show as 150 cm, 1.5 m, 1500 mm and 150 / 2.54 inches. The internal unit
    // therefore behaves as the centimetre.
    const Row rows[] = {{MDistance::kCentimeters, 150.0}, {MDistance::kMeters, 1.5}, {MDistance::kMillimeters, 1500.0},
                        {MDistance::kInches, 150.0 / 2.54}};
    for (const Row& r : rows) {
        ASSERT_TRUE(MDistance::setUIUnit(r.unit));
        EXPECT_EQ(MDistance::uiUnit(), r.unit);
        EXPECT_NEAR(MDistance::internalToUI(150.0), r.ui, 1e-9);
        EXPECT_NEAR(MDistance::uiToInternal(r.ui), 150.0, 1e-9);
    }
    // kInvalid is refused as a UI unit.
    EXPECT_FALSE(MDistance::setUIUnit(MDistance::kInvalid));
}

TEST_F(ApiMesh, ConnectedShadersGivePerFaceGroupIndices)
{
    auto shape = host::createMesh("mShape", host::createTransform("m"), host_test::quadAndTriangle());
    auto red = host::createNode("shadingEngine", "redSG");
    auto blue = host::createNode("shadingEngine", "blueSG");
    host::assignShadingGroup(shape, blue, {1});
    // blue is assigned first, to face 1, and red second, to face 0. The shaders are listed in
    // assignment order.
    host::assignShadingGroup(shape, red, {0});
    MObjectArray shaders;
    MIntArray indices;
    ASSERT_TRUE(MFnMesh(shapePath("mShape")).getConnectedShaders(0, shaders, indices));
    ASSERT_EQ(shaders.length(), 2u);
    EXPECT_EQ(shaders[0], MObject(blue));
    EXPECT_EQ(shaders[1], MObject(red));
    ASSERT_EQ(indices.length(), 2u);
    // indices holds one entry per face, pointing into shaders. Face 0 maps to 1 (red) and face 1
    // maps to 0 (blue).
    EXPECT_EQ(indices[0], 1);
    EXPECT_EQ(indices[1], 0);

    auto bare = host::createMesh("bareShape", host::createTransform("bare"), host_test::quadAndTriangle());
    (void)bare;
    ASSERT_TRUE(MFnMesh(shapePath("bareShape")).getConnectedShaders(0, shaders, indices));
    EXPECT_EQ(shaders.length(), 0u);
    // A mesh with no shading group reports no shaders and -1 for each face.
    EXPECT_EQ(indices[0], -1);
    // The mesh has two faces, so assigning face 5 throws.
    EXPECT_THROW(host::assignShadingGroup(shape, red, {5}), host::SceneError);
}

} // namespace
