// Samples added where a reader interpolating the written keys would stray from the animation, and
// holds added before jumps. The reader is played here independently: straight lines between keys,
// rotations along the shorter great arc, all from single-precision keys.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "model/animation_sampling.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

using Value = std::vector<double>;

// A value running from a to b over [0, 1] with the ease given (u -> share of the way).
std::function<Value(double)> easedLine(Value a, Value b, std::function<double(double)> ease)
{
    return [a, b, ease](double t) {
        const double u = ease(std::clamp(t, 0.0, 1.0));
        Value v(a.size());
        for (size_t i = 0; i < v.size(); ++i) v[i] = a[i] + (b[i] - a[i]) * u;
        return v;
    };
}

double linear(double u) { return u; }
double flat(double u) { return u * u * (3.0 - 2.0 * u); }

// Euler angles about X then Y, each running linearly from 0 to its end over [0, 1].
std::function<Value(double)> eulerXY(double endX, double endY)
{
    return [endX, endY](double t) {
        const double u = std::clamp(t, 0.0, 1.0);
        const glm::dquat q = glm::angleAxis(endX * u, glm::dvec3(1, 0, 0)) * glm::angleAxis(endY * u, glm::dvec3(0, 1, 0));
        return Value{q.x, q.y, q.z, q.w};
    };
}

// What a reader plays at t from the keys written at the times (single precision, as in the file).
Value playedAt(const ovo::SampledProperty& property, const std::vector<double>& times, double t)
{
    std::vector<float> keys;
    for (double k : times) keys.push_back(static_cast<float>(k));
    const float at = static_cast<float>(t);
    size_t k = 0;
    while (k + 2 < keys.size() && keys[k + 1] <= at) ++k;
    const double u = std::clamp((at - keys[k]) / static_cast<double>(keys[k + 1] - keys[k]), 0.0, 1.0);
    auto written = [&](size_t i) {
        Value v = property.valueAt(times[i]);
        for (double& c : v) c = static_cast<float>(c);
        return v;
    };
    const Value a = written(k);
    Value b = written(k + 1);
    if (property.playback == ovo::SamplePlayback::Rotation) {
        glm::dquat qa(a[3], a[0], a[1], a[2]);
        glm::dquat qb(b[3], b[0], b[1], b[2]);
        if (glm::dot(qa, qb) < 0.0) qb = -qb;
        const glm::dquat q = glm::slerp(qa, qb, u);
        return {q.x, q.y, q.z, q.w};
    }
    Value v(a.size());
    for (size_t i = 0; i < v.size(); ++i) v[i] = a[i] + (b[i] - a[i]) * u;
    return v;
}

double strayAt(const ovo::SampledProperty& property, const std::vector<double>& times, double t)
{
    const Value own = property.valueAt(t);
    const Value play = playedAt(property, times, t);
    if (property.playback == ovo::SamplePlayback::Rotation) {
        double dot = 0.0, ownLength = 0.0, playLength = 0.0;
        for (size_t i = 0; i < 4; ++i) {
            dot += own[i] * play[i];
            ownLength += own[i] * own[i];
            playLength += play[i] * play[i];
        }
        return 2.0 * std::acos(std::min(1.0, std::abs(dot) / std::sqrt(ownLength * playLength)));
    }
    double sum = 0.0, most = 0.0;
    for (size_t i = 0; i < own.size(); ++i) {
        sum += (own[i] - play[i]) * (own[i] - play[i]);
        most = std::max(most, std::abs(own[i] - play[i]));
    }
    return property.playback == ovo::SamplePlayback::Distance ? std::sqrt(sum) : most;
}

struct StrayRow {
    const char* name;
    ovo::SampledProperty property;
    size_t fewestAdded;  // samples the span needs at least
    size_t mostAdded;    // and at most
};

void PrintTo(const StrayRow& row, std::ostream* out) { *out << row.name; }

class ReadersStray : public ::testing::TestWithParam<StrayRow> {};

// Played back from the samples, the property stays within its tolerance at every time looked at,
// and what already played true keeps exactly its keys.
TEST_P(ReadersStray, SamplesKeepThePropertyWithinItsTolerance)
{
    const StrayRow& row = GetParam();
    const std::vector<double> keys{0.0, 1.0};
    const std::vector<double> times = ovo::addSamplesWhereReadersStray(keys, row.property);
    ASSERT_GE(times.size(), 2u);
    EXPECT_EQ(times.front(), 0.0);
    EXPECT_EQ(times.back(), 1.0);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_LT(static_cast<float>(times[i - 1]), static_cast<float>(times[i])) << "times " << i - 1 << ", " << i;
    EXPECT_GE(times.size() - 2, row.fewestAdded);
    EXPECT_LE(times.size() - 2, row.mostAdded);
    // Values written in single precision are off by their rounding, which no sample can mend.
    double magnitude = 0.0;
    for (double t : {0.0, 1.0})
        for (double c : row.property.valueAt(t)) magnitude = std::max(magnitude, std::abs(c));
    const double allowed = std::max(row.property.tolerance, 4 * FLT_EPSILON * magnitude) * 1.01;
    double worst = 0.0;
    for (int i = 0; i <= 997; ++i) worst = std::max(worst, strayAt(row.property, times, i / 997.0));
    EXPECT_LE(worst, allowed) << times.size() << " times";
}

INSTANTIATE_TEST_SUITE_P(
    Properties, ReadersStray,
    ::testing::Values(
        StrayRow{"LinearTranslationKeepsItsKeys",
                 {ovo::SamplePlayback::Distance, easedLine({2, -1, 0}, {6, 3, 5}, linear), 1e-4}, 0, 0},
        StrayRow{"LargeLinearTranslationKeepsItsKeys",
                 {ovo::SamplePlayback::Distance, easedLine({2e5, 0, 0}, {6e5, 1, 0}, linear), 1e-4}, 0, 0},
        StrayRow{"LinearTurnAboutOneAxisKeepsItsKeys",
                 {ovo::SamplePlayback::Rotation, eulerXY(0.5 * kPi, 0.0), 1e-4}, 0, 0},
        StrayRow{"FlatTangentsTranslation",
                 {ovo::SamplePlayback::Distance, easedLine({0, 0, 0}, {10, 0, 0}, flat), 1e-3}, 20, 120},
        StrayRow{"FlatTangentsWeights",
                 {ovo::SamplePlayback::Largest, easedLine({0, 1}, {1, 0}, flat), 1e-4}, 20, 160},
        StrayRow{"TwoAxesAtOnce", {ovo::SamplePlayback::Rotation, eulerXY(0.5 * kPi, 0.5 * kPi), 1e-4}, 10, 120},
        StrayRow{"TwoAxesSmallTurn", {ovo::SamplePlayback::Rotation, eulerXY(0.05, 0.05), 1e-4}, 0, 3}),
    [](const ::testing::TestParamInfo<StrayRow>& info) { return std::string(info.param.name); });

// A span that no number of samples within the bound can make play true keeps the bound's worth,
// and one too short for another single-precision time keeps its ends alone.
TEST(ReadersStrayEdges, SamplesPerSpanAreBounded)
{
    const ovo::SampledProperty wild{ovo::SamplePlayback::Largest,
                                    [](double t) { return Value{std::sin(4000.0 * t)}; }, 1e-9};
    const std::vector<double> times = ovo::addSamplesWhereReadersStray({0.0, 1.0, 2.0}, wild);
    EXPECT_LE(times.size(), 3u + 2u * 255u);
    EXPECT_GT(times.size(), 3u + 2u * 100u);

    const float key = 1.0f;
    const double next = std::nextafter(key, 2.0f);
    EXPECT_EQ(ovo::addSamplesWhereReadersStray({1.0, next}, wild), (std::vector<double>{1.0, next}));
}

struct HoldRow {
    const char* name;
    std::vector<double> times;
    std::vector<double> jumps;
    std::vector<double> expected;
};

void PrintTo(const HoldRow& row, std::ostream* out) { *out << row.name; }

class HoldsBeforeJumps : public ::testing::TestWithParam<HoldRow> {};

TEST_P(HoldsBeforeJumps, HoldUntilTheLastTimeBeforeTheJump)
{
    const HoldRow& row = GetParam();
    EXPECT_EQ(ovo::addHoldsBeforeJumps(row.times, row.jumps), row.expected);
}

const double kJustBeforeOne = std::nextafter(1.0f, 0.0f);
const double kJustBeforeTwo = std::nextafter(2.0f, 0.0f);

INSTANTIATE_TEST_SUITE_P(
    Jumps, HoldsBeforeJumps,
    ::testing::Values(HoldRow{"OneJump", {0, 1, 2}, {1}, {0, kJustBeforeOne, 1, 2}},
                      HoldRow{"TwoJumps", {0, 1, 2}, {2, 1}, {0, kJustBeforeOne, 1, kJustBeforeTwo, 2}},
                      HoldRow{"AtTheFirstKey", {0, 1}, {0}, {0, 1}},
                      HoldRow{"NoKeyThere", {0, 1}, {0.5}, {0, 1}},
                      HoldRow{"NoRoomBeforeIt", {0, kJustBeforeOne, 1}, {1}, {0, kJustBeforeOne, 1}}),
    [](const ::testing::TestParamInfo<HoldRow>& info) { return std::string(info.param.name); });

}  // namespace
