#include "model/rotation_keys.h"

#include <cmath>

namespace ovo {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A step that turns nearly half a turn has nearly opposite quaternions, and which way a reader
// turns would be left to rounding; steps are kept a degree short of it.
constexpr double kLongestStep = kPi * 179.0 / 180.0;

// Small enough that no two samples of a step this short can be half a turn apart, so that
// following the samples tells the way the rotation really goes.
constexpr double kFollowingStep = kPi / 6.0;

// Keys added between two neighbours at most: beyond this many turns between two keys the curve
// is left as it is rather than sampled without end.
constexpr int kMostPieces = 1 << 16;

double turnBound(const KeyedRotation& rotation, double from, double to)
{
    if (rotation.turnBound) return rotation.turnBound(from, to);
    const glm::dvec3 change = rotation.anglesAt(to) - rotation.anglesAt(from);
    return std::abs(change.x) + std::abs(change.y) + std::abs(change.z);
}

// Whether the rotation, followed from one time to the other, stays less than kLongestStep from
// where it started: then the short way between the two ends is the rotation's own way.
bool staysWithinHalfTurn(const KeyedRotation& rotation, double from, double to)
{
    const double bound = turnBound(rotation, from, to);
    if (bound < kLongestStep) return true;
    if (!std::isfinite(bound)) return true;
    const int steps = static_cast<int>(std::ceil(bound / kFollowingStep));
    const double nearestEnd = std::cos(kLongestStep / 2.0);
    const glm::dquat start = rotation.orientationAt(from);
    glm::dquat previous = start;
    for (int i = 1; i <= steps; ++i) {
        const double t = i == steps ? to : from + (to - from) * i / steps;
        glm::dquat q = rotation.orientationAt(t);
        if (glm::dot(previous, q) < 0.0) q = -q;
        if (glm::dot(start, q) <= nearestEnd) return false;
        previous = q;
    }
    return true;
}

bool piecesStayWithinHalfTurns(const KeyedRotation& rotation, double from, double to, int pieces)
{
    for (int k = 0; k < pieces; ++k) {
        const double a = k == 0 ? from : from + (to - from) * k / pieces;
        const double b = k + 1 == pieces ? to : from + (to - from) * (k + 1) / pieces;
        if (!staysWithinHalfTurn(rotation, a, b)) return false;
    }
    return true;
}

}  // namespace

std::vector<double> addKeysWithinHalfTurns(const std::vector<double>& times, const KeyedRotation& rotation)
{
    std::vector<double> result;
    for (size_t i = 0; i < times.size(); ++i) {
        result.push_back(times[i]);
        if (i + 1 == times.size()) break;
        const double from = times[i];
        const double to = times[i + 1];
        if (staysWithinHalfTurn(rotation, from, to)) continue;

        // Evenly spaced pieces, as few as do; a curve that eases in and out needs more than its
        // turn alone would ask for.
        const double bound = turnBound(rotation, from, to);
        const int fewest = static_cast<int>(std::ceil(bound / kLongestStep));
        const int most = fewest > kMostPieces / 4 ? kMostPieces : 4 * fewest + 4;
        int pieces = 2;
        while (pieces < most && !piecesStayWithinHalfTurns(rotation, from, to, pieces)) ++pieces;

        // Key times are written as single-precision floats and must rise strictly; a key that
        // would not differ from its neighbour there is left out.
        for (int k = 1; k < pieces; ++k) {
            const double t = from + (to - from) * k / pieces;
            if (static_cast<float>(t) == static_cast<float>(result.back())) continue;
            if (static_cast<float>(t) == static_cast<float>(to)) break;
            result.push_back(t);
        }
    }
    return result;
}

void keepInOneHemisphere(std::vector<glm::quat>& rotations)
{
    for (size_t i = 1; i < rotations.size(); ++i)
        if (glm::dot(rotations[i - 1], rotations[i]) < 0.0f) rotations[i] = -rotations[i];
}

}  // namespace ovo
