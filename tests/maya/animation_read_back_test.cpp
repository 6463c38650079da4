// Keyed transforms exported to .glb and played back as a glTF reader plays them: rotations that
// turn half a turn or more between two keys (a turntable, a wide swing, a joint with an orient),
// and curves keyed before time 0. Every file goes through the Khronos validator; sampled values
// are compared with what the host's curves give at the same time.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <host/scene.h>

#include "export_fixture.h"
#include "gltf_read_back.h"
#include "gltf_validator.h"

namespace {

using namespace tarnwick_test;

constexpr double kPi = 3.14159265358979323846;
constexpr int kGlb = 1;
constexpr const char* kOptions = "output_buffer=0;output_animations=1;";

// The rotation part of the host's local matrix of a node at a time.
glm::mat3 hostRotationAt(const std::string& node, double t)
{
    host::currentScene().currentTime = t;
    const host::Matrix local = host::currentScene().localMatrix(*host::node(node));
    glm::mat3 m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = static_cast<float>(local[static_cast<size_t>(i * 4 + j)]);
    return m;
}

glm::mat3 rotationOf(const std::vector<float>& q) { return glm::mat3_cast(glm::quat(q[3], q[0], q[1], q[2])); }

float largestDifference(const glm::mat3& a, const glm::mat3& b)
{
    float most = 0.0f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) most = std::max(most, std::abs(a[i][j] - b[i][j]));
    return most;
}

struct TurnRow {
    const char* name;
    const char* plug;  // the rotation channel keyed
    std::vector<host::CurveKey> keys;
    bool rotateAxis;  // the transform has a rotate axis (rotate orientation) of its own
};

void PrintTo(const TurnRow& row, std::ostream* out) { *out << row.name; }

class RotationTurns : public ExportTest, public ::testing::WithParamInterface<TurnRow> {};

// A reader turns from each key to the next along the shortest path; sampled that way, the
// written rotation is the host's at every time, however far the curve turns between its keys.
TEST_P(RotationTurns, PlayBackAsTheHostTurns)
{
    const TurnRow& row = GetParam();
    addCube("spinner");
    if (row.rotateAxis) host::setAttr("spinner.rotateAxis", host::Double3{0.1, 0.4, -0.3});
    host::createAnimCurve("spin", std::string("spinner.") + row.plug, row.keys);

    ASSERT_EQ(exportScene(kGlb, "turn.glb", kOptions), MStatus::kSuccess) << errors;
    const ValidatorResult validation = validateWithKhronos((out / "turn.glb").string());
    EXPECT_TRUE(validation.ok()) << validation.output;
    GlbReadBack glb;
    ASSERT_TRUE(glb.load(out / "turn.glb"));
    const GlbReadBack::Track track = glb.track("spinner", "rotation");
    ASSERT_FALSE(track.times.empty()) << "no rotation channel";

    const double first = row.keys.front().time;
    const double last = row.keys.back().time;
    for (int i = 0; i <= 64; ++i) {
        const double t = first + (last - first) * i / 64.0;
        EXPECT_LT(largestDifference(rotationOf(track.at(static_cast<float>(t), true)), hostRotationAt("spinner", t)), 2e-4f)
            << "at " << t << " s";
    }
    // Neighbouring keys lie in one hemisphere, so that also a reader that interpolates the
    // components without choosing the shorter way turns as the curve does.
    for (size_t k = 1; k < track.values.size(); ++k) {
        const glm::quat a(track.values[k - 1][3], track.values[k - 1][0], track.values[k - 1][1], track.values[k - 1][2]);
        const glm::quat b(track.values[k][3], track.values[k][0], track.values[k][1], track.values[k][2]);
        EXPECT_GT(glm::dot(a, b), 0.0f) << "keys " << k - 1 << " and " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Turns, RotationTurns,
    ::testing::Values(TurnRow{"Turntable", "rotateY", {{0, 0}, {1, 2 * kPi}}, false},
                      TurnRow{"ThreeQuarterSwing", "rotateY", {{0, 0}, {1, 1.5 * kPi}}, false},
                      TurnRow{"ThreeQuarterSwingBackwards", "rotateX", {{0, 0}, {2, -1.5 * kPi}}, false},
                      TurnRow{"TwoTurns", "rotateZ", {{0, 0}, {1, 4 * kPi}}, false},
                      TurnRow{"SlowThenFast", "rotateY", {{0, 0}, {1, 0.5 * kPi}, {1.5, 3 * kPi}}, false},
                      TurnRow{"TurntableWithRotateAxis", "rotateY", {{0, 0}, {1, 2 * kPi}}, true},
                      TurnRow{"QuarterTurn", "rotateY", {{0, 0}, {1, 0.5 * kPi}}, false}),
    [](const ::testing::TestParamInfo<TurnRow>& info) { return std::string(info.param.name); });

// Keys are added only where a step would turn half a turn or more: a quarter turn keeps its two
// keys, and a stepped curve (which never interpolates) keeps its own.
class RotationKeys : public ExportTest {};

TEST_F(RotationKeys, ShortTurnsAndHeldKeysKeepTheirKeys)
{
    addCube("quarter");
    host::createAnimCurve("quarterTurn", "quarter.rotateY", {{0, 0}, {1, 0.5 * kPi}});
    addCube("held");
    host::createAnimCurve("heldTurn", "held.rotateY",
                          {{0, 0, host::TangentType::Step}, {1, 1.5 * kPi, host::TangentType::Step}, {2, 0}});
    ASSERT_EQ(exportScene(kGlb, "keys.glb", kOptions), MStatus::kSuccess) << errors;
    GlbReadBack glb;
    ASSERT_TRUE(glb.load(out / "keys.glb"));
    EXPECT_EQ(glb.track("quarter", "rotation").times, (std::vector<float>{0, 1}));
    const GlbReadBack::Track held = glb.track("held", "rotation");
    EXPECT_EQ(held.interpolation, "STEP");
    EXPECT_EQ(held.times, (std::vector<float>{0, 1, 2}));
    for (float t : {0.0f, 0.5f, 1.0f, 1.5f, 2.0f})
        EXPECT_LT(largestDifference(rotationOf(held.at(t, true)), hostRotationAt("held", t)), 2e-4f) << "at " << t;
}

// ---- keys before time 0 ----

struct EarlyKeyRow {
    const char* name;
    const char* plug;
    const char* property;  // the glTF channel path
    std::vector<host::CurveKey> keys;
};

void PrintTo(const EarlyKeyRow& row, std::ostream* out) { *out << row.name; }

class KeysBeforeTimeZero : public ExportTest, public ::testing::WithParamInterface<EarlyKeyRow> {};

// glTF refuses key times below 0. The file starts at 0 with the curve's value there, keeps the
// later keys as they are, plays as the host from 0 on, and the export names the curve once.
TEST_P(KeysBeforeTimeZero, StartAtZeroWithTheCurvesValueThere)
{
    const EarlyKeyRow& row = GetParam();
    addCube("lift");
    host::createAnimCurve("early", std::string("lift.") + row.plug, row.keys);

    ASSERT_EQ(exportScene(kGlb, "early.glb", kOptions), MStatus::kSuccess) << errors;
    const ValidatorResult validation = validateWithKhronos((out / "early.glb").string());
    EXPECT_TRUE(validation.ok()) << validation.output;
    EXPECT_EQ(validation.output.find("ACCESSOR_ANIMATION_INPUT_NEGATIVE"), std::string::npos) << validation.output;

    GlbReadBack glb;
    ASSERT_TRUE(glb.load(out / "early.glb"));
    const GlbReadBack::Track track = glb.track("lift", row.property);
    ASSERT_FALSE(track.times.empty());
    EXPECT_EQ(track.times.front(), 0.0f);
    for (const host::CurveKey& key : row.keys) {
        if (key.time <= 0) continue;
        EXPECT_NE(std::find(track.times.begin(), track.times.end(), static_cast<float>(key.time)), track.times.end())
            << "key at " << key.time << " s";
    }

    const bool rotation = std::string(row.property) == "rotation";
    const double last = std::max(row.keys.back().time, 0.0);
    for (int i = 0; i <= 16; ++i) {
        const double t = last * i / 16.0;
        const std::vector<float> value = track.at(static_cast<float>(t), rotation);
        if (rotation) {
            EXPECT_LT(largestDifference(rotationOf(value), hostRotationAt("lift", t)), 2e-4f) << "at " << t;
        } else {
            host::currentScene().currentTime = t;
            const host::Matrix local = host::currentScene().localMatrix(*host::node("lift"));
            EXPECT_NEAR(value[1], local[13], 1e-4) << "at " << t;
        }
    }

    size_t warnings = 0;
    for (size_t at = errors.find("Warning: Animation curve early "); at != std::string::npos;
         at = errors.find("Warning: Animation curve early ", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << errors;
    EXPECT_NE(errors.find("before time 0"), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Curves, KeysBeforeTimeZero,
    ::testing::Values(EarlyKeyRow{"Translation", "translateY", "translation", {{-0.5, 0}, {1, 30}}},
                      EarlyKeyRow{"KeyAtZeroToo", "translateY", "translation", {{-1, 5}, {0, 10}, {2, 0}}},
                      EarlyKeyRow{"Rotation", "rotateZ", "rotation", {{-1, 0}, {1, kPi}}},
                      EarlyKeyRow{"AllKeysBefore", "translateY", "translation", {{-2, 0}, {-1, 5}}}),
    [](const ::testing::TestParamInfo<EarlyKeyRow>& info) { return std::string(info.param.name); });

// A blend-shape weight keyed before 0 starts at 0 too, with the weight the curve has there.
TEST_F(RotationKeys, MorphWeightsKeyedBeforeTimeZeroStartAtZero)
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
    host::createAnimCurve("smileWeight", "faceBlend.weight[0]", {{-1, 0}, {1, 1}});

    ASSERT_EQ(exportScene(kGlb, "face.glb", kOptions), MStatus::kSuccess) << errors;
    const ValidatorResult validation = validateWithKhronos((out / "face.glb").string());
    EXPECT_TRUE(validation.ok()) << validation.output;
    GlbReadBack glb;
    ASSERT_TRUE(glb.load(out / "face.glb"));
    const GlbReadBack::Track track = glb.track("face", "weights");
    EXPECT_EQ(track.times, (std::vector<float>{0, 1}));
    ASSERT_EQ(track.values.size(), 2u);
    EXPECT_FLOAT_EQ(track.values[0][0], 0.5f);
    EXPECT_FLOAT_EQ(track.values[1][0], 1.0f);
    EXPECT_NE(errors.find("Warning: Animation curve smileWeight has keys before time 0"), std::string::npos) << errors;
}

}  // namespace
