// Animated plugs and curves, and the rotation arithmetic the animation and joint readers use.

#include "db_test_scenes.h"

#include <maya/MAnimUtil.h>
#include <maya/MDagPath.h>
#include <maya/MEulerRotation.h>
#include <maya/MFnAnimCurve.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnIkJoint.h>
#include <maya/MFnTransform.h>
#include <maya/MObjectArray.h>
#include <maya/MPlugArray.h>
#include <maya/MQuaternion.h>
#include <maya/MTime.h>
#include <maya/MTransformationMatrix.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The fixture adds nothing to host_test::SceneTest, so each test creates every node it reads.
class ApiAnimation : public host_test::SceneTest {};

// The four components are compared to 1e-9 after b's sign is flipped whenever the four-dimensional
// dot product of a and b is negative. For example, a = (0, 0, 0, 1) and b = (0, 0, 0, -1) pass,
// because the dot product of -1 makes the sign -1. The what text is streamed into each failure
// message.
void expectQuaternion(const MQuaternion& a, const MQuaternion& b, const char* what)
{
    // q and -q are the same rotation.
    const double sign = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0 ? -1.0 : 1.0;
    EXPECT_NEAR(a.x, sign * b.x, 1e-9) << what;
    EXPECT_NEAR(a.y, sign * b.y, 1e-9) << what;
    EXPECT_NEAR(a.z, sign * b.z, 1e-9) << what;
    EXPECT_NEAR(a.w, sign * b.w, 1e-9) << what;
}

TEST_F(ApiAnimation, FindsAnimatedPlugsAndTheirCurves)
{
    host::createTransform("pCube1");
    // The key pairs work out as (seconds, value), as the time(1) check below shows. translateY
    // rises from 0 to 5 over the first second and falls back to 0 by two seconds.
    host::createAnimCurve("pCube1_translateY", "pCube1.translateY", {{0.0, 0.0}, {1.0, 5.0}, {2.0, 0.0}});
    host::createAnimCurve("pCube1_visibility", "pCube1.visibility", {{0.0, 1.0}});
    MDagPath path;
    MDagPath::getAPathTo(MObject(host::node("pCube1")), path);
    MPlugArray plugs;
    ASSERT_TRUE(MAnimUtil::findAnimatedPlugs(path, plugs, false));
    std::vector<std::string> names;
    for (unsigned i = 0; i < plugs.length(); ++i)
        names.push_back(plugs[i].name().asChar());
    // visibility comes first although translateY was animated first, so the plugs follow the
    // node's attribute order, not the order the curves were made.
    EXPECT_EQ(names, (std::vector<std::string>{"pCube1.visibility", "pCube1.translateY"}))
        << "attribute order";

    MObjectArray curves;
    // plugs[1] is translateY, given the order asserted above.
    ASSERT_TRUE(MAnimUtil::findAnimation(plugs[1], curves));
    ASSERT_EQ(curves.length(), 1u);
    ASSERT_TRUE(curves[0].hasFn(MFn::kAnimCurve));
    MFnAnimCurve curve(curves[0]);
    ASSERT_EQ(curve.numKeyframes(), 3u);
    EXPECT_DOUBLE_EQ(curve.time(1).asUnits(MTime::kSeconds), 1.0);
    // One second is 24 film frames, so the key at index 1 sits at frame 24.
    EXPECT_DOUBLE_EQ(curve.time(1).asUnits(MTime::kFilm), 24.0);
    // 0.5 s lies halfway between the keys 0 and 5, giving 2.5. Frame 36 is 1.5 s, halfway between
    // 5 and 0, which gives 2.5 again.
    EXPECT_DOUBLE_EQ(curve.evaluate(MTime(0.5, MTime::kSeconds)), 2.5);
    EXPECT_DOUBLE_EQ(curve.evaluate(MTime(36.0, MTime::kFilm)), 2.5);

    MFnDependencyNode fn(MObject(host::node("pCube1")));
    // translateX has no curve of its own. translate is asked next and succeeds only through its
    // animated child translateY.
    EXPECT_FALSE(MAnimUtil::findAnimation(fn.findPlug("translateX", true), curves));
    EXPECT_TRUE(MAnimUtil::findAnimation(fn.findPlug("translate", true), curves)) << "a compound reports its children";
}

TEST_F(ApiAnimation, BlendShapeWeightElementsCanBeAnimated)
{
    host::createNode("blendShape", "bs");
    host::setAttr("bs.weight[0]", 0.0);
    // Elements 0 and 2 get plain values and element 1 gets a curve, so the array holds three
    // elements. Only the middle one is animated.
    host::setAttr("bs.weight[2]", 0.0);
    host::createAnimCurve("bs_w1", "bs.weight[1]", {{0.0, 0.2}, {1.0, 0.6}});
    MFnDependencyNode fn(MObject(host::node("bs")));
    MPlug weight = fn.findPlug("weight", true);
    EXPECT_EQ(weight.evaluateNumElements(), 3u);
    MObjectArray curves;
    EXPECT_FALSE(MAnimUtil::findAnimation(weight.elementByLogicalIndex(0), curves));
    ASSERT_TRUE(MAnimUtil::findAnimation(weight.elementByLogicalIndex(1), curves));
    // 0.6 is the value of the second key, at one second.
    EXPECT_DOUBLE_EQ(MFnAnimCurve(curves[0]).evaluate(MTime(1.0, MTime::kSeconds)), 0.6);
}

TEST_F(ApiAnimation, EulerOrdersRoundTripThroughMatrices)
{
    const MEulerRotation::RotationOrder orders[] = {MEulerRotation::kXYZ, MEulerRotation::kYZX, MEulerRotation::kZXY,
                                                    MEulerRotation::kXZY, MEulerRotation::kYXZ, MEulerRotation::kZYX};
    for (auto order : orders) {
        // The angles are in radians and mix signs. Decomposing the matrix with the same order must
        // give back an equivalent rotation, and the quaternion path must give the same matrix as
        // the Euler path.
        const MEulerRotation e(0.3, -0.7, 1.1, order);
        const MEulerRotation back = MEulerRotation::decompose(e.asMatrix(), order);
        EXPECT_TRUE(back.isEquivalent(e, 1e-9)) << "order " << order << ": " << back.x << " " << back.y << " " << back.z;
        EXPECT_TRUE(e.asQuaternion().asMatrix().isEquivalent(e.asMatrix(), 1e-12)) << "order " << order;
    }
}

TEST_F(ApiAnimation, QuaternionProductAppliesTheLeftRotationFirst)
{
    const MQuaternion a = MEulerRotation(0.4, 0, 0).asQuaternion();
    const MQuaternion b = MEulerRotation(0, 0, 0.9).asQuaternion();
    // The quaternion product must match the matrix product in the same left-to-right order, a's
    // matrix times b's. The next check shows the order matters, since b * a differs.
    EXPECT_TRUE((a * b).asMatrix().isEquivalent(a.asMatrix() * b.asMatrix(), 1e-12));
    EXPECT_FALSE((a * b).isEquivalent(b * a, 1e-6));
    // The default Euler order builds the x turn of 0.4 and the z turn of 0.9 as the single product
    // a * b.
    expectQuaternion(MEulerRotation(0.4, 0, 0.9).asQuaternion(), a * b, "xyz is x then z");
}

TEST_F(ApiAnimation, TransformationMatrixRotationFollowsTheOrder)
{
    const double angles[3] = {0.5, 0.25, -1.0};
    MTransformationMatrix t;
    // setRotation takes three angles plus an order. The same angles read through MEulerRotation
    // with kZYX must give the same quaternion. The kInvalid order is refused.
    ASSERT_TRUE(t.setRotation(angles, MTransformationMatrix::kZYX));
    expectQuaternion(t.rotation(), MEulerRotation(0.5, 0.25, -1.0, MEulerRotation::kZYX).asQuaternion(), "zyx");
    EXPECT_FALSE(t.setRotation(angles, MTransformationMatrix::kInvalid));
}

TEST_F(ApiAnimation, JointRotationPartsComposeAsRotateOrientationRotationJointOrient)
{
    auto j = host::createJoint("j");
    host::setAttr("j.rotate", host::Double3{0.1, 0.2, 0.3});
    host::setAttr("j.rotateOrder", 4.0);  // yxz
    // rotateAxis feeds rotateOrientation, a turn of 0.5 about y. jointOrient gives a turn of 0.7
    // about z.
    host::setAttr("j.rotateAxis", host::Double3{0.0, 0.5, 0.0});
    host::setAttr("j.jointOrient", host::Double3{0.0, 0.0, 0.7});
    MDagPath path;
    MDagPath::getAPathTo(MObject(j), path);
    MFnTransform transform(path);
    MQuaternion r, jo;
    ASSERT_TRUE(transform.getRotation(r, MSpace::kTransform));
    // The stored value 4 reads back as kYXZ.
    EXPECT_EQ(transform.rotationOrder(), MTransformationMatrix::kYXZ);
    MStatus status;
    const MQuaternion ro = transform.rotateOrientation(MSpace::kTransform, &status);
    ASSERT_TRUE(status);
    ASSERT_TRUE(MFnIkJoint(path).getOrientation(jo));
    // The joint's own matrix (no scale, no translation) is ro x r x jo.
    const MMatrix local = MFnDagNode(path).transformationMatrix();
    // Quaternion products apply the left factor first, as an earlier test shows. A point is
    // therefore turned by the rotate axis first, then by the rotation, then by the joint orient.
    EXPECT_TRUE((ro * r * jo).asMatrix().isEquivalent(local, 1e-12));
    expectQuaternion(r, MEulerRotation(0.1, 0.2, 0.3, MEulerRotation::kYXZ).asQuaternion(), "rotation");
}

TEST_F(ApiAnimation, TranslationStaysInInternalUnits)
{
    host::createTransform("t");
    host::setAttr("t.translateX", 150.0);
    // The scene's linear unit changes only after the value is stored. getTranslation in kTransform
    // space must still report 150 and not a converted 1.5.
    host::currentScene().linearUnit = host::LinearUnit::Meters;
    MDagPath path;
    MDagPath::getAPathTo(MObject(host::node("t")), path);
    EXPECT_DOUBLE_EQ(MFnTransform(path).getTranslation(MSpace::kTransform).x, 150.0);
}

} // namespace
