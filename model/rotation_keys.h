#pragma once

#include <functional>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace ovo {

// A keyed rotation that can be sampled at any time: its orientation, and the three Euler angles
// (radians) the orientation is made from. Between two neighbouring key times every angle is taken
// to run one way (as curves do from one key to the next), so that the sum of the angles' changes
// bounds how far the rotation turns in between.
struct KeyedRotation {
    std::function<glm::dquat(double)> orientationAt;
    std::function<glm::dvec3(double)> anglesAt;
    // When set, bounds how far the rotation turns between two times in place of the angles' changes
    // (a rotation made of several keyed rotations turns at most as far as they do together).
    std::function<double(double, double)> turnBound;
};

// A glTF reader turns from one rotation key to the next the short way, so a rotation that turns
// half a turn or more between two keys would be played turning back, or not at all (a full turn
// gives two keys of one orientation). The key times are returned with keys added, evenly spaced,
// wherever that happens, as few as keep every step below half a turn; elsewhere they are as given.
std::vector<double> addKeysWithinHalfTurns(const std::vector<double>& times, const KeyedRotation& rotation);

// A quaternion and its negative are one orientation. Each is flipped where needed to lie in the
// hemisphere of the one before it, so that a reader interpolating the components straight from key
// to key (without choosing the shorter way itself) turns the short way too.
void keepInOneHemisphere(std::vector<glm::quat>& rotations);

}  // namespace ovo
