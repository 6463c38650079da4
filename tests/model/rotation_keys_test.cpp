// Keys added within rotations that turn half a turn or more between two keys, over rotations
// made from Euler angles that run linearly from key to key.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "model/rotation_keys.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Euler angles (x, then y, then z) running linearly between keys, as a host curve does.
struct LinearAngles {
    std::vector<double> times;
    std::vector<glm::dvec3> angles;

    glm::dvec3 at(double t) const
    {
        if (t <= times.front()) return angles.front();
        for (size_t k = 0; k + 1 < times.size(); ++k)
            if (t <= times[k + 1]) return glm::mix(angles[k], angles[k + 1], (t - times[k]) / (times[k + 1] - times[k]));
        return angles.back();
    }
    ovo::KeyedRotation rotation() const
    {
        ovo::KeyedRotation r;
        r.anglesAt = [this](double t) { return at(t); };
        r.orientationAt = [this](double t) {
            const glm::dvec3 a = at(t);
            return glm::angleAxis(a.x, glm::dvec3(1, 0, 0)) * glm::angleAxis(a.y, glm::dvec3(0, 1, 0)) *
                   glm::angleAxis(a.z, glm::dvec3(0, 0, 1));
        };
        return r;
    }
};

struct KeyRow {
    const char* name;
    LinearAngles curve;
    size_t keys;  // key times returned
};

void PrintTo(const KeyRow& row, std::ostream* out) { *out << row.name; }

class HalfTurnKeys : public ::testing::TestWithParam<KeyRow> {};

// The keys returned keep the given ones, rise strictly as floats, and every step between two of
// them turns less than half a turn along the curve.
TEST_P(HalfTurnKeys, KeepEveryStepBelowHalfATurn)
{
    const KeyRow& row = GetParam();
    const ovo::KeyedRotation rotation = row.curve.rotation();
    const std::vector<double> keys = ovo::addKeysWithinHalfTurns(row.curve.times, rotation);
    EXPECT_EQ(keys.size(), row.keys);
    for (double t : row.curve.times) EXPECT_NE(std::find(keys.begin(), keys.end(), t), keys.end()) << t;
    for (size_t k = 1; k < keys.size(); ++k) {
        EXPECT_LT(static_cast<float>(keys[k - 1]), static_cast<float>(keys[k]));
        // Followed in fine steps from the earlier key, the rotation stays in its hemisphere.
        const glm::dquat start = rotation.orientationAt(keys[k - 1]);
        glm::dquat previous = start;
        for (int i = 1; i <= 100; ++i) {
            glm::dquat q = rotation.orientationAt(keys[k - 1] + (keys[k] - keys[k - 1]) * i / 100.0);
            if (glm::dot(previous, q) < 0) q = -q;
            EXPECT_GT(glm::dot(start, q), 0.0) << "step " << k << " at " << i;
            previous = q;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Curves, HalfTurnKeys,
    ::testing::Values(KeyRow{"QuarterTurnKeepsItsKeys", {{0, 1}, {{0, 0, 0}, {0, kPi / 2, 0}}}, 2},
                      KeyRow{"FullTurnInThirds", {{0, 1}, {{0, 0, 0}, {0, 2 * kPi, 0}}}, 4},
                      KeyRow{"ThreeQuartersInHalves", {{0, 1}, {{0, 0, 0}, {-1.5 * kPi, 0, 0}}}, 3},
                      // 100 degrees about two axes at once turns 131 degrees in all: no key needed.
                      KeyRow{"TwoAxesWithinHalfATurn", {{0, 1}, {{100 * kPi / 180, 100 * kPi / 180, 0}, {0, 0, 0}}}, 2},
                      KeyRow{"OnlyTheLongStepGetsKeys", {{0, 1, 2}, {{0, 0, 0}, {0, 0, kPi / 4}, {0, 0, 2.25 * kPi}}}, 5}),
    [](const ::testing::TestParamInfo<KeyRow>& info) { return std::string(info.param.name); });

// Between two keys that single-precision times cannot tell apart from anything in between, no
// key can be added; the keys stay as given rather than repeat a time.
TEST(HalfTurnKeysEdges, KeysTooCloseForAnotherTimeStayAsGiven)
{
    const double t0 = 1.0;
    const double t1 = static_cast<double>(std::nextafter(1.0f, 2.0f));
    LinearAngles curve{{t0, t1}, {{0, 0, 0}, {0, 2 * kPi, 0}}};
    EXPECT_EQ(ovo::addKeysWithinHalfTurns(curve.times, curve.rotation()), curve.times);
}

TEST(HalfTurnKeysEdges, NeighboursAreKeptInOneHemisphere)
{
    std::vector<glm::quat> q = {glm::quat(1, 0, 0, 0), glm::quat(-0.9f, 0, 0.436f, 0), glm::quat(0.8f, 0, -0.6f, 0)};
    ovo::keepInOneHemisphere(q);
    EXPECT_GT(q[1].w, 0.0f);
    EXPECT_GT(glm::dot(q[0], q[1]), 0.0f);
    EXPECT_GT(glm::dot(q[1], q[2]), 0.0f);
}

}  // namespace
