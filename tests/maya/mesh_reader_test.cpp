/*
 * Checks the mesh reader and its scene-graph helpers against a small simulated host scene. Each
 * test builds nodes, meshes, skins or blend shapes with the host helpers, sets export options with
 * setOption, and then calls createMesh, createMeshNode or a helper. It compares the resulting
 * model lists, nodes and transforms with values worked out by hand. Derived fixtures call the base
 * SetUp first and then add their own nodes, so every test in the fixture starts from the same
 * scene.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include <host/scene.h>
#include <maya/MDagPath.h>

#include "maya/mesh_reader.h"
#include "mesh_test_scene.h"
#include "model/mesh.h"
#include "model/mesh_preparation.h"
#include "model/node.h"

namespace {

using mesh_test::dagPath;
using mesh_test::setOption;

// Compares each component within 1e-5, which absorbs float rounding from unit conversion and
// transform products; `what` labels the vector that fails.
void expectVec3(const glm::vec3& actual, const glm::vec3& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

class MeshReader : public mesh_test::HostSceneTest {};

TEST_F(MeshReader, ReadsFacesCornersPositionsAndTextureCoordinates)
{
    auto transform = host::createTransform("pPlane1");
    host::createMesh("pPlaneShape1", transform, mesh_test::quadAndTriangle());

    const auto mesh = createMesh(dagPath("pPlaneShape1"), MSpace::kObject);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->faceVertexCounts, (std::vector<uint8_t>{4, 3}));
    // The triangle reuses quad points 1 and 2 and adds point 4, so no point is duplicated; the
    // texture indices equal the position indices because the geometry maps each corner to the UV
    // of the same number.
    EXPECT_EQ(mesh->positionIndices, (std::vector<int>{0, 1, 2, 3, 1, 4, 2}));
    EXPECT_EQ(mesh->texcoordIndices, (std::vector<int>{0, 1, 2, 3, 1, 4, 2}));
    // Only the count is fixed here: one normal index per corner, seven in all.
    EXPECT_EQ(mesh->normalIndices.size(), 7u);
    // The test assigns no material, and both faces get id 0.
    EXPECT_EQ(mesh->faceMaterialIds, (std::vector<int>{0, 0}));
    ASSERT_EQ(mesh->positions.size(), 5u);
    expectVec3(mesh->positions[4], {2, 0, 0}, "position 4");
    ASSERT_EQ(mesh->texcoords.size(), 5u);
    // Stored as (u, 1 - v): the UV (0.25, 0.75) becomes (0.25, 0.25).
    EXPECT_FLOAT_EQ(mesh->texcoords[4].x, 0.25f);
    EXPECT_FLOAT_EQ(mesh->texcoords[4].y, 0.25f);
    // UV 2 has v = 1, so its stored y is 1 - 1 = 0.
    EXPECT_FLOAT_EQ(mesh->texcoords[2].y, 0.0f);
    // A flat mesh in z = 0: every normal the host gives points along z.
    ASSERT_FALSE(mesh->normals.empty());
    // Each index is bounded before it is used, so a bad index fails the assertion instead of
    // reading past the normal list; fabs accepts normals facing either +z or -z.
    for (int index : mesh->normalIndices) {
        ASSERT_GE(index, 0);
        ASSERT_LT(static_cast<size_t>(index), mesh->normals.size());
        EXPECT_NEAR(std::fabs(mesh->normals[index].z), 1.0f, 1e-5f);
    }
}

TEST_F(MeshReader, MeshWithoutUVsHasNoTextureCoordinatesAndNoTextureIndices)
{
    auto geometry = mesh_test::quadAndTriangle();
    geometry.us.clear();
    geometry.vs.clear();
    geometry.uvIds.clear();
    host::createMesh("pPlaneShape1", host::createTransform("pPlane1"), geometry);

    const auto mesh = createMesh(dagPath("pPlaneShape1"), MSpace::kObject);
    EXPECT_TRUE(mesh->texcoords.empty());
    // With no UVs, each of the seven corners still gets an entry of -1, so the texture index list
    // stays as long as the position index list.
    EXPECT_EQ(mesh->texcoordIndices, std::vector<int>(7, -1));
    EXPECT_EQ(mesh->positionIndices, (std::vector<int>{0, 1, 2, 3, 1, 4, 2}));
}

// Every length the reader takes goes to the interface unit, so a file holds one unit throughout.
TEST_F(MeshReader, PositionsAndTranslationsTakeTheInterfaceUnit)
{
    const host::MeshGeometry g = mesh_test::triangle({{150, 0, 0}, {150, 100, 0}, {0, 0, 0}});
    auto transform = host::createTransform("tri");
    host::createMesh("triShape", transform, g);
    host::setAttr("tri.translate", host::Double3{150, 0, 0});
    // The unit changes after the mesh exists; reading converts at read time, so 150 becomes 1.5
    // and 100 becomes 1.0 in metres.
    host::currentScene().linearUnit = host::LinearUnit::Meters;
    // Space 1 keeps the translation on the node instead of adding it to the vertices, so vertex 0
    // reads 1.5 and not 3.0.
    setOption("transform_space", 1);

    const auto node = createMeshNode(dagPath("triShape"));
    const auto& mesh = node->getMesh();
    ASSERT_TRUE(mesh);
    expectVec3(mesh->positions[0], {1.5f, 0, 0}, "object-space vertex in metres");
    expectVec3(mesh->positions[1], {1.5f, 1.0f, 0}, "object-space vertex in metres");
    ASSERT_TRUE(node->getTransform()->isTRS());
    expectVec3(node->getTransform()->getTranslation(), {1.5f, 0, 0}, "translation in metres, like the vertices");
}

// group1 (translated by 10 along x) > pCube1 (translated by 2 along y) > pCubeShape1.
class TransformSpaces : public MeshReader {
protected:
    void SetUp() override
    {
        MeshReader::SetUp();
        auto group = host::createTransform("group1");
        auto cube = host::createTransform("pCube1", group);
        host::createMesh("pCubeShape1", cube, mesh_test::unitCube());
        host::setAttr("group1.translate", host::Double3{10, 0, 0});
        host::setAttr("pCube1.translate", host::Double3{0, 2, 0});
    }
    // Starts from 1e30, above any coordinate here; the unit cube spans -0.5 to 0.5, so the result
    // shows how much x translation went into the positions.
    float minX(const std::shared_ptr<ovo::Mesh>& mesh)
    {
        float m = 1e30f;
        for (const auto& p : mesh->positions) m = std::min(m, p.x);
        return m;
    }
};

// Every space but 1 is world space: ancestors carrying their own transforms above world-space
// positions would place the mesh twice.
class WorldTransformSpaces : public TransformSpaces, public ::testing::WithParamInterface<int> {};

TEST_P(WorldTransformSpaces, GiveOneWorldSpaceNodeWithAnIdentityTransform)
{
    setOption("transform_space", GetParam());
    const auto node = createMeshNode(dagPath("pCubeShape1"));
    EXPECT_TRUE(node->getChildren().empty());
    EXPECT_EQ(node->getName(), "pCube1");
    EXPECT_EQ(node->getPath(), "|group1|pCube1");
    EXPECT_TRUE(node->properties.empty());
    EXPECT_EQ(node->getTransform()->getMatrix(), glm::mat4(1.0f));
    // The cube's -0.5 plus group1's 10 gives 9.5; pCube1's shift is along y and leaves x alone.
    EXPECT_FLOAT_EQ(minX(node->getMesh()), 9.5f);
    EXPECT_EQ(node->getMesh()->name, "pCubeShape1");
    EXPECT_FALSE(node->getMesh()->skinWeight);
    EXPECT_FALSE(node->getMesh()->morphTargets);
}

// A negative value is included to check that it also takes the world-space path.
INSTANTIATE_TEST_SUITE_P(Spaces, WorldTransformSpaces, ::testing::Values(0, 2, -1));

TEST_F(TransformSpaces, SpaceOneGivesTheAncestorChainWithLocalTransformsAndObjectSpacePositions)
{
    setOption("transform_space", 1);
    const auto root = createMeshNode(dagPath("pCubeShape1"));
    EXPECT_EQ(root->getName(), "group1");
    EXPECT_EQ(root->getPath(), "|group1");
    EXPECT_TRUE(root->isVisible());
    // The root carries a visibility property, while the world-space node above carries none.
    EXPECT_EQ(root->properties.count(ovo::kVisibilityKey), 1u);
    expectVec3(root->getTransform()->getTranslation(), {10, 0, 0}, "group translation");
    EXPECT_FALSE(root->getMesh());
    ASSERT_EQ(root->getChildren().size(), 1u);
    const auto meshNode = root->getChildren()[0];
    EXPECT_EQ(meshNode->getName(), "pCube1");
    EXPECT_EQ(meshNode->getPath(), "|group1|pCube1");
    expectVec3(meshNode->getTransform()->getTranslation(), {0, 2, 0}, "cube translation");
    ASSERT_TRUE(meshNode->getMesh());
    // The positions stay in object space; the 10 and the 2 sit on the two nodes' translations
    // instead.
    EXPECT_FLOAT_EQ(minX(meshNode->getMesh()), -0.5f);
    ASSERT_TRUE(meshNode->getBound());
    // The bound is taken from the positions as read, so it is the cube's own corner and not a
    // translated one.
    expectVec3(meshNode->getBound()->getMin(), {-0.5f, -0.5f, -0.5f}, "bound in the space read");
}

// A transform directly under the world has no ancestors, so the returned node is the mesh node
// itself, carrying its own translation and the visibility of 0 set on pSolo.
TEST_F(TransformSpaces, TopLevelTransformInSpaceOneIsTheMeshNodeAlone)
{
    auto single = host::createTransform("pSolo");
    host::createMesh("pSoloShape", single, mesh_test::unitCube());
    host::setAttr("pSolo.translate", host::Double3{0, 0, 3});
    host::setAttr("pSolo.visibility", 0.0);
    setOption("transform_space", 1);
    const auto node = createMeshNode(dagPath("pSoloShape"));
    EXPECT_TRUE(node->getChildren().empty());
    EXPECT_TRUE(node->getMesh());
    EXPECT_FALSE(node->isVisible());
    expectVec3(node->getTransform()->getTranslation(), {0, 0, 3}, "translation");
}

TEST_F(TransformSpaces, PrefixPathsNameEveryAncestorThenTheNode)
{
    // Cutting the full path at each separator gives three prefixes, ordered from the root down to
    // the shape.
    const auto paths = getDagPathsOfPrefixes("|group1|pCube1|pCubeShape1");
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_STREQ(paths[0].fullPathName().asChar(), "|group1");
    EXPECT_STREQ(paths[1].fullPathName().asChar(), "|group1|pCube1");
    EXPECT_STREQ(paths[2].fullPathName().asChar(), "|group1|pCube1|pCubeShape1");
    // The ancestors of a path are the same paths, each one equal to the one named by its prefix.
    const auto ancestors = getAncestorDagPaths(dagPath("pCubeShape1"));
    ASSERT_EQ(ancestors.size(), 3u);
    for (size_t i = 0; i < ancestors.size(); ++i) {
        EXPECT_TRUE(ancestors[i] == paths[i]) << i;
        EXPECT_STREQ(ancestors[i].fullPathName().asChar(), paths[i].fullPathName().asChar());
    }
    // A default, empty path has no ancestors.
    EXPECT_TRUE(getAncestorDagPaths(MDagPath()).empty());
}

TEST_F(TransformSpaces, VisibilityIsOffForHiddenNodesAndIntermediateObjects)
{
    EXPECT_TRUE(isDagVisible(dagPath("pCube1")));
    host::setAttr("pCube1.visibility", 0.0);
    EXPECT_FALSE(isDagVisible(dagPath("pCube1")));
    // The shape's own visibility is left on; the intermediate-object flag alone makes it count as
    // not visible.
    host::setAttr("pCubeShape1.intermediateObject", 1.0);
    EXPECT_FALSE(isDagVisible(dagPath("pCubeShape1")));
}

TEST_F(MeshReader, JointRotationIsRotateOrientationTimesRotationTimesJointOrientation)
{
    auto joint = host::createJoint("joint1");
    auto transform = host::createTransform("xform1");
    (void)joint;
    (void)transform;
    // 90 degrees about x (rotate orientation), about y (rotation), about z (joint orientation).
    const double quarter = M_PI / 2;
    host::setAttr("joint1.rotateAxis", host::Double3{quarter, 0, 0});
    host::setAttr("joint1.rotate", host::Double3{0, quarter, 0});
    host::setAttr("joint1.jointOrient", host::Double3{0, 0, quarter});
    host::setAttr("xform1.rotateAxis", host::Double3{quarter, 0, 0});
    host::setAttr("xform1.rotate", host::Double3{0, quarter, 0});

    // A fresh node is filled by setNodeTransformFromDag, so its rotation comes only from the
    // joint's attributes.
    auto jointNode = std::make_shared<ovo::Node>();
    setNodeTransformFromDag(dagPath("joint1"), jointNode);
    auto transformNode = std::make_shared<ovo::Node>();
    setNodeTransformFromDag(dagPath("xform1"), transformNode);

    const glm::quat ro = glm::angleAxis(static_cast<float>(quarter), glm::vec3(1, 0, 0));
    const glm::quat r = glm::angleAxis(static_cast<float>(quarter), glm::vec3(0, 1, 0));
    const glm::quat jo = glm::angleAxis(static_cast<float>(quarter), glm::vec3(0, 0, 1));
    // The host's quaternion product a * b applies a first, so in glm's column convention it is b * a.
    const glm::quat expectedJoint = jo * r * ro;
    // The plain transform has no joint orientation, so only the rotate axis and then the rotation
    // apply.
    const glm::quat expectedTransform = r * ro;
    const glm::quat gotJoint = jointNode->getTransform()->getRotation();
    const glm::quat gotTransform = transformNode->getTransform()->getRotation();
    // q and -q give the same rotation, so |dot| = 1 between unit quaternions is the equality test.
    EXPECT_NEAR(std::fabs(glm::dot(gotJoint, expectedJoint)), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(glm::dot(gotTransform, expectedTransform)), 1.0f, 1e-5f);
}

// A triangle skinned to one joint that has since moved by 5 along x: the shape shows the deformed
// positions, the cluster's input the undeformed ones.
class SkinnedMesh : public MeshReader {
protected:
    void SetUp() override
    {
        MeshReader::SetUp();
        const host::MeshGeometry g = mesh_test::triangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        auto joint = host::createJoint("joint1");
        auto shape = host::createMesh("triShape", host::createTransform("tri"), g);
        // Every vertex has weight 1.0 on the one joint; moving the joint afterwards by 5 along x
        // moves the deformed vertices to x = 5, while the skin input keeps x = 0.
        host::createSkinCluster("skinCluster1", shape, {joint}, {{1.0}, {1.0}, {1.0}});
        host::setAttr("joint1.translate", host::Double3{5, 0, 0});
        // Space 1 keeps positions in object space, so the first x shows only the deformation.
        setOption("transform_space", 1);
    }
    // A new node is built on each call, so options set earlier in the test apply to the read.
    float firstX() { return createMeshNode(dagPath("triShape"))->getMesh()->positions.at(0).x; }
};

TEST_F(SkinnedMesh, AnimationOutputReadsTheUndeformedInputShape)
{
    EXPECT_FALSE(getSkinInputGeometry(dagPath("triShape")).isNull());
    setOption("output_onefile", 1);
    setOption("output_animations", 1);
    // One file with animations reads the skin input, so the first x is 0.
    EXPECT_FLOAT_EQ(firstX(), 0.0f);
}

// Files of the per-mesh mode carry no skin, so with animation output too they show the shape as
// it is deformed now.
TEST_F(SkinnedMesh, PerMeshModeReadsTheDeformedShapeWithAnimationOutput)
{
    setOption("output_onefile", 0);
    setOption("output_animations", 1);
    // The per-mesh mode reads the deformed shape, so the first x is 5.
    EXPECT_FLOAT_EQ(firstX(), 5.0f);
}

TEST_F(SkinnedMesh, WithoutAnimationOutputTheDeformedShapeIsRead)
{
    // output_animations is never set in this test, so the deformed shape is read and the first x
    // is 5.
    setOption("vrm_export", 1);
    EXPECT_FLOAT_EQ(firstX(), 5.0f);
}

// The bind shape replaces the read positions only when it has as many points (and normals) as the
// shape: the index lists were read from the shape and must keep pointing inside the lists.
TEST_F(SkinnedMesh, BindShapeOfAnotherPointCountLeavesTheReadValues)
{
    const struct Row {
        const char* name;
        std::vector<host::Double3> points;
        float firstX;
    } rows[] = {
        {"sameCount", {{7, 0, 0}, {8, 0, 0}, {7, 1, 0}}, 7.0f},
        {"morePoints", {{7, 0, 0}, {8, 0, 0}, {7, 1, 0}, {8, 1, 0}}, 5.0f},
        {"fewerPoints", {{7, 0, 0}, {8, 0, 0}}, 5.0f},
    };
    for (const Row& row : rows) {
        host::MeshGeometry g;
        g.points = row.points;
        // Fewer than three points make no face, only points.
        if (row.points.size() >= 3) {  // a face over all points; fewer make a mesh without faces
            for (int i = 0; i < static_cast<int>(row.points.size()); ++i) g.faceConnects.push_back(i);
            g.faceCounts = {static_cast<int>(row.points.size())};
        }
        host::createMesh(std::string(row.name) + "Shape", host::createTransform(row.name), g);

        const auto mesh = createMesh(dagPath("triShape"), MSpace::kObject);
        const auto read = readMeshPointsAndNormals(mesh, dagPath(std::string(row.name) + "Shape").node());
        // The same pointer comes back, so the positions are replaced in place.
        EXPECT_EQ(read, mesh);
        ASSERT_EQ(read->positions.size(), 3u) << row.name;
        EXPECT_FLOAT_EQ(read->positions[0].x, row.firstX) << row.name;
        // The index lists come from triShape's three points, so every index must stay below 3
        // whichever bind shape is tried.
        for (int index : read->positionIndices) EXPECT_LT(index, 3) << row.name;
    }
}

TEST_F(MeshReader, SkinClusterBehindABlendShapeIsNotLookedFor)
{
    const host::MeshGeometry g = mesh_test::triangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    auto joint = host::createJoint("joint1");
    auto shape = host::createMesh("triShape", host::createTransform("tri"), g);
    host::createSkinCluster("skinCluster1", shape, {joint}, {{1.0}, {1.0}, {1.0}});
    auto target = host::createMesh("targetShape", host::createTransform("target"), g);
    host::createBlendShape("blendShape1", shape, {host::BlendTarget{{target}, {}, 0.0}});
    // With a blend shape on the shape too, a null object comes back instead of the skin input.
    EXPECT_TRUE(getSkinInputGeometry(dagPath("triShape")).isNull());
}

// A disc of 300 corners: the corner count does not fit one byte, so the face is stored as a fan of
// pieces from its first corner, and triangulation gives exactly the fan of the whole face.
TEST_F(MeshReader, FaceOfMoreThan255CornersIsStoredAsPiecesThatTriangulateToTheWholeFan)
{
    const int n = 300;
    host::createMesh("discShape", host::createTransform("disc"), mesh_test::disc(n));

    const auto mesh = createMesh(dagPath("discShape"), MSpace::kObject);
    ASSERT_EQ(mesh->faceVertexCounts.size(), static_cast<size_t>(countFacePieces(n)));
    // The first piece holds corners 0 to 254. The second repeats corner 0 and then holds 254 to
    // 299: 1 + 46 = 47.
    EXPECT_EQ(mesh->faceVertexCounts, (std::vector<uint8_t>{255, 47}));
    EXPECT_EQ(mesh->faceMaterialIds.size(), mesh->faceVertexCounts.size());
    EXPECT_EQ(mesh->positionIndices.size(), mesh->normalIndices.size());
    EXPECT_EQ(mesh->positionIndices.size(), mesh->texcoordIndices.size());
    // 302 stored corners: 300 plus the repeated corners 0 and 254.
    EXPECT_EQ(mesh->positionIndices.size(), 255u + 47u);

    ASSERT_TRUE(ovo::triangulate(mesh));
    // 253 triangles from the first piece plus 45 from the second give 298 = n - 2.
    ASSERT_EQ(mesh->faceVertexCounts.size(), static_cast<size_t>(n - 2));
    for (int t = 0; t < n - 2; ++t) {
        // Triangle t is (0, t + 1, t + 2), the same as fanning the whole face from its first
        // corner.
        EXPECT_EQ(mesh->positionIndices[3 * t], 0) << t;
        EXPECT_EQ(mesh->positionIndices[3 * t + 1], t + 1) << t;
        EXPECT_EQ(mesh->positionIndices[3 * t + 2], t + 2) << t;
    }
}

TEST(FacePieces, CountsAndSpreadPerFaceValues)
{
    struct Row {
        int corners;
        int pieces;
    };
    // The first piece holds 255 corners, and each later piece adds up to 253 new ones, since it
    // reuses corner 0 and the previous piece's last corner. So 508 = 255 + 253 still fits in 2
    // pieces, and 509 needs 3.
    for (const Row& row : {Row{3, 1}, Row{255, 1}, Row{256, 2}, Row{508, 2}, Row{509, 3}}) EXPECT_EQ(countFacePieces(row.corners), row.pieces) << row.corners;
    // Each face's value is repeated once per piece: the 300-corner face takes two pieces, so 7
    // appears twice, and the faces of 4 and 3 corners keep one entry each.
    EXPECT_EQ(spreadOverFacePieces({5, 7, -1}, {4, 300, 3}), (std::vector<int>{5, 7, 7, -1}));
}

}  // namespace
