// Deformer function sets as the readers use them: skin influences, weights, bind matrices and input
// geometry; blend-shape bases, targets, weights and the envelope switch.

#include "db_test_scenes.h"

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnBlendShapeDeformer.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMatrixData.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MIntArray.h>
#include <maya/MItGeometry.h>
#include <maya/MObjectArray.h>
#include <maya/MPlugArray.h>
#include <maya/MPointArray.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ApiDeformer : public host_test::SceneTest {
protected:
    // A failed lookup is ignored, so an unknown name gives a default path.
    static MDagPath pathOf(const char* name)
    {
        MDagPath p;
        MDagPath::getAPathTo(MObject(host::node(name)), p);
        return p;
    }
    // The node feeding a shape's "inMesh", as the readers find their deformer.
    static MObject inMeshSource(const char* shape)
    {
        MPlugArray sources;
        MFnDependencyNode(MObject(host::node(shape))).findPlug("inMesh", true).connectedTo(sources, true, false);
        // With the arguments true, false, connectedTo lists the plugs feeding inMesh. The first
        // source's node is returned, or a null object when nothing feeds it.
        return sources.length() ? sources[0].node() : MObject();
    }
};

TEST_F(ApiDeformer, SkinClusterInfluencesWeightsAndBindMatrices)
{
    auto root = host::createJoint("root");
    auto spine = host::createJoint("spine", root);
    host::setAttr("spine.translateY", 3.0);
    auto shape = host::createMesh("bodyShape", host::createTransform("body"), host_test::quadAndTriangle());
    // The influences are listed spine, root, and each weight row follows that order per vertex.
    // Vertex 1, for example, gets 0.25 on spine and 0.75 on root.
    host::createSkinCluster("skinCluster1", shape, {spine, root}, {{1, 0}, {0.25, 0.75}, {0, 1}, {0, 1}, {0.5, 0.5}});

    const MObject cluster = inMeshSource("bodyShape");
    EXPECT_EQ(MFnDependencyNode(cluster).typeName(), "skinCluster");
    MStatus status;
    MFnSkinCluster fn(cluster, &status);
    ASSERT_TRUE(status);
    MDagPathArray influences;
    // The influences come back in the order the cluster was given, not in hierarchy order, so
    // spine is index 0 and root index 1.
    ASSERT_EQ(fn.influenceObjects(influences), 2u);
    EXPECT_STREQ(influences[0].fullPathName().asChar(), "|root|spine");
    EXPECT_STREQ(influences[1].fullPathName().asChar(), "|root");
    EXPECT_EQ(fn.indexForInfluenceObject(influences[1]), 1u);

    ASSERT_EQ(fn.numOutputConnections(), 1u);
    MDagPath output;
    ASSERT_TRUE(fn.getPathAtIndex(fn.indexForOutputConnection(0), output));
    EXPECT_STREQ(output.fullPathName().asChar(), "|body|bodyShape");

    std::vector<double> second;
    for (MItGeometry it(output); !it.isDone(); it.next()) {
        MDoubleArray weights;
        unsigned int count = 0;
        // Each vertex is read as its own component. count reports the influences, two here, and
        // only vertex 1's pair is kept.
        ASSERT_TRUE(fn.getWeights(output, it.currentItem(), weights, count));
        ASSERT_EQ(count, 2u);
        if (it.index() == 1)
            second = {weights[0], weights[1]};
    }
    EXPECT_EQ(second, (std::vector<double>{0.25, 0.75}));

    // Bind pre-matrix of the spine: the inverse of its world matrix at bind time (translation -3 in y).
    MPlug bind = fn.findPlug("bindPreMatrix", true).elementByLogicalIndex(fn.indexForInfluenceObject(influences[0]));
    MObject data;
    ASSERT_TRUE(bind.getValue(data));
    double m[4][4];
    MFnMatrixData(data).matrix().get(m);
    // The matrix stores translation in row 3, so m[3][1] is y. The spine's world y of 3 (root at
    // origin) inverts to -3.
    EXPECT_DOUBLE_EQ(m[3][1], -3.0);

    MDagPath other = pathOf("bodyShapeOrig");
    MDoubleArray weights;
    unsigned int count = 0;
    // bodyShapeOrig is the shape the cluster reads, not one it writes. Asking for its weights
    // therefore fails.
    EXPECT_FALSE(fn.getWeights(other, MObject::kNullObj, weights, count)) << "the cluster does not deform the Orig shape";
}

TEST_F(ApiDeformer, SkinInputGeometryIsTheUndeformedShape)
{
    auto j = host::createJoint("j");
    auto shape = host::createMesh("bodyShape", host::createTransform("body"), host_test::quadAndTriangle());
    host::createSkinCluster("skinCluster1", shape, {j}, {{1}, {1}, {1}, {1}, {1}});
    // j moves only after binding, so the skinned shape should follow it by 10 in x.
    host::setAttr("j.translateX", 10.0);

    MFnSkinCluster fn(inMeshSource("bodyShape"));
    const unsigned index = fn.indexForOutputShape(MObject(shape));
    // input[index] is chosen by the output shape's index. Its first child holds the geometry the
    // cluster reads.
    MObject input = fn.findPlug("input", true).elementByLogicalIndex(index).child(0).asMObject();
    ASSERT_TRUE(input.hasFn(MFn::kMesh));
    MPointArray original, deformed;
    MFnMesh(input).getPoints(original, MSpace::kObject);
    MFnMesh(pathOf("bodyShape")).getPoints(deformed, MSpace::kObject);
    EXPECT_DOUBLE_EQ(original[1].x, 1.0);
    // Vertex 1 starts at x = 1, and with full weight on j it moves to 1 + 10 = 11.
    EXPECT_DOUBLE_EQ(deformed[1].x, 11.0);
}

TEST_F(ApiDeformer, BlendShapeBaseTargetsAndEnvelope)
{
    auto base = host::createMesh("headShape", host::createTransform("head"), host_test::quadAndTriangle());
    auto smile = host::createMesh("smileShape", host::createTransform("smile"), host_test::liftedQuadAndTriangle(4));
    auto half = host::createMesh("halfShape", host::createTransform("half"), host_test::liftedQuadAndTriangle(1));
    auto frown = host::createMesh("frownShape", host::createTransform("frown"), host_test::liftedQuadAndTriangle(-4));
    // As the assertions below show, target 0 is smile at weight 0.8. Target 1 holds two meshes,
    // with frown last, and has weight 0.
    host::createBlendShape("blendShape1", base, {{{smile}, {}, 0.8}, {{half, frown}, {0.5, 1.0}, 0.0}});
    host::setAttr("blendShape1.envelope", 0.5);

    const MObject deformer = inMeshSource("headShape");
    EXPECT_EQ(MFnDependencyNode(deformer).typeName(), "blendShape");
    MStatus status;
    MFnBlendShapeDeformer fn(deformer, &status);
    ASSERT_TRUE(status);
    MObjectArray bases;
    ASSERT_TRUE(fn.getBaseObjects(bases));
    ASSERT_EQ(bases.length(), 1u);
    EXPECT_EQ(bases[0], MObject(base));
    MIntArray indices;
    ASSERT_TRUE(fn.weightIndexList(indices));
    ASSERT_EQ(indices.length(), 2u);
    EXPECT_FLOAT_EQ(fn.weight(0), 0.8f);

    MObjectArray targets;
    ASSERT_TRUE(fn.getTargets(bases[0], 1, targets));
    ASSERT_EQ(targets.length(), 2u) << "an in-between and the full target";
    MDagPath targetPath;
    MDagPath::getAPathTo(targets[1], targetPath);
    // Popping from the target shape leaves its transform, whose partial name is frown.
    targetPath.pop();
    EXPECT_STREQ(targetPath.partialPathName().asChar(), "frown");

    // Switching the envelope off shows the base without the blend shapes; switching back restores it.
    const float envelope = fn.envelope();
    EXPECT_FLOAT_EQ(envelope, 0.5f);
    MPointArray before, off;
    MFnMesh(bases[0]).getPoints(before, MSpace::kObject);
    // The expected z is envelope 0.5 × weight 0.8 × smile's lift of 4 = 1.6. Target 1 adds nothing
    // at weight 0.
    EXPECT_NEAR(before[0].z, 0.5 * 0.8 * 4, 1e-6);
    ASSERT_TRUE(fn.setEnvelope(0.0f));
    MFnMesh(bases[0]).getPoints(off, MSpace::kObject);
    EXPECT_DOUBLE_EQ(off[0].z, 0.0);
    // The saved envelope is written back so the base shows the blend shapes again.
    ASSERT_TRUE(fn.setEnvelope(envelope));
    EXPECT_FLOAT_EQ(fn.envelope(), 0.5f);
}

TEST_F(ApiDeformer, AShapeFedByAnotherNodeHasNoDeformer)
{
    auto shape = host::createMesh("mShape", host::createTransform("m"), host_test::quadAndTriangle());
    auto source = host::createMesh("srcShape", host::createTransform("src"), host_test::liftedQuadAndTriangle(3));
    (void)source;
    // mShape's inMesh is fed directly by another mesh's outMesh, with no deformer between.
    host::connect("srcShape.outMesh", "mShape.inMesh");
    const MObject node = inMeshSource("mShape");
    EXPECT_EQ(MFnDependencyNode(node).typeName(), "mesh");
    MStatus status;
    MFnSkinCluster(node, &status);
    // Neither deformer function set attaches to a mesh node, so a reader finds no deformer here.
    EXPECT_FALSE(status);
    MFnBlendShapeDeformer(node, &status);
    EXPECT_FALSE(status);
    MPointArray points;
    MFnMesh(MObject(shape)).getPoints(points);
    EXPECT_DOUBLE_EQ(points[0].z, 3.0) << "the shape shows what feeds it";
}

} // namespace
