#include "model/animation_sampling.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ovo {

namespace {

using Value = std::vector<double>;

// Samples within one span at most: a span that strays even then (many turns with eased tangents
// between two keys) keeps this many rather than growing without end.
constexpr int kMostPieces = 256;

// Times looked at within a whole span, and within each piece of it once it is cut.
constexpr int kSpanLooks = 8;
constexpr int kPieceLooks = 4;

// Values are written as single-precision floats, so a reader cannot come closer to a value than
// its rounding; a tolerance below that would add samples that change nothing.
constexpr double kRoundingMargin = 4.0 * FLT_EPSILON;

Value asWritten(Value v)
{
    for (double& c : v) c = static_cast<double>(static_cast<float>(c));
    return v;
}

double dotOf(const Value& a, const Value& b)
{
    double d = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) d += a[i] * b[i];
    return d;
}

Value slerp(const Value& a, Value b, double u)
{
    double cosine = dotOf(a, b);
    if (cosine < 0.0) {
        for (double& c : b) c = -c;
        cosine = -cosine;
    }
    double wa = 1.0 - u;
    double wb = u;
    if (cosine < 1.0 - 1e-12) {
        const double angle = std::acos(std::min(1.0, cosine));
        const double sine = std::sin(angle);
        wa = std::sin((1.0 - u) * angle) / sine;
        wb = std::sin(u * angle) / sine;
    }
    Value q(a.size());
    for (size_t i = 0; i < q.size() && i < b.size(); ++i) q[i] = wa * a[i] + wb * b[i];
    return q;
}

Value played(SamplePlayback playback, const Value& a, const Value& b, double u)
{
    if (playback == SamplePlayback::Rotation) return slerp(a, b, u);
    Value v(a.size());
    for (size_t i = 0; i < v.size() && i < b.size(); ++i) v[i] = a[i] + (b[i] - a[i]) * u;
    return v;
}

double strayOf(SamplePlayback playback, const Value& own, const Value& play)
{
    if (own.size() != play.size()) return 0.0;
    switch (playback) {
        case SamplePlayback::Distance: {
            double sum = 0.0;
            for (size_t i = 0; i < own.size(); ++i) sum += (own[i] - play[i]) * (own[i] - play[i]);
            return std::sqrt(sum);
        }
        case SamplePlayback::Largest: {
            double most = 0.0;
            for (size_t i = 0; i < own.size(); ++i) most = std::max(most, std::abs(own[i] - play[i]));
            return most;
        }
        case SamplePlayback::Rotation: {
            const double lengths = std::sqrt(dotOf(own, own) * dotOf(play, play));
            if (!(lengths > 0.0)) return 0.0;
            return 2.0 * std::acos(std::min(1.0, std::abs(dotOf(own, play)) / lengths));
        }
    }
    return 0.0;
}

double largestMagnitude(const Value& a, const Value& b)
{
    double most = 0.0;
    for (double c : a) most = std::max(most, std::abs(c));
    for (double c : b) most = std::max(most, std::abs(c));
    return most;
}

bool allFinite(const Value& v)
{
    return std::all_of(v.begin(), v.end(), [](double c) { return std::isfinite(c); });
}

// Whether a single-precision time lies strictly between the two, so that a key can go there.
bool roomBetween(double from, double to)
{
    const float a = static_cast<float>(from);
    const float b = static_cast<float>(to);
    return std::nextafter(a, b) < b && a < b;
}

double pieceTime(double from, double to, int k, int pieces)
{
    if (k == 0) return from;
    if (k == pieces) return to;
    return from + (to - from) * k / pieces;
}

// The most a reader strays within the span cut into even pieces, looked at a few times per piece.
double worstStray(const SampledProperty& property, double from, double to, int pieces, int looks)
{
    double worst = 0.0;
    Value start = asWritten(property.valueAt(from));
    for (int k = 0; k < pieces; ++k) {
        const double a = pieceTime(from, to, k, pieces);
        const double b = pieceTime(from, to, k + 1, pieces);
        const Value end = asWritten(property.valueAt(b));
        for (int i = 1; i < looks; ++i) {
            const double u = static_cast<double>(i) / looks;
            const double stray =
                strayOf(property.playback, property.valueAt(a + (b - a) * u), played(property.playback, start, end, u));
            if (std::isfinite(stray)) worst = std::max(worst, stray);
        }
        start = end;
    }
    return worst;
}

}  // namespace

std::vector<double> addSamplesWhereReadersStray(const std::vector<double>& times, const SampledProperty& property)
{
    std::vector<double> result;
    if (!property.valueAt) return times;
    for (size_t i = 0; i < times.size(); ++i) {
        result.push_back(times[i]);
        if (i + 1 == times.size()) break;
        const double from = times[i];
        const double to = times[i + 1];
        if (!roomBetween(from, to)) continue;
        const Value a = property.valueAt(from);
        const Value b = property.valueAt(to);
        if (!allFinite(a) || !allFinite(b)) continue;
        const double tolerance = std::max(property.tolerance, kRoundingMargin * largestMagnitude(a, b));
        if (!(tolerance > 0.0)) continue;

        double worst = worstStray(property, from, to, 1, kSpanLooks);
        if (worst <= tolerance) continue;

        // A reader's error shrinks with the square of a piece's length, which gives the first guess;
        // each guess that still strays is raised the same way until the pieces play true.
        int pieces = 1;
        while (pieces < kMostPieces) {
            const double grow = std::ceil(pieces * std::sqrt(worst / tolerance) * 1.1);
            pieces = static_cast<int>(std::min<double>(kMostPieces, std::max<double>(pieces + 1, grow)));
            worst = worstStray(property, from, to, pieces, kPieceLooks);
            if (worst <= tolerance) break;
        }

        // Key times are written as single-precision floats and must rise strictly; a time that
        // would not differ from its neighbour there is left out.
        for (int k = 1; k < pieces; ++k) {
            const double t = pieceTime(from, to, k, pieces);
            if (static_cast<float>(t) == static_cast<float>(result.back())) continue;
            if (static_cast<float>(t) == static_cast<float>(to)) break;
            result.push_back(t);
        }
    }
    return result;
}

std::vector<double> addHoldsBeforeJumps(const std::vector<double>& times, const std::vector<double>& jumps)
{
    std::vector<float> jumpTimes;
    for (double t : jumps) jumpTimes.push_back(static_cast<float>(t));
    std::sort(jumpTimes.begin(), jumpTimes.end());
    std::vector<double> result;
    for (size_t i = 0; i < times.size(); ++i) {
        const float key = static_cast<float>(times[i]);
        if (i > 0 && std::binary_search(jumpTimes.begin(), jumpTimes.end(), key)) {
            const float hold = std::nextafter(key, -FLT_MAX);
            if (hold > static_cast<float>(result.back())) result.push_back(static_cast<double>(hold));
        }
        result.push_back(times[i]);
    }
    return result;
}

}  // namespace ovo
