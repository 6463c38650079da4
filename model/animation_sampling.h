#pragma once

#include <functional>
#include <vector>

namespace ovo {

// How a glTF reader plays a "LINEAR" sampler between two of its keys, and how the distance
// between what it plays and the animation's own value is measured.
enum class SamplePlayback {
    Distance,  // components interpolated straight; the distance between the two points counts
    Largest,   // components interpolated straight; the largest difference of one component counts
    Rotation,  // unit quaternions (x, y, z, w) turned along the shorter way; the angle between counts
};

// An animated property that can be evaluated at any time, as the host plays it.
struct SampledProperty {
    SamplePlayback playback = SamplePlayback::Distance;
    std::function<std::vector<double>(double)> valueAt;
    // How far the played value may stray from the property's own (a length, a value or an angle
    // in radians, after the measure of the playback).
    double tolerance = 0.0;
};

// The key times with samples added, evenly spaced within each span between neighbouring keys,
// wherever a reader interpolating the single-precision values written at the keys would stray
// from the property by more than its tolerance; as few per span as keep it within, and never
// more than a bound, beyond which a span keeps the most it may have. Spans that play within the
// tolerance are left as they are, as are spans with no single-precision time between their ends.
// Within a span the property is taken to be smooth (every curve runs one way from one key to the
// next), so that looking at a few times within it tells whether it plays true.
std::vector<double> addSamplesWhereReadersStray(const std::vector<double>& times, const SampledProperty& property);

// The key times with, before each time that a value jumps to (a held key followed by another),
// the latest single-precision time before it, so that a reader holds the earlier value until the
// jump instead of ramping to the next. Jumps at times that are no key time, at the first key, or
// with no single-precision time left between them and the key before are passed over.
std::vector<double> addHoldsBeforeJumps(const std::vector<double>& times, const std::vector<double>& jumps);

}  // namespace ovo
