// Keyed scenes exported to .glb and played back as a glTF reader plays them (linear keys straight,
// rotations along the shorter arc, stepped keys held), at the keys and between them, compared with
// the host's own evaluation of the scene at the same times: curves with eased and held keys,
// rotations keyed on several axes at once, and meshes written in world space below keyed nodes.
// Every file goes through the Khronos validator.
#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <host/scene.h>

#include "export_fixture.h"
#include "gltf_read_back.h"
#include "gltf_validator.h"

namespace {

using namespace tarnwick_test;

constexpr double kPi = 3.14159265358979323846;
constexpr int kGlb = 1;

// The node's local matrix at a time as a reader plays it: its own translation, rotation and scale,
// each replaced by the channel that drives it.
glm::mat4 playedLocal(const GlbReadBack& glb, size_t node, float t)
{
    const picojson::value& n = glb.list("nodes").at(node);
    if (n.contains("matrix")) return glb.local(node);
    auto vec = [&](const char* key, std::vector<float> otherwise) {
        if (!n.contains(key)) return otherwise;
        std::vector<float> v;
        for (const auto& c : n.get(key).get<picojson::array>()) v.push_back(static_cast<float>(c.get<double>()));
        return v;
    };
    std::map<std::string, std::vector<float>> parts{{"translation", vec("translation", {0, 0, 0})},
                                                    {"rotation", vec("rotation", {0, 0, 0, 1})},
                                                    {"scale", vec("scale", {1, 1, 1})}};
    for (const auto& animation : glb.list("animations"))
        for (const auto& channel : glb.list(animation, "channels")) {
            const picojson::value& target = channel.get("target");
            if (GlbReadBack::index(target, "node") != node) continue;
            const std::string path = target.get("path").get<std::string>();
            if (!parts.count(path)) continue;
            const picojson::value& sampler = glb.list(animation, "samplers").at(GlbReadBack::index(channel, "sampler"));
            GlbReadBack::Track track;
            track.interpolation =
                sampler.contains("interpolation") ? sampler.get("interpolation").get<std::string>() : "LINEAR";
            for (const auto& k : glb.accessor(GlbReadBack::index(sampler, "input"))) track.times.push_back(k[0]);
            track.values = glb.accessor(GlbReadBack::index(sampler, "output"));
            parts[path] = track.at(t, path == "rotation");
        }
    const auto& tr = parts["translation"];
    const auto& r = parts["rotation"];
    const auto& s = parts["scale"];
    return glm::translate(glm::mat4(1.0f), glm::vec3(tr[0], tr[1], tr[2])) * glm::mat4_cast(glm::quat(r[3], r[0], r[1], r[2])) *
           glm::scale(glm::mat4(1.0f), glm::vec3(s[0], s[1], s[2]));
}

glm::mat4 playedWorld(const GlbReadBack& glb, size_t node, float t)
{
    const size_t count = glb.list("nodes").size();
    std::vector<long> parent(count, -1);
    for (size_t i = 0; i < count; ++i)
        for (const auto& c : glb.list(glb.list("nodes")[i], "children"))
            parent.at(static_cast<size_t>(c.get<double>())) = static_cast<long>(i);
    glm::mat4 m = playedLocal(glb, node, t);
    for (long p = parent[node]; p >= 0; p = parent[static_cast<size_t>(p)]) m = playedLocal(glb, static_cast<size_t>(p), t) * m;
    return m;
}

size_t nodeNamed(const GlbReadBack& glb, const std::string& name)
{
    for (size_t i = 0; i < glb.list("nodes").size(); ++i)
        if (glb.name(i) == name) return i;
    ADD_FAILURE() << "no node " << name;
    return 0;
}

glm::mat4 asGlm(const host::Matrix& m)
{
    glm::mat4 g;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) g[i][j] = static_cast<float>(m[static_cast<size_t>(i * 4 + j)]);
    return g;
}

glm::mat4 hostLocalAt(const std::string& node, double t)
{
    host::currentScene().currentTime = t;
    const glm::mat4 m = asGlm(host::currentScene().localMatrix(*host::node(node)));
    host::currentScene().currentTime = 0.0;
    return m;
}

glm::mat4 hostWorldAt(const std::string& node, double t)
{
    host::currentScene().currentTime = t;
    const glm::mat4 m = asGlm(host::currentScene().worldMatrix(*host::node(node)));
    host::currentScene().currentTime = 0.0;
    return m;
}

// How far a point at the given distance from the node's origin, in any direction, is apart under
// the two matrices: the largest column difference, the axes scaled by the reach.
float apart(const glm::mat4& a, const glm::mat4& b, float reach)
{
    float most = glm::length(glm::vec3(a[3] - b[3]));
    for (int c = 0; c < 3; ++c) most = std::max(most, reach * glm::length(glm::vec3(a[c] - b[c])));
    return most;
}

int countOf(const std::string& text, const std::string& piece)
{
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// ---- between keys ----

struct CurveOnPlug {
    const char* plug;  // below the node "arm"
    std::vector<host::CurveKey> keys;
};

struct BetweenKeysRow {
    const char* name;
    bool joint;
    int rotateOrder;
    host::Double3 rotateAxis;
    host::Double3 jointOrient;
    std::vector<CurveOnPlug> curves;
};

void PrintTo(const BetweenKeysRow& row, std::ostream* out) { *out << row.name; }

class BetweenKeys : public ExportTest, public ::testing::WithParamInterface<BetweenKeysRow> {};

constexpr float kArm = 10.0f;

// An arm (a joint or a transform) keyed as the row says, holding a hand one arm's length out. At
// every time the hand stands where the host has it, within a thousandth of the arm's length.
TEST_P(BetweenKeys, TheFilePlaysAsTheHostBetweenItsKeys)
{
    const BetweenKeysRow& row = GetParam();
    host::NodePtr arm = row.joint ? host::createJoint("arm") : host::createTransform("arm");
    host::setAttr("arm.rotateOrder", static_cast<double>(row.rotateOrder));
    host::setAttr("arm.rotateAxis", row.rotateAxis);
    if (row.joint) host::setAttr("arm.jointOrient", row.jointOrient);
    addCube("hand", arm);
    host::setAttr("hand.translate", host::Double3{kArm, 0, 0});
    int n = 0;
    double last = 0.0;
    for (const CurveOnPlug& curve : row.curves) {
        host::createAnimCurve("curve" + std::to_string(n++), std::string("arm.") + curve.plug, curve.keys);
        last = std::max(last, curve.keys.back().time);
    }

    ASSERT_EQ(exportScene(kGlb, "played.glb", "output_buffer=0;output_animations=1;"), MStatus::kSuccess) << errors;
    const ValidatorResult validation = validateWithKhronos((out / "played.glb").string());
    EXPECT_TRUE(validation.ok()) << validation.output;
    GlbReadBack glb;
    ASSERT_TRUE(glb.load(out / "played.glb"));
    const size_t node = nodeNamed(glb, "arm");
    float worst = 0.0f;
    double worstAt = 0.0;
    for (int i = 0; i <= 240; ++i) {
        const double t = last * i / 240.0;
        const float off = apart(playedLocal(glb, node, static_cast<float>(t)), hostLocalAt("arm", t), kArm);
        if (off > worst) {
            worst = off;
            worstAt = t;
        }
    }
    EXPECT_LT(worst, 1e-3f * kArm) << "worst at " << worstAt << " s";
}

const host::Double3 kNone{0, 0, 0};
const host::Double3 kAxis{0.3, -0.5, 0.2};
const host::Double3 kOrient{-0.4, 0.25, 0.6};
const std::vector<host::CurveKey> kQuarter{{0, 0}, {1, 0.5 * kPi}};
const std::vector<host::CurveKey> kBack{{0, 0.3}, {1, -0.4 * kPi}};

BetweenKeysRow everyAxis(const char* name, int order)
{
    return BetweenKeysRow{name, true, order, kAxis, kOrient,
                          {{"rotateX", kQuarter}, {"rotateY", kBack}, {"rotateZ", {{0, 0}, {1, 0.3 * kPi}}}}};
}

INSTANTIATE_TEST_SUITE_P(
    Curves, BetweenKeys,
    ::testing::Values(
        BetweenKeysRow{"JointTurnedOnXAndYAtOnce", true, 0, kNone, kNone, {{"rotateX", kQuarter}, {"rotateY", kQuarter}}},
        everyAxis("OrderXYZ", 0), everyAxis("OrderYZX", 1), everyAxis("OrderZXY", 2), everyAxis("OrderXZY", 3),
        everyAxis("OrderYXZ", 4), everyAxis("OrderZYX", 5),
        BetweenKeysRow{"HeldKeyAmongRamps", false, 0, kNone, kNone,
                       {{"translateX", {{0, 0, host::TangentType::Step}, {1, 5}, {2, 0}}}}},
        BetweenKeysRow{"HeldTurnBesideARamp", false, 0, kNone, kNone,
                       {{"rotateX", {{0, 0, host::TangentType::Step}, {1, 0.5 * kPi}}}, {"rotateY", kQuarter}}},
        BetweenKeysRow{"FlatTranslation", false, 0, kNone, kNone,
                       {{"translateY", {{0, 0, host::TangentType::Flat}, {1, 10, host::TangentType::Flat}, {2, 0}}}}},
        BetweenKeysRow{"FlatTurn", true, 0, kNone, kOrient, {{"rotateZ", {{0, 0, host::TangentType::Flat}, {1, kPi}}}}},
        BetweenKeysRow{"FlatScale", false, 0, kNone, kNone, {{"scaleX", {{0, 1, host::TangentType::Flat}, {1, 3}}}}},
        BetweenKeysRow{"KeyedJointOrientOnly", true, 0, kNone, kOrient, {{"jointOrientY", {{0, 0}, {1, 0.7 * kPi}}}}},
        BetweenKeysRow{"KeyedRotateAxisBesideATurn", false, 2, kAxis, kNone,
                       {{"rotateAxisZ", {{0, 0.2}, {1, -0.5 * kPi}}}, {"rotateX", kQuarter}}},
        BetweenKeysRow{"KeyedOrientAxisAndTurn", true, 4, kAxis, kOrient,
                       {{"jointOrientX", {{0, -0.4}, {2, 1.2 * kPi}}}, {"rotateAxisY", {{0.5, 0}, {1, 0.3}}},
                        {"rotateZ", {{0, 0, host::TangentType::Flat}, {2, 0.5 * kPi}}}}}),
    [](const ::testing::TestParamInfo<BetweenKeysRow>& info) { return std::string(info.param.name); });

// What plays true as it was keyed keeps exactly the keys it was given: linear translations and a
// linear turn about one axis, also with a rotate axis and a joint orient.
TEST_F(BetweenKeys, LinearKeysStayAsTheyAre)
{
    host::NodePtr arm = host::createJoint("arm");
    host::setAttr("arm.rotateAxis", kAxis);
    host::setAttr("arm.jointOrient", kOrient);
    addCube("hand", arm);
    host::createAnimCurve("slideX", "arm.translateX", {{0, 0}, {0.5, 3}, {2, -1}});
    host::createAnimCurve("slideY", "arm.translateY", {{0, 2}, {1, 7}});
    host::createAnimCurve("turn", "arm.rotateY", {{0, 0}, {1, 0.6 * kPi}, {2, 0.1}});
    ASSERT_EQ(exportScene(kGlb, "played.glb", "output_buffer=0;output_animations=1;"), MStatus::kSuccess) << errors;
    GlbReadBack glb;
    ASSERT_TRUE(glb.load(out / "played.glb"));
    EXPECT_EQ(glb.track("arm", "translation").times, (std::vector<float>{0, 0.5f, 1, 2}));
    EXPECT_EQ(glb.track("arm", "rotation").times, (std::vector<float>{0, 1, 2}));
}

// A blend-shape weight keyed with eased tangents plays as the host's weight.
TEST_F(BetweenKeys, FlatWeightsPlayAsTheHostsWeight)
{
    host::MeshGeometry quad;
    quad.points = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    quad.faceCounts = {4};
    quad.faceConnects = {0, 1, 2, 3};
    host::NodePtr face = host::createTransform("face");
    host::NodePtr shape = host::createMesh("faceShape", face, quad);
    host::MeshGeometry raised = quad;
    for (auto& p : raised.points) p[2] = 5;
    host::NodePtr smile = host::createMesh("smileShape", host::createTransform("smile"), raised);
    host::setAttr("smileShape.intermediateObject", 1.0);
    host::createBlendShape("faceBlend", shape, {host::BlendTarget{{smile}, {}, 0}});
    const std::vector<host::CurveKey> keys{{0, 0, host::TangentType::Flat}, {1, 1, host::TangentType::Step}, {2, 0}};
    host::createAnimCurve("smileWeight", "faceBlend.weight[0]", keys);

    ASSERT_EQ(exportScene(kGlb, "face.glb", "output_buffer=0;output_animations=1;"), MStatus::kSuccess) << errors;
    const ValidatorResult validation = validateWithKhronos((out / "face.glb").string());
    EXPECT_TRUE(validation.ok()) << validation.output;
    GlbReadBack glb;
    ASSERT_TRUE(glb.load(out / "face.glb"));
    const GlbReadBack::Track track = glb.track("face", "weights");
    ASSERT_FALSE(track.times.empty());
    for (int i = 0; i <= 200; ++i) {
        const double t = 2.0 * i / 200.0;
        EXPECT_NEAR(track.at(static_cast<float>(t), false).at(0), host::Scene::evaluateCurve(keys, t), 1e-3) << "at " << t;
    }
}

// ---- world space ----

// Every vertex of the mesh node as the file plays it at a time, against the host's.
void expectPlayedAsHost(const GlbReadBack& glb, const std::string& mesh, double first, double last)
{
    const size_t node = nodeNamed(glb, mesh);
    const std::vector<host::Double3> points = cubeGeometry().points;
    float worst = 0.0f;
    double worstAt = 0.0;
    for (int i = 0; i <= 120; ++i) {
        const double t = first + (last - first) * i / 120.0;
        const glm::mat4 played = playedWorld(glb, node, static_cast<float>(t));
        const glm::mat4 host = hostWorldAt(mesh, t);
        const std::vector<std::vector<float>> written =
            glb.accessor(GlbReadBack::index(glb.list(glb.list("meshes").at(GlbReadBack::index(glb.list("nodes").at(node), "mesh")),
                                                     "primitives")[0].get("attributes"),
                                            "POSITION"));
        // Each host vertex against the nearest played one.
        for (const host::Double3& p : points) {
            const glm::vec3 want(host * glm::vec4(p[0], p[1], p[2], 1.0f));
            float nearest = 1e30f;
            for (const auto& w : written)
                nearest = std::min(nearest, glm::length(glm::vec3(played * glm::vec4(w[0], w[1], w[2], 1.0f)) - want));
            if (nearest > worst) {
                worst = nearest;
                worstAt = t;
            }
        }
    }
    EXPECT_LT(worst, 1e-3f * 10.0f) << mesh << " worst at " << worstAt << " s";
}


struct WorldRow {
    const char* name;
    int transformSpace;
};

void PrintTo(const WorldRow& row, std::ostream* out) { *out << row.name; }

class WorldSpaceKeys : public ExportTest, public ::testing::WithParamInterface<WorldRow> {
protected:
    std::string options() const
    {
        return "output_buffer=0;output_animations=1;transform_space=" + std::to_string(GetParam().transformSpace) + ";";
    }

    bool exportAndRead(GlbReadBack& glb)
    {
        EXPECT_EQ(exportScene(kGlb, "world.glb", options()), MStatus::kSuccess) << errors;
        const ValidatorResult validation = validateWithKhronos((out / "world.glb").string());
        EXPECT_TRUE(validation.ok()) << validation.output;
        return glb.load(out / "world.glb");
    }
};

// A crate keyed to slide from x = 2 to 6 slides from 2 to 6, not from its baked place on; a lamp
// on a keyed turntable (which is no mesh, so not in the file) turns with it; exported while the
// scene stands at a time between the keys.
TEST_P(WorldSpaceKeys, MeshesMoveAsTheHostMovesThem)
{
    addCube("crate");
    host::createAnimCurve("slide", "crate.translateX", {{0, 2}, {1, 6}});
    host::NodePtr turntable = host::createTransform("turntable");
    host::setAttr("turntable.translate", host::Double3{0, 1, -4});
    host::createAnimCurve("spin", "turntable.rotateY", {{0, 0}, {2, 2 * kPi}});
    addCube("lamp", turntable);
    host::setAttr("lamp.translate", host::Double3{3, 0, 0});
    host::setAttr("lamp.rotate", host::Double3{0.2, 0, 0.4});
    host::currentScene().currentTime = 0.25;

    GlbReadBack glb;
    ASSERT_TRUE(exportAndRead(glb));
    host::currentScene().currentTime = 0.0;
    expectPlayedAsHost(glb, "crate", 0, 1.5);
    expectPlayedAsHost(glb, "lamp", 0, 2);
    EXPECT_EQ(countOf(errors, "Warning"), 0) << errors;
}

// A keyed mesh below a keyed mesh, both below a keyed group, and a mesh that is not keyed itself
// below the keyed mesh: each follows the host, the child relative to its parent in the file.
TEST_P(WorldSpaceKeys, KeyedMeshesBelowKeyedMeshes)
{
    host::NodePtr group = host::createTransform("cart");
    host::createAnimCurve("roll", "cart.translateZ", {{0, 0, host::TangentType::Flat}, {1, 8}});
    host::createAnimCurve("yaw", "cart.rotateY", {{0, 0}, {1, 0.5 * kPi}});
    host::NodePtr box = addCube("box", group);
    host::setAttr("box.translate", host::Double3{1, 0, 0});
    host::createAnimCurve("lift", "box.translateY", {{0, 0}, {0.5, 2, host::TangentType::Step}, {1, 0}});
    host::NodePtr lid = addCube("lid", box);
    host::setAttr("lid.translate", host::Double3{0, 1, 0});
    host::createAnimCurve("open", "lid.rotateX", {{0.25, 0}, {1, -0.5 * kPi}});
    addCube("handle", box);
    host::setAttr("handle.translate", host::Double3{0.5, 0, 0});

    GlbReadBack glb;
    ASSERT_TRUE(exportAndRead(glb));
    for (const char* mesh : {"box", "lid", "handle"}) expectPlayedAsHost(glb, mesh, 0, 1);
    EXPECT_EQ(countOf(errors, "Warning"), 0) << errors;
}

// A turn below an unevenly scaled group shears the mesh in world space, which no translation,
// rotation and scale can give: the mesh keeps its baked place and the export says so once.
TEST_P(WorldSpaceKeys, AShearIsLeftOutWithAWarning)
{
    host::NodePtr group = host::createTransform("stretch");
    host::setAttr("stretch.scale", host::Double3{1, 3, 1});
    addCube("blade", group);
    host::createAnimCurve("swing", "blade.rotateZ", {{0, 0}, {1, 0.5 * kPi}});
    addCube("crate");
    host::createAnimCurve("slide", "crate.translateX", {{0, 2}, {1, 6}});

    GlbReadBack glb;
    ASSERT_TRUE(exportAndRead(glb));
    EXPECT_TRUE(glb.track("blade", "rotation").times.empty());
    EXPECT_EQ(countOf(errors, "Warning: The animation of |stretch|blade is left out"), 1) << errors;
    EXPECT_EQ(countOf(errors, "Warning"), 1) << errors;
    expectPlayedAsHost(glb, "crate", 0, 1);
}

// World-space files hold no skins and no blend shapes, so a mesh that they deform over time stands
// in its current pose; the export names each such mesh once, and a deformer that holds still is no
// cause for a warning.
TEST_P(WorldSpaceKeys, AMeshDeformedOverTimeIsNamed)
{
    host::NodePtr body = addCube("body");
    host::NodePtr bone = host::createJoint("bone");
    host::createSkinCluster("bodySkin", host::node("bodyShape"), {bone}, std::vector<std::vector<double>>(8, {1.0}));
    host::createAnimCurve("wave", "bone.rotateZ", {{0, 0}, {1, 0.5}});
    host::NodePtr still = addCube("still");
    host::NodePtr stiff = host::createJoint("stiff");
    host::createSkinCluster("stillSkin", host::node("stillShape"), {stiff}, std::vector<std::vector<double>>(8, {1.0}));

    GlbReadBack glb;
    ASSERT_TRUE(exportAndRead(glb));
    EXPECT_EQ(countOf(errors, "Warning: |body is written in its current pose"), 1) << errors;
    EXPECT_EQ(countOf(errors, "bodySkin deforms it over time"), 1) << errors;
    EXPECT_EQ(countOf(errors, "Warning"), 1) << errors;
}

INSTANTIATE_TEST_SUITE_P(Spaces, WorldSpaceKeys, ::testing::Values(WorldRow{"Space0", 0}, WorldRow{"Space2", 2}),
                         [](const ::testing::TestParamInfo<WorldRow>& info) { return std::string(info.param.name); });

// ---- nodes that freezing resets ----

class FrozenKeys : public ExportTest, public ::testing::WithParamInterface<const char*> {};

// A keyed transform holding a skinned mesh is reset when the mesh is frozen into scene space, and
// its place goes into the hat below it; the hat then moves as the host moves it, once.
TEST_P(FrozenKeys, AChildOfAResetNodeMovesOnce)
{
    host::NodePtr body = addCube("body");
    host::setAttr("body.translate", host::Double3{2, 0, 0});
    host::createAnimCurve("walk", "body.translateX", {{0, 2}, {1, 6}});
    host::createAnimCurve("turn", "body.rotateY", {{0, 0}, {1, 0.5 * kPi}});
    host::NodePtr bone = host::createJoint("bone");
    host::createSkinCluster("bodySkin", host::node("bodyShape"), {bone}, std::vector<std::vector<double>>(8, {1.0}));
    host::NodePtr hat = addCube("hat", body);
    host::setAttr("hat.translate", host::Double3{0, 1.5, 0});
    host::createAnimCurve("tip", "hat.rotateZ", {{0, 0}, {1, 0.3}});
    host::currentScene().currentTime = 0.5;

    ASSERT_EQ(exportScene(kGlb, "frozen.glb", std::string("output_buffer=0;output_animations=1;") + GetParam()),
              MStatus::kSuccess)
        << errors;
    host::currentScene().currentTime = 0.0;
    const ValidatorResult validation = validateWithKhronos((out / "frozen.glb").string());
    EXPECT_TRUE(validation.ok()) << validation.output;
    GlbReadBack glb;
    ASSERT_TRUE(glb.load(out / "frozen.glb"));
    expectPlayedAsHost(glb, "hat", 0, 1);
}

INSTANTIATE_TEST_SUITE_P(Freezing, FrozenKeys, ::testing::Values("freeze_skinned_mesh_transform=1;"));

}  // namespace
