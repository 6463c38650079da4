// Plugs: lookup by name, compound children, array elements, connections, typed reads and writes;
// function-set kinds and failures.

#include "db_test_scenes.h"

#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnIkJoint.h>
#include <maya/MFnLambertShader.h>
#include <maya/MFnMatrixData.h>
#include <maya/MFnMesh.h>
#include <maya/MFnPhongEShader.h>
#include <maya/MFnTransform.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>

#include <gtest/gtest.h>

namespace {

class ApiPlug : public host_test::SceneTest {};

TEST_F(ApiPlug, FindsCompoundChildrenAndReadsThemAsFloats)
{
    host::createNode("lambert", "lambert2");
    host::setAttr("lambert2.color", host::Double3{0.5, 0.25, 1.0});
    MFnDependencyNode fn(MObject(host::node("lambert2")));
    MStatus status;
    MPlug color = fn.findPlug("color", true, &status);
    ASSERT_TRUE(status);
    EXPECT_TRUE(color.isCompound());
    ASSERT_EQ(color.numChildren(), 3u);
    float g = 0;
    // child(1) is the second colour channel, stored as 0.25.
    EXPECT_TRUE(color.child(1).getValue(g));
    EXPECT_FLOAT_EQ(g, 0.25f);
    // A compound's child can also be found directly by its own name.
    EXPECT_FLOAT_EQ(fn.findPlug("colorB", true).asFloat(), 1.0f);
    EXPECT_STREQ(color.child(0).name().asChar(), "lambert2.colorR");
    EXPECT_FALSE(color.getValue(g)) << "a compound has no single value";
}

TEST_F(ApiPlug, MissingAttributeGivesANullPlugWhoseReadsFail)
{
    host::createNode("lambert", "lambert2");
    MFnDependencyNode fn(MObject(host::node("lambert2")));
    MStatus status;
    MPlug missing = fn.findPlug("metalness", true, &status);
    // An unknown attribute sets kInvalidParameter and gives a null plug.
    EXPECT_EQ(status, MStatus::kInvalidParameter);
    EXPECT_TRUE(missing.isNull());
    MStatus readStatus;
    // A read through the null plug returns zero, false or an empty string, and its status reports
    // failure.
    EXPECT_EQ(missing.asFloat(&readStatus), 0.0f);
    EXPECT_FALSE(readStatus);
    EXPECT_EQ(missing.asInt(), 0);
    EXPECT_FALSE(missing.asBool());
    EXPECT_EQ(missing.asString().length(), 0u);
    MPlugArray sources;
    EXPECT_FALSE(missing.connectedTo(sources, true, false));
    EXPECT_FALSE(fn.hasAttribute("metalness"));
    EXPECT_TRUE(fn.hasAttribute("transparency"));
}

// Integer reads truncate toward zero and hold the number to the type's range.
TEST_F(ApiPlug, NumbersReadAsIntegersTruncateAndStayInRange)
{
    struct Row {
        double stored;
        int asInt;
        short asShort;
        bool asBool;
    };
    // Reads truncate toward zero, so 2.9 becomes 2 and -2.9 becomes -2. 40000 fits an int but a
    // short clamps it to 32767. 1e12 clamps to the int limits, and any nonzero value, 0.25
    // included, reads as true.
    const Row rows[] = {
        {2.9, 2, 2, true},
        {-2.9, -2, -2, true},
        {0.0, 0, 0, false},
        {0.25, 0, 0, true},
        {40000.0, 40000, 32767, true},
        {-40000.0, -40000, -32768, true},
        {1e12, 2147483647, 32767, true},
        {-1e12, -2147483647 - 1, -32768, true},
    };
    host::createNode("lambert", "lambert2");
    MFnDependencyNode fn(MObject(host::node("lambert2")));
    for (const Row& row : rows) {
        host::setAttr("lambert2.colorR", row.stored);
        MPlug plug = fn.findPlug("colorR", true);
        int i = 7;
        short h = 7;
        // The starting values 7 and the opposite of the expected bool make sure each read really
        // wrote its output.
        bool b = !row.asBool;
        EXPECT_TRUE(plug.getValue(i));
        EXPECT_TRUE(plug.getValue(h));
        EXPECT_TRUE(plug.getValue(b));
        EXPECT_EQ(i, row.asInt) << row.stored;
        EXPECT_EQ(h, row.asShort) << row.stored;
        EXPECT_EQ(b, row.asBool) << row.stored;
        EXPECT_EQ(plug.asInt(), row.asInt) << row.stored;
        EXPECT_EQ(plug.asShort(), row.asShort) << row.stored;
    }
    int kept = 7;
    EXPECT_FALSE(fn.findPlug("color", true).getValue(kept)) << "a compound has no single value";
    EXPECT_EQ(kept, 7) << "a failed read leaves the value as it was";
}

TEST_F(ApiPlug, ConnectedToGivesSourcesAndDestinations)
{
    host::createNode("file", "file1");
    host::createNode("lambert", "lambert2");
    host::createNode("shadingEngine", "lambert2SG");
    host::connect("file1.outColor", "lambert2.color");
    host::connect("lambert2.outColor", "lambert2SG.surfaceShader");
    MFnDependencyNode lambert(MObject(host::node("lambert2")));
    MPlugArray plugs;
    // The arguments true, false ask for the plugs feeding this one. false, true asks for the plugs
    // it feeds.
    ASSERT_TRUE(lambert.findPlug("color", true).connectedTo(plugs, true, false));
    ASSERT_EQ(plugs.length(), 1u);
    EXPECT_EQ(plugs[0].node().apiType(), MFn::kFileTexture);
    EXPECT_STREQ(plugs[0].name().asChar(), "file1.outColor");
    EXPECT_FALSE(lambert.findPlug("color", true).connectedTo(plugs, false, true)) << "color feeds nothing";
    ASSERT_TRUE(lambert.findPlug("outColor", true).connectedTo(plugs, false, true));
    EXPECT_EQ(MFnDependencyNode(plugs[0].node()).name(), "lambert2SG");
    MFnDependencyNode sg(MObject(host::node("lambert2SG")));
    // Before this call plugs held the shading group's plug. The failed call leaves the array
    // empty.
    EXPECT_FALSE(sg.findPlug("aiSurfaceShader", true).connectedTo(plugs, true, false));
    EXPECT_EQ(plugs.length(), 0u);
}

TEST_F(ApiPlug, ArraysByLogicalIndex)
{
    host::createNode("blendShape", "bs");
    host::setAttr("bs.weight[0]", 0.1);
    host::setAttr("bs.weight[2]", 0.3);
    // Three elements exist, at logical indices 0, 2 and 7.
    host::setAttr("bs.weight[7]", 0.7);
    MFnDependencyNode fn(MObject(host::node("bs")));
    MPlug weight = fn.findPlug("weight", true);
    EXPECT_TRUE(weight.isArray());
    MStatus status;
    EXPECT_EQ(weight.evaluateNumElements(&status), 3u);
    EXPECT_TRUE(status);
    EXPECT_FLOAT_EQ(weight.elementByLogicalIndex(7).asFloat(), 0.7f);
    EXPECT_FLOAT_EQ(weight.elementByLogicalIndex(5).asFloat(), 0.0f) << "a missing element reads its default";
    // Physical index 1 is the second stored element, logical 2, which holds 0.3.
    EXPECT_FLOAT_EQ(weight.elementByPhysicalIndex(1).asFloat(), 0.3f);
    EXPECT_EQ(weight.elementByLogicalIndex(7).logicalIndex(), 7u);
    EXPECT_STREQ(weight.elementByLogicalIndex(7).name().asChar(), "bs.weight[7]");
    // This check passes only when a plain attribute reports zero elements and a failing status.
    EXPECT_FALSE(fn.findPlug("envelope", true).evaluateNumElements(&status) != 0 || status)
        << "a plain attribute has no elements";
    float f;
    EXPECT_FALSE(weight.getValue(f)) << "the array itself has no value";
}

TEST_F(ApiPlug, NestedElementAndChildReachTheInputGeometry)
{
    auto shape = host::createMesh("mShape", host::createTransform("m"), host_test::quadAndTriangle());
    auto j = host::createJoint("j");
    host::createSkinCluster("skinCluster1", shape, {j}, {{1}, {1}, {1}, {1}, {1}});
    MFnDependencyNode fn(MObject(host::node("skinCluster1")));
    MPlug input = fn.findPlug("input", true);
    // input[0] picks the first geometry entry, and its first child is inputGeometry.
    MPlug geometry = input.elementByLogicalIndex(0).child(0);
    EXPECT_STREQ(geometry.name().asChar(), "skinCluster1.input[0].inputGeometry");
    MObject data;
    ASSERT_TRUE(geometry.getValue(data));
    EXPECT_TRUE(data.hasFn(MFn::kMesh));
    // The value supports the mesh function set, yet its type is mesh data, not a mesh node.
    EXPECT_EQ(data.apiType(), MFn::kMeshData);
    EXPECT_EQ(MFnMesh(data).numVertices(), 5);
}

TEST_F(ApiPlug, WritesFailOnConnectedPlugsAndComputedOnes)
{
    host::createTransform("t");
    host::createAnimCurve("t_tx", "t.translateX", {{0.0, 1.0}});
    MFnDependencyNode fn(MObject(host::node("t")));
    // translateX is driven by an animation curve, so setValue fails. The undriven translateY
    // accepts its value.
    EXPECT_FALSE(fn.findPlug("translateX", true).setValue(5.0));
    EXPECT_TRUE(fn.findPlug("translateY", true).setValue(5.0));
    EXPECT_DOUBLE_EQ(host::getAttrNumber("t.translateY"), 5.0);
    // worldMatrix elements are computed, so writing one fails.
    EXPECT_FALSE(fn.findPlug("worldMatrix", true).elementByLogicalIndex(0).setValue(1.0));
    MPlug visibility = fn.findPlug("visibility", true);
    EXPECT_TRUE(visibility.setValue(false));
    bool visible = true;
    EXPECT_TRUE(visibility.getValue(visible));
    EXPECT_FALSE(visible);
}

TEST_F(ApiPlug, MatrixPlugsGiveMatrixData)
{
    auto j = host::createJoint("j");
    host::setAttr("j.translate", host::Double3{1, 2, 3});
    MFnDependencyNode fn{MObject(j)};
    // The root joint's world matrix carries its translation (1, 2, 3) in row 3.
    MObject data = fn.findPlug("worldMatrix", true).elementByLogicalIndex(0).asMObject();
    MStatus status;
    MFnMatrixData matrixData(data, &status);
    ASSERT_TRUE(status);
    double m[4][4];
    matrixData.matrix().get(m);
    EXPECT_DOUBLE_EQ(m[3][0], 1);
    EXPECT_DOUBLE_EQ(m[3][1], 2);
    EXPECT_DOUBLE_EQ(m[3][2], 3);
}

TEST_F(ApiPlug, FunctionSetsAttachOnlyToTheirKinds)
{
    auto t = host::createTransform("t");
    auto j = host::createJoint("j");
    auto phongE = host::createNode("phongE", "phongE1");
    auto lambert = host::createNode("lambert", "lambert1");
    struct Row {
        host::NodePtr node;
        MFn::Type kind;
        bool has;
    };
    // A joint also counts as a transform, and phongE as a lambert kind. A lambert is not a DAG
    // node, and kInvalid matches nothing.
    const Row rows[] = {
        {t, MFn::kTransform, true},   {t, MFn::kJoint, false},       {j, MFn::kTransform, true},
        {j, MFn::kJoint, true},       {phongE, MFn::kLambert, true}, {phongE, MFn::kPhongExplorer, true},
        {lambert, MFn::kPhongExplorer, false}, {lambert, MFn::kDagNode, false}, {t, MFn::kDagNode, true},
        {t, MFn::kInvalid, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MObject(r.node).hasFn(r.kind), r.has) << r.node->name() << " kind " << r.kind;

    MStatus status;
    MFnIkJoint notJoint(MObject(t), &status);
    // A joint function set on a plain transform gives kInvalidParameter. Its getOrientation then
    // fails.
    EXPECT_EQ(status, MStatus::kInvalidParameter);
    MQuaternion q;
    EXPECT_FALSE(notJoint.getOrientation(q));
    MFnIkJoint joint(MObject(j), &status);
    EXPECT_TRUE(status);
    EXPECT_TRUE(joint.getOrientation(q));
    MFnMesh notMesh(MObject(t), &status);
    EXPECT_FALSE(status);
    // A mesh function set that failed to attach reports zero vertices.
    EXPECT_EQ(notMesh.numVertices(), 0);
    MFnPhongEShader(MObject(phongE), &status);
    EXPECT_TRUE(status);
    MFnLambertShader(MObject(phongE), &status);
    EXPECT_TRUE(status) << "a PhongE shader is a Lambert-type shader";
    EXPECT_EQ(MFnDependencyNode(MObject(phongE)).typeName(), "phongE");
    MFnDagNode(MObject(lambert), &status);
    EXPECT_FALSE(status);
}

TEST_F(ApiPlug, HashCodesAreStablePositiveAndDistinct)
{
    auto a = host::createNode("shadingEngine", "aSG");
    auto b = host::createNode("shadingEngine", "bSG");
    // The same node always gives the same code and a different node a different one. Each code is
    // positive as an int, and the null object gives 0.
    const unsigned ha = MObjectHandle(MObject(a)).objectHashCode();
    EXPECT_EQ(ha, MObjectHandle(MObject(a)).objectHashCode());
    EXPECT_NE(ha, MObjectHandle(MObject(b)).objectHashCode());
    EXPECT_GT(static_cast<int>(ha), 0);
    EXPECT_EQ(MObjectHandle(MObject::kNullObj).objectHashCode(), 0u);
}

} // namespace
