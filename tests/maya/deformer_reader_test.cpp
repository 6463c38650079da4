// The skin-cluster and blend-shape readers over small host scenes.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/glm.hpp>

#include <host/scene.h>
#include <maya/MDagPath.h>
#include <maya/MTypes.h>

#include "maya/deformer_reader.h"
#include "maya/mesh_reader.h"
#include "mesh_test_scene.h"
#include "model/mesh.h"
#include "vertex_weight_maps.h"

namespace {

using mesh_test::dagPath;

// A quad of four vertices in the z = 0 plane, 2 units wide.
host::MeshGeometry quad()
{
    host::MeshGeometry g;
    g.points = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    g.faceCounts = {4};
    g.faceConnects = {0, 1, 2, 3};
    return g;
}

host::MeshGeometry quadMovedBy(const host::Double3& offset)
{
    host::MeshGeometry g = quad();
    for (auto& p : g.points)
        for (int i = 0; i < 3; ++i) p[i] += offset[i];
    return g;
}

// A target shape under a transform of its own name, hidden as targets usually are.
host::NodePtr targetShape(const std::string& name, const host::MeshGeometry& geometry)
{
    auto transform = host::createTransform(name);
    auto shape = host::createMesh(name + "Shape", transform, geometry);
    host::setAttr(name + "Shape.intermediateObject", 1.0);
    return shape;
}

std::shared_ptr<ovo::Mesh> readBase(const std::string& shape)
{
    return createMesh(dagPath(shape), MSpace::kObject);
}

void expectNear(const glm::vec3& actual, const glm::vec3& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

glm::vec3 toVec3(const host::Double3& p, float scale = 1.0f)
{
    return glm::vec3(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])) * scale;
}

class DeformerReader : public mesh_test::HostSceneTest {};

// ---- Blend shapes ----

TEST_F(DeformerReader, BlendShapeBaseIsReadWithTheEnvelopeOffWhichIsThenRestored)
{
    // The target weight 0.8 times the envelope 0.5 gives an effective weight of 0.4, so vertex 0
    // of the shape as read sits at z = 0.4 scene units. Metres as the linear unit scale that by
    // 0.01, which gives the 0.004 checked below.
    auto base = host::createMesh("faceShape", host::createTransform("face"), quad());
    auto smile = targetShape("smile", quadMovedBy({0, 0, 1}));
    // The group is added with the target weight 0.8 and no in-between indices.
    host::createBlendShape("blendShape1", base, {host::BlendTarget{{smile}, {}, 0.8}});
    host::setAttr("blendShape1.envelope", 0.5);
    host::currentScene().linearUnit = host::LinearUnit::Meters;

    auto mesh = readBase("faceShape");
    ASSERT_NEAR(mesh->positions[0].z, 0.4f * 0.01f, 1e-6f) << "the shape as read shows the blend shape";
    // createMorphTargets replaces the base positions with those read with the envelope at zero.
    // After that call, the envelope must be back at its earlier value.
    mesh = createMorphTargets(mesh, dagPath("faceShape"));

    const auto original = quad().points;
    // With the deformer off, the base matches the plain quad, converted to metres.
    for (size_t i = 0; i < original.size(); ++i) expectNear(mesh->positions[i], toVec3(original[i], 0.01f), "base");
    EXPECT_DOUBLE_EQ(host::getAttrNumber("blendShape1.envelope"), 0.5);

    ASSERT_TRUE(mesh->morphTargets);
    ASSERT_EQ(mesh->morphTargets->targets.size(), 1u);
    // The reported weight is the target weight scaled by the envelope, 0.8 × 0.5 = 0.4, not the
    // raw 0.8.
    EXPECT_FLOAT_EQ(mesh->morphTargets->weights[0], 0.4f);
    EXPECT_EQ(mesh->morphTargets->names[0], "smile");
    const auto moved = quadMovedBy({0, 0, 1}).points;
    const auto& target = *mesh->morphTargets->targets[0];
    ASSERT_EQ(target.positions.size(), moved.size());
    // Target positions are absolute, not deltas. For example, vertex 0 at (0, 0, 1) scene units
    // becomes (0, 0, 0.01) metres.
    for (size_t i = 0; i < moved.size(); ++i)
        expectNear(target.positions[i], toVec3(moved[i], 0.01f), "absolute target position in metres");
    // Each target carries a normal for every normal of the base.
    EXPECT_EQ(target.normals.size(), mesh->normals.size());
}

TEST_F(DeformerReader, InBetweenShapesAreTargetsOfTheirOwnWithTheWeightOfTheirIndex)
{
    auto base = host::createMesh("faceShape", host::createTransform("face"), quad());
    auto blink = targetShape("blink", quadMovedBy({0, -1, 0}));
    auto half = targetShape("mouthHalf", quadMovedBy({0, 0, 0.5}));
    auto full = targetShape("mouthFull", quadMovedBy({0, 0, 2}));
    auto same = targetShape("same", quad());
    // The middle group holds two shapes at in-between indices 0.5 and 1.0. Each becomes a target
    // of its own, and both take the group's weight 0.3, so three groups give four targets in index
    // order.
    host::createBlendShape("blendShape1", base,
                           {host::BlendTarget{{blink}, {}, 0.25}, host::BlendTarget{{half, full}, {0.5, 1.0}, 0.3},
                            host::BlendTarget{{same}, {}, 1.0}});

    auto mesh = createMorphTargets(readBase("faceShape"), dagPath("faceShape"));
    ASSERT_TRUE(mesh->morphTargets);
    const auto& morphs = *mesh->morphTargets;
    EXPECT_EQ(morphs.names, (std::vector<std::string>{"blink", "mouthHalf", "mouthFull", "same"}));
    EXPECT_EQ(morphs.weights, (std::vector<float>{0.25f, 0.3f, 0.3f, 1.0f}));
    ASSERT_EQ(morphs.targets.size(), 4u);
    // Vertex 2 is (2, 2, 0) moved by 0.5 in z. No linear unit is set here, so no 0.01 scale
    // appears.
    expectNear(morphs.targets[1]->positions[2], glm::vec3(2, 2, 0.5f), "in-between");
    expectNear(morphs.targets[2]->positions[2], glm::vec3(2, 2, 2), "full target");
    // A target equal to the base holds the base's positions, not differences.
    for (size_t i = 0; i < mesh->positions.size(); ++i)
        expectNear(morphs.targets[3]->positions[i], mesh->positions[i], "target equal to the base");
}

TEST_F(DeformerReader, TargetNameIsThePartialPathOfItsTransform)
{
    // Two transforms both named "smile" sit under different groups, so the bare name alone would
    // be ambiguous.
    auto base = host::createMesh("faceShape", host::createTransform("face"), quad());
    auto groupA = host::createTransform("groupA");
    auto groupB = host::createTransform("groupB");
    auto smileA = host::createMesh("smileShape", host::createTransform("smile", groupA), quadMovedBy({0, 0, 1}));
    host::createMesh("smileShape", host::createTransform("smile", groupB), quad());
    // Only the shape under groupA is a target, and its weight of 0.0 still yields a target entry.
    host::createBlendShape("blendShape1", base, {host::BlendTarget{{smileA}, {}, 0.0}});

    auto mesh = createMorphTargets(readBase("faceShape"), dagPath("faceShape"));
    ASSERT_TRUE(mesh->morphTargets);
    EXPECT_EQ(mesh->morphTargets->names, (std::vector<std::string>{"groupA|smile"}));
}

// Weight indices need not be dense: a target group can sit at any logical index, and a weight
// element can exist without any target shape. Targets come in index order and an index without
// shapes gives none.
TEST_F(DeformerReader, SparseWeightIndicesAndIndicesWithoutShapes)
{
    auto base = host::createMesh("faceShape", host::createTransform("face"), quad());
    auto smile = targetShape("smile", quadMovedBy({0, 0, 1}));
    auto frown = targetShape("frown", quadMovedBy({0, 0, -1}));
    host::createBlendShape("blendShape1", base, {host::BlendTarget{{smile}, {}, 0.25}});
    // The target is wired by hand to group 3, item 6000. Its weight is then set separately on the
    // next line, because createBlendShape is not used for it.
    host::connect("frownShape.worldMesh[0]",
                  "blendShape1.inputTarget[0].inputTargetGroup[3].inputTargetItem[6000].inputGeomTarget");
    host::setAttr("blendShape1.weight[3]", 0.5);
    // This weight element exists without any connected shape, so it must produce no name, weight
    // or target.
    host::setAttr("blendShape1.weight[5]", 0.75);  // no target shape at index 5

    auto mesh = createMorphTargets(readBase("faceShape"), dagPath("faceShape"));
    ASSERT_TRUE(mesh->morphTargets);
    // Targets follow logical index order, 0 then 3.
    EXPECT_EQ(mesh->morphTargets->names, (std::vector<std::string>{"smile", "frown"}));
    EXPECT_EQ(mesh->morphTargets->weights, (std::vector<float>{0.25f, 0.5f}));
    ASSERT_EQ(mesh->morphTargets->targets.size(), 2u);
    expectNear(mesh->morphTargets->targets[1]->positions[0], glm::vec3(0, 0, -1), "target at index 3");
    // Vertex 0 stays at z = 0. With the smile target at 0.25 left on, it would read z = 0.25.
    expectNear(mesh->positions[0], glm::vec3(0, 0, 0), "base with the blend shape off");
}

// A blend shape without live targets still gives the base shape and an empty target set, so the
// mesh is known to carry a blend shape.
TEST_F(DeformerReader, BlendShapeWithoutLiveTargetsAttachesAnEmptySet)
{
    struct Row {
        const char* name;
        bool weightElement;  // a weight element without a target shape
    };
    // Each row rebuilds the scene after a reset. A failed ASSERT inside the loop ends the whole
    // test, not just that row.
    for (const Row& row : {Row{"no weight element", false}, Row{"weight element without shape", true}}) {
        mesh_test::resetHostAndSettings();
        auto base = host::createMesh("faceShape", host::createTransform("face"), quad());
        // The empty list creates the deformer with no target groups.
        host::createBlendShape("blendShape1", base, {});
        if (row.weightElement) host::setAttr("blendShape1.weight[0]", 1.0);

        auto mesh = createMorphTargets(readBase("faceShape"), dagPath("faceShape"));
        ASSERT_TRUE(mesh->morphTargets) << row.name;
        EXPECT_TRUE(mesh->morphTargets->targets.empty()) << row.name;
        EXPECT_TRUE(mesh->morphTargets->weights.empty()) << row.name;
        EXPECT_TRUE(mesh->morphTargets->names.empty()) << row.name;
        // The base is still read in full: four positions equal to the quad, unscaled.
        ASSERT_EQ(mesh->positions.size(), 4u) << row.name;
        for (size_t i = 0; i < 4; ++i) expectNear(mesh->positions[i], toVec3(quad().points[i]), row.name);
    }
}

// ---- Which deformer is read ----

struct DeformerChainRow {
    const char* name;
    bool skinCluster;       // a skin cluster is made
    bool blendShape;        // a blend shape is made
    bool blendShapeFirst;   // the blend shape is made before the skin cluster, so the skin cluster feeds "inMesh"
    bool otherSource;       // "inMesh" is fed by another mesh's "outMesh" instead
    bool expectSkinWeight;
    bool expectMorphTargets;
};

class DeformerChain : public DeformerReader, public ::testing::WithParamInterface<DeformerChainRow> {};

TEST_P(DeformerChain, OnlyTheNodeFeedingInMeshDirectlyIsRead)
{
    // The deformer created last feeds the shape's "inMesh" directly, and only that one is expected
    // to be read.
    const DeformerChainRow& row = GetParam();
    auto joint = host::createJoint("joint1");
    auto shape = host::createMesh("bodyShape", host::createTransform("body"), quad());
    auto target = targetShape("target", quadMovedBy({0, 0, 1}));
    // Four vertices, each with a single weight of 1.0 on the one joint.
    const std::vector<std::vector<double>> weights(4, std::vector<double>{1.0});
    auto addSkin = [&] { host::createSkinCluster("skinCluster1", shape, {joint}, weights); };
    auto addBlend = [&] { host::createBlendShape("blendShape1", shape, {host::BlendTarget{{target}, {}, 1.0}}); };
    if (row.blendShapeFirst) {
        if (row.blendShape) addBlend();
        if (row.skinCluster) addSkin();
    } else {
        if (row.skinCluster) addSkin();
        if (row.blendShape) addBlend();
    }
    // Connecting another mesh's "outMesh" replaces any deformer on "inMesh", so neither skin
    // weights nor morph targets are expected.
    if (row.otherSource) {
        host::createMesh("otherShape", host::createTransform("other"), quadMovedBy({5, 0, 0}));
        host::connect("otherShape.outMesh", "bodyShape.inMesh");
    }

    auto mesh = readBase("bodyShape");
    // The positions are kept so that the test can show they are untouched whenever no blend shape
    // is read.
    const std::vector<glm::vec3> before = mesh->positions;
    // The skin reader runs first, then the blend-shape reader, on the same mesh.
    mesh = createSkinWeight(mesh, dagPath("bodyShape"));
    mesh = createMorphTargets(mesh, dagPath("bodyShape"));
    EXPECT_EQ(static_cast<bool>(mesh->skinWeight), row.expectSkinWeight);
    EXPECT_EQ(static_cast<bool>(mesh->morphTargets), row.expectMorphTargets);
    // Only a read blend shape may rewrite the base positions.
    if (!row.expectMorphTargets) {
        EXPECT_EQ(mesh->positions, before);
    }
}

// For example, in SkinClusterAfterBlendShape the blend shape is made first and the skin cluster
// last. The cluster therefore feeds "inMesh", giving skin weight but no morph targets.
INSTANTIATE_TEST_SUITE_P(
    Rows, DeformerChain,
    ::testing::Values(DeformerChainRow{"SkinClusterOnly", true, false, false, false, true, false},
                      DeformerChainRow{"BlendShapeOnly", false, true, false, false, false, true},
                      DeformerChainRow{"SkinClusterAfterBlendShape", true, true, true, false, true, false},
                      DeformerChainRow{"BlendShapeAfterSkinCluster", true, true, false, false, false, true},
                      DeformerChainRow{"OtherNodeType", false, false, false, true, false, false},
                      DeformerChainRow{"Undeformed", false, false, false, false, false, false}),
    [](const ::testing::TestParamInfo<DeformerChainRow>& info) { return std::string(info.param.name); });

// ---- Skin clusters ----

TEST_F(DeformerReader, JointNamesComeByLengthThenNameAndEveryInfluenceHasAWeightEntry)
{
    // The joint chain sits at world heights of 10 (root), 15 (spine) and 20 (chest), which the
    // heights array below mirrors.
    auto root = host::createJoint("root");
    auto spine = host::createJoint("spine", root);
    auto chest = host::createJoint("chest", spine);
    host::setAttr("root.translate", host::Double3{0, 10, 0});
    host::setAttr("spine.translate", host::Double3{0, 5, 0});
    host::setAttr("chest.translate", host::Double3{0, 5, 0});
    auto shape = host::createMesh("bodyShape", host::createTransform("body"), quad());
    // Influence order chest, root, spine; vertex 0 has no weight on root.
    host::createSkinCluster("skinCluster1", shape, {chest, root, spine},
                            {{0.5, 0.0, 0.5}, {0, 1, 0}, {0.25, 0.25, 0.5}, {1, 0, 0}});
    // Metres make the bind translations below scale by 0.01.
    host::currentScene().linearUnit = host::LinearUnit::Meters;

    auto mesh = createSkinWeight(readBase("bodyShape"), dagPath("bodyShape"));
    ASSERT_TRUE(mesh->skinWeight);
    const ovo::SkinWeight& skin = *mesh->skinWeight;
    EXPECT_EQ(skin.name, "skinCluster1");
    // The names are full paths sorted by length: "|root" has 5 characters, "|root|spine" 11, and
    // "|root|spine|chest" 17. This is the reverse of the influence order given.
    EXPECT_EQ(skin.jointNames, (std::vector<std::string>{"|root", "|root|spine", "|root|spine|chest"}));
    ASSERT_EQ(skin.vertexWeights.size(), 4u);
    const std::map<std::string, float> first{{"|root", 0.0f}, {"|root|spine", 0.5f}, {"|root|spine|chest", 0.5f}};
    // The zero weight on root still appears as an entry, so every joint has a weight for vertex 0.
    EXPECT_EQ(tarnwick_test::weightMap(skin.vertexWeights, 0), first);
    EXPECT_FLOAT_EQ(tarnwick_test::weightMap(skin.vertexWeights, 2).at("|root|spine|chest"), 0.25f);
    EXPECT_FLOAT_EQ(tarnwick_test::weightMap(skin.vertexWeights, 3).at("|root|spine|chest"), 1.0f);

    // Bind pre-matrices: the inverse world matrices at bind time, translation in column 3 and,
    // like the positions and the joints' translations, in the interface unit (here metres).
    ASSERT_EQ(skin.bindMatrices.size(), 3u);
    const double heights[3] = {10, 15, 20};
    for (size_t j = 0; j < 3; ++j) {
        const glm::mat4& m = skin.bindMatrices[j];
        // glm stores the translation in column m[3]. For root, -10 / 100 gives y = -0.1 metres.
        EXPECT_EQ(m[3], glm::vec4(0, static_cast<float>(-heights[j] / 100.0), 0, 1)) << skin.jointNames[j];
        EXPECT_EQ(glm::mat3(m), glm::mat3(1.0f)) << skin.jointNames[j];
    }
}

TEST_F(DeformerReader, BindMatrixRowsBecomeColumns)
{
    auto joint = host::createJoint("joint1");
    host::setAttr("joint1.translate", host::Double3{1, 2, 3});
    // The rotation gives the matrix a non-symmetric upper 3×3 block, so a transposed result would
    // fail the comparison.
    host::setAttr("joint1.rotateZ", 1.5707963267948966);
    auto shape = host::createMesh("bodyShape", host::createTransform("body"), quad());
    host::createSkinCluster("skinCluster1", shape, {joint}, std::vector<std::vector<double>>(4, {1.0}));
    // The host matrix is read as 16 values in row-major order, indexed row * 4 + column.
    const host::Matrix host = host::inverse(host::currentScene().worldMatrix(*joint));

    auto mesh = createSkinWeight(readBase("bodyShape"), dagPath("bodyShape"));
    ASSERT_TRUE(mesh->skinWeight);
    const glm::mat4& m = mesh->skinWeight->bindMatrices.at(0);
    // m[row][column] in glm picks column "row" first. Matching it against host row "row" therefore
    // checks that each host row became a glm column.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(m[row][column], host[static_cast<size_t>(row * 4 + column)], 1e-6) << row << "," << column;
    // The matrix takes the joint's world position to the origin, as a column-vector matrix.
    const glm::vec4 origin = m * glm::vec4(1, 2, 3, 1);
    EXPECT_NEAR(glm::length(glm::vec3(origin)), 0.0f, 1e-5f);
}

TEST_F(DeformerReader, EqualLengthJointNamesKeepNameOrderBeyondThirtyTwoInfluences)
{
    // Two influences are compared with 40, a count above 32.
    for (const int count : {2, 40}) {
        mesh_test::resetHostAndSettings();
        std::vector<host::NodePtr> joints;
        std::vector<std::string> expected;
        // Joints are created in reverse order, so the output order must come from sorting. Zero
        // padding makes every name the same length, for example "j07" and "j39", leaving name
        // order to decide.
        for (int i = count - 1; i >= 0; --i) {
            const std::string name = std::string("j") + (i < 10 ? "0" : "") + std::to_string(i);
            joints.push_back(host::createJoint(name));
        }
        for (int i = 0; i < count; ++i) expected.push_back(std::string("|j") + (i < 10 ? "0" : "") + std::to_string(i));
        auto shape = host::createMesh("bodyShape", host::createTransform("body"), quad());
        // Each vertex splits its weight evenly, 1 / count per joint.
        std::vector<double> row(static_cast<size_t>(count), 1.0 / count);
        host::createSkinCluster("skinCluster1", shape, joints, std::vector<std::vector<double>>(4, row));

        auto mesh = createSkinWeight(readBase("bodyShape"), dagPath("bodyShape"));
        ASSERT_TRUE(mesh->skinWeight);
        EXPECT_EQ(mesh->skinWeight->jointNames, expected) << count << " influences";
        EXPECT_EQ(mesh->skinWeight->bindMatrices.size(), expected.size());
    }
}

// The geometry iterator walks the shape itself; should the mesh hold fewer positions than the
// shape has vertices, the vertices beyond them are passed over instead of written past the end.
TEST_F(DeformerReader, VerticesBeyondTheMeshPositionsArePassedOver)
{
    auto joint = host::createJoint("joint1");
    auto shape = host::createMesh("bodyShape", host::createTransform("body"), quad());
    host::createSkinCluster("skinCluster1", shape, {joint}, {{0.1}, {0.2}, {0.3}, {0.4}});

    auto mesh = readBase("bodyShape");
    // The mesh now holds two positions while the shape still has four vertices.
    mesh->positions.resize(2);
    mesh = createSkinWeight(mesh, dagPath("bodyShape"));
    ASSERT_TRUE(mesh->skinWeight);
    // Only vertices 0 and 1 get weight entries; the weights 0.3 and 0.4 of vertices 2 and 3 are
    // dropped.
    ASSERT_EQ(mesh->skinWeight->vertexWeights.size(), 2u);
    EXPECT_FLOAT_EQ(tarnwick_test::weightMap(mesh->skinWeight->vertexWeights, 0).at("|joint1"), 0.1f);
    EXPECT_FLOAT_EQ(tarnwick_test::weightMap(mesh->skinWeight->vertexWeights, 1).at("|joint1"), 0.2f);
    EXPECT_EQ(mesh->skinWeight->jointNames, std::vector<std::string>{"|joint1"});
}

TEST_F(DeformerReader, ClusterWithoutOutputConnectionGivesNamedEmptySkinWeight)
{
    auto joint = host::createJoint("joint1");
    auto shape = host::createMesh("bodyShape", host::createTransform("body"), quad());
    host::createSkinCluster("skinCluster1", shape, {joint}, std::vector<std::vector<double>>(4, {1.0}));
    // The cluster still feeds "inMesh", but from its input, so no output of it feeds a shape.
    host::connect("skinCluster1.input[0].inputGeometry", "bodyShape.inMesh");

    auto mesh = createSkinWeight(readBase("bodyShape"), dagPath("bodyShape"));
    ASSERT_TRUE(mesh->skinWeight);
    EXPECT_EQ(mesh->skinWeight->name, "skinCluster1");
    // The name is still reported, but no joints or bind matrices are read.
    EXPECT_TRUE(mesh->skinWeight->jointNames.empty());
    EXPECT_TRUE(mesh->skinWeight->bindMatrices.empty());
    // One empty weight entry remains for each of the four mesh positions.
    ASSERT_EQ(mesh->skinWeight->vertexWeights.size(), 4u);
    for (std::size_t v = 0; v < 4; ++v) EXPECT_TRUE(mesh->skinWeight->vertexWeights[v].empty());
}

}  // namespace
