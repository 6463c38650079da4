// Evaluation as the host does it: transform matrices, blend shapes, skin clusters, animation curves.

#include "db_test_scenes.h"

#include <host/scene.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using host_test::SceneTest;

class DbEvaluation : public SceneTest {};

void expectPoint(const host::Double3& actual, const host::Double3& expected, const char* what, double tol = 1e-9)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c], tol) << what << " component " << c;
}

TEST_F(DbEvaluation, WorldMatrixComposesParentsAndJointOrient)
{
    auto root = host::createTransform("root");
    host::setAttr("root.translate", host::Double3{10, 0, 0});
    host::setAttr("root.scale", host::Double3{2, 2, 2});
    auto joint = host::createJoint("j", root);
    host::setAttr("j.translate", host::Double3{0, 1, 0});
    host::setAttr("j.jointOrient", host::Double3{0, 0, M_PI / 2});
    // The local x axis of j, after the joint orient (90 degrees about z), points along world y.
    const host::Matrix w = host::currentScene().worldMatrix(*joint);
    expectPoint(host::transformPoint({0, 0, 0}, w), {10, 2, 0}, "origin");
    expectPoint(host::transformPoint({1, 0, 0}, w), {10, 4, 0}, "x axis");
}

TEST_F(DbEvaluation, RotateOrderDecidesWhichAxisTurnsFirst)
{
    auto t = host::createTransform("t");
    host::setAttr("t.rotate", host::Double3{M_PI / 2, 0, M_PI / 2});
    struct Row {
        int order;
        host::Double3 xAxisGoesTo;
    };
    // xyz: x about x stays x, then about z goes to y. zxy: x about z goes to y, then about x goes to z.
    const Row rows[] = {{0, {0, 1, 0}}, {2, {0, 0, 1}}};
    for (const Row& r : rows) {
        host::setAttr("t.rotateOrder", static_cast<double>(r.order));
        expectPoint(host::transformPoint({1, 0, 0}, host::currentScene().worldMatrix(*t)), r.xAxisGoesTo, "x axis");
    }
}

struct BlendScene {
    host::NodePtr shape, target, halfTarget, blend;
};

BlendScene makeBlendScene(double weight, const std::vector<double>& inBetweens = {})
{
    BlendScene s;
    s.shape = host::createMesh("baseShape", host::createTransform("base"), host_test::quadAndTriangle());
    s.target = host::createMesh("smileShape", host::createTransform("smile"), host_test::liftedQuadAndTriangle(10));
    host::BlendTarget t;
    if (!inBetweens.empty()) {
        s.halfTarget = host::createMesh("halfShape", host::createTransform("half"), host_test::liftedQuadAndTriangle(2));
        t.shapes = {s.halfTarget, s.target};
        t.weights = inBetweens;
    } else {
        t.shapes = {s.target};
    }
    t.weight = weight;
    s.blend = host::createBlendShape("blendShape1", s.shape, {t});
    return s;
}

TEST_F(DbEvaluation, BlendShapeOutputFollowsWeightAndEnvelope)
{
    const BlendScene s = makeBlendScene(0.8);
    struct Row {
        double envelope;
        double z;
    };
    const Row rows[] = {{1.0, 8.0}, {0.5, 4.0}, {0.0, 0.0}};
    for (const Row& r : rows) {
        host::setAttr("blendShape1.envelope", r.envelope);
        const auto g = host::currentScene().meshOutput(s.shape);
        ASSERT_EQ(g->points.size(), 5u);
        for (const auto& p : g->points)
            EXPECT_NEAR(p[2], r.z, 1e-12) << "envelope " << r.envelope;
    }
}

TEST_F(DbEvaluation, BlendShapeWithEnvelopeZeroGivesTheInputItself)
{
    const BlendScene s = makeBlendScene(1.0);
    host::setAttr("blendShape1.envelope", 0.0);
    const auto input = host::currentScene().meshOutput(host::node("baseShapeOrig"));
    EXPECT_EQ(host::currentScene().meshOutput(s.shape), input) << "unchanged, normals included";
}

TEST_F(DbEvaluation, InBetweenTargetsInterpolatePiecewise)
{
    // In-between at 0.5 lifts by 2, the full target at 1.0 by 10.
    makeBlendScene(0.0, {0.5, 1.0});
    const host::NodePtr shape = host::node("baseShape");
    struct Row {
        double weight;
        double z;
    };
    const Row rows[] = {{0.25, 1.0}, {0.5, 2.0}, {0.75, 6.0}, {1.0, 10.0}};
    for (const Row& r : rows) {
        host::setAttr("blendShape1.weight[0]", r.weight);
        EXPECT_NEAR(host::currentScene().meshOutput(shape)->points[0][2], r.z, 1e-12) << "weight " << r.weight;
    }
}

TEST_F(DbEvaluation, BlendTargetsMustMatchTheBaseVertexCount)
{
    auto base = host::createMesh("baseShape", host::createTransform("base"), host_test::quadAndTriangle());
    host::MeshGeometry tri;
    tri.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    tri.faceCounts = {3};
    tri.faceConnects = {0, 1, 2};
    auto other = host::createMesh("triShape", host::createTransform("tri"), tri);
    EXPECT_THROW(host::createBlendShape("bs", base, {{{other}, {}, 1.0}}), host::SceneError);
    EXPECT_EQ(host::currentScene().findNode("bs"), nullptr) << "nothing half made";
}

struct SkinScene {
    host::NodePtr shape, hip, knee, cluster;
};

SkinScene makeSkinScene()
{
    SkinScene s;
    s.hip = host::createJoint("hip");
    s.knee = host::createJoint("knee", s.hip);
    host::setAttr("knee.translate", host::Double3{1, 0, 0});
    host::setAttr("hip.rotate", host::Double3{0.3, 0.2, 0.1});
    host::setAttr("knee.rotate", host::Double3{0.1, -0.4, 0.7});
    s.shape = host::createMesh("legShape", host::createTransform("leg"), host_test::quadAndTriangle());
    s.cluster = host::createSkinCluster("skinCluster1", s.shape, {s.hip, s.knee},
                                        {{1, 0}, {0.5, 0.5}, {0, 1}, {1, 0}, {0, 0}});
    return s;
}

TEST_F(DbEvaluation, SkinAtTheBindPoseGivesItsInputExactly)
{
    const SkinScene s = makeSkinScene();
    const auto input = host::currentScene().meshOutput(host::node("legShapeOrig"));
    EXPECT_EQ(host::currentScene().meshOutput(s.shape), input);
}

TEST_F(DbEvaluation, SkinFollowsItsJointsByWeight)
{
    const SkinScene s = makeSkinScene();
    // Move the knee by +5 in y (relative to its bind position): vertices follow by their knee weight.
    host::setAttr("knee.translateY", 5.0);
    const auto g = host::currentScene().meshOutput(s.shape);
    const auto in = host_test::quadAndTriangle();
    const double kneeWeight[5] = {0, 0.5, 1, 0, 0};
    // The knee's world translation moves along the hip's rotated y axis.
    const host::Matrix hipWorld = host::currentScene().worldMatrix(*s.hip);
    const host::Double3 shift{hipWorld[4] * 5, hipWorld[5] * 5, hipWorld[6] * 5};
    for (int v = 0; v < 5; ++v) {
        const host::Double3 expected{in.points[v][0] + kneeWeight[v] * shift[0],
                                     in.points[v][1] + kneeWeight[v] * shift[1],
                                     in.points[v][2] + kneeWeight[v] * shift[2]};
        expectPoint(g->points[v], expected, "skinned vertex", 1e-9);
    }
}

// A mesh whose transform was moved and turned before it was bound: the cluster moves the points
// where they stood in the scene at the bind (the cluster's geomMatrix) and gives them back in the
// shape's own space, so that the shape's transform places them once. The scene-space result is
// what a reader of the exported skin computes: each joint's move from its bind pose applied to
// the point's bind-time scene position, summed by weight.
TEST_F(DbEvaluation, SkinOfAMovedMeshPlacesItsPointsOnceInSceneSpace)
{
    auto hip = host::createJoint("hip");
    host::setAttr("hip.translate", host::Double3{0, 5, 0});
    auto knee = host::createJoint("knee", hip);
    host::setAttr("knee.translate", host::Double3{1, 0, 0});
    auto leg = host::createTransform("leg");
    host::setAttr("leg.translate", host::Double3{0.5, 0, 2});
    host::setAttr("leg.rotate", host::Double3{0, 0.5, 0});
    auto shape = host::createMesh("legShape", leg, host_test::quadAndTriangle());
    const double kneeWeight[5] = {0, 0.5, 1, 0.25, 0};
    std::vector<std::vector<double>> weights;
    for (double w : kneeWeight) weights.push_back({1 - w, w});
    host::createSkinCluster("skinCluster1", shape, {hip, knee}, weights);

    host::Scene& scene = host::currentScene();
    const host::Matrix legAtBind = scene.worldMatrix(*leg);
    const host::Matrix hipBindInverse = host::inverse(scene.worldMatrix(*hip));
    const host::Matrix kneeBindInverse = host::inverse(scene.worldMatrix(*knee));
    EXPECT_EQ(scene.meshOutput(shape), scene.meshOutput(host::node("legShapeOrig"))) << "at the bind pose";

    host::setAttr("hip.rotateZ", 0.4);
    host::setAttr("knee.rotate", host::Double3{0, 0.3, 0.9});
    const auto g = scene.meshOutput(shape);
    const auto in = host_test::quadAndTriangle();
    const host::Matrix hipMove = host::multiply(hipBindInverse, scene.worldMatrix(*hip));
    const host::Matrix kneeMove = host::multiply(kneeBindInverse, scene.worldMatrix(*knee));
    for (int v = 0; v < 5; ++v) {
        const host::Double3 atBind = host::transformPoint(in.points[v], legAtBind);
        const host::Double3 byHip = host::transformPoint(atBind, hipMove);
        const host::Double3 byKnee = host::transformPoint(atBind, kneeMove);
        host::Double3 expected;
        for (int c = 0; c < 3; ++c) expected[c] = (1 - kneeWeight[v]) * byHip[c] + kneeWeight[v] * byKnee[c];
        expectPoint(host::transformPoint(g->points[v], scene.worldMatrix(*leg)), expected, "skinned vertex in the scene", 1e-9);
    }
}

// Weight rows count scaled to add up to 1, as the host's normalised skin counts them: a row of
// [2, 2] moves its point as [0.5, 0.5] does, and a tiny move of a joint moves every point a tiny
// way, whatever its row adds up to. A row of zeros follows the influence nearest the top of the
// joint tree (the shortest full path), as exported files bind such a vertex.
TEST_F(DbEvaluation, SkinWeightRowsCountScaledToOneAndRowsOfZerosFollowTheRootInfluence)
{
    struct Row {
        const char* what;
        std::vector<double> weights;   // on hip, knee
        std::vector<double> behavesAs;
    };
    const Row rows[] = {
        {"a row adding up to 4", {2, 2}, {0.5, 0.5}},
        {"a row adding up to 0.4", {0.1, 0.3}, {0.25, 0.75}},
        {"a row adding up to 1", {0.3, 0.7}, {0.3, 0.7}},
        {"a row of zeros", {0, 0}, {1, 0}},
        {"one weight only", {0, 3}, {0, 1}},
    };
    for (const Row& r : rows) {
        host::resetScene();
        auto hip = host::createJoint("hip");
        host::setAttr("hip.translate", host::Double3{0, 5, 0});
        auto knee = host::createJoint("knee", hip);
        host::setAttr("knee.translate", host::Double3{2, 0, 0});
        auto shape = host::createMesh("legShape", host::createTransform("leg"), host_test::quadAndTriangle());
        host::Scene& scene = host::currentScene();
        const std::vector<std::vector<double>> given(5, r.weights), expected(5, r.behavesAs);
        host::createSkinCluster("skin", shape, {hip, knee}, given);
        host::createSkinCluster("expectedSkin", host::createMesh("refShape", host::createTransform("ref"), host_test::quadAndTriangle()),
                                {hip, knee}, expected);
        const auto in = host_test::quadAndTriangle();

        // Continuous from the bind pose: a 0.003 turn moves no point further than 0.003 times its
        // distance from the joints' pivots (well below 0.1 here).
        host::setAttr("knee.rotateZ", 0.003);
        host::setAttr("hip.translateX", 0.003);
        const auto nudged = scene.meshOutput(shape);
        for (int v = 0; v < 5; ++v)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(nudged->points[v][c], in.points[v][c], 0.1) << r.what << ", vertex " << v << " after a tiny move";

        host::setAttr("knee.rotateZ", 0.9);
        host::setAttr("hip.translateX", 3.0);
        const auto g = scene.meshOutput(shape);
        const auto ref = scene.meshOutput(host::node("refShape"));
        for (int v = 0; v < 5; ++v) expectPoint(g->points[v], ref->points[v], r.what, 1e-9);
    }
}

TEST_F(DbEvaluation, SkinRejectsWeightTablesOfTheWrongShape)
{
    auto j = host::createJoint("j");
    auto shape = host::createMesh("mShape", host::createTransform("m"), host_test::quadAndTriangle());
    EXPECT_THROW(host::createSkinCluster("sc", shape, {j}, {{1}, {1}}), host::SceneError);
    EXPECT_THROW(host::createSkinCluster("sc", shape, {j}, {{1}, {1}, {1}, {1}, {1, 0}}), host::SceneError);
    EXPECT_THROW(host::createSkinCluster("sc", shape, {}, {}), host::SceneError);
}

TEST_F(DbEvaluation, CurvesEvaluateLinearSteppedAndFlatSpans)
{
    const std::vector<host::CurveKey> keys = {
        {0.0, 0.0, host::TangentType::Linear},
        {1.0, 10.0, host::TangentType::Step},
        {2.0, 20.0, host::TangentType::Flat},
        {3.0, 40.0, host::TangentType::Linear},
    };
    struct Row {
        double time;
        double value;
    };
    const Row rows[] = {{-1.0, 0.0}, {0.0, 0.0}, {0.5, 5.0}, {1.0, 10.0}, {1.99, 10.0},
                        {2.0, 20.0}, {2.5, 30.0}, {3.0, 40.0}, {9.0, 40.0}};
    for (const Row& r : rows)
        EXPECT_NEAR(host::Scene::evaluateCurve(keys, r.time), r.value, 1e-12) << "t = " << r.time;
    EXPECT_DOUBLE_EQ(host::Scene::evaluateCurve({}, 1.0), 0.0);
}

TEST_F(DbEvaluation, CurveDrivesItsPlugAtTheCurrentTime)
{
    host::createTransform("t");
    auto curve = host::createAnimCurve("t_translateY", "t.translateY", {{0.0, 0.0}, {2.0, 8.0}});
    EXPECT_EQ(curve->type(), "animCurveTL");
    host::currentScene().currentTime = 0.5;
    EXPECT_DOUBLE_EQ(host::getAttrNumber("t.translateY"), 2.0);
    EXPECT_EQ(host::createAnimCurve("t_rotateX", "t.rotateX", {{0.0, 0.0}})->type(), "animCurveTA");
    EXPECT_EQ(host::createAnimCurve("t_visibility", "t.visibility", {{0.0, 1.0}})->type(), "animCurveTU");
    EXPECT_THROW(host::createAnimCurve("dup", "t.scaleX", {{1.0, 0.0}, {1.0, 2.0}}), host::SceneError);
}

} // namespace
