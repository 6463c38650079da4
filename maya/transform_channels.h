#pragma once

#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <maya/MDagPath.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MQuaternion.h>
#include <maya/MTransformationMatrix.h>
#include <maya/MVector.h>

// One keyed channel of a transform: the curves of a plug and which component (x, y or z) it drives.
// The kinds are "translate", "rotate", "scale", "rotateAxis" and "jointOrient".
struct KeyedChannel {
    int component = 0;
    std::vector<MObject> curves;
};

// The keyed channels of one kind ("translate", "rotate" or "scale") and their key times.
struct KeyedChannelKind {
    std::vector<KeyedChannel> channels;
    std::vector<double> times;
};

// A transform or joint of the host scene: its current values, and its keyed channels by kind.
struct KeyedTransform {
    MVector translation;  // internal length unit
    MVector angles;       // Euler angles, radians
    MVector scale{1.0, 1.0, 1.0};
    MQuaternion rotateOrientation;
    MQuaternion jointOrientation;
    MVector rotateAxisAngles;    // the Euler angles (x, y, z order) the rotate orientation is made of
    MVector jointOrientAngles;   // and those of the joint orientation
    MTransformationMatrix::RotationOrder order = MTransformationMatrix::kXYZ;
    std::map<std::string, KeyedChannelKind> kinds;

    const KeyedChannelKind* kind(const std::string& name) const;
    // The kinds whose keys turn the node: its rotation, rotate axis and joint orientation.
    std::vector<const KeyedChannelKind*> turningKinds() const;
    // The node's rotation at a time: the rotate orientation, the Euler angles in the rotation order
    // and the joint orientation, each as keyed.
    MQuaternion rotationAt(double time) const;
    // The node's local matrix, translations in the user-interface length unit: at a time, or with
    // its current values (no time).
    glm::dmat4 localMatrixAt(double time) const;
    glm::dmat4 currentLocalMatrix() const;
};

// The transform's current values and keyed channels. False when the host reports no animated
// plug on it; the values are read all the same. A curve keyed before time 0 is named in a warning
// when warnOfEarlyKeys is set.
bool readKeyedTransform(const MDagPath& path, KeyedTransform& out, bool warnOfEarlyKeys);

// The animation curves that drive a plug.
std::vector<MObject> findCurves(const MPlug& plug);

void appendKeyTimes(std::vector<double>& times, const std::vector<MObject>& curves);

// Ascending, each time once as a single-precision float.
std::vector<double> poolTimes(std::vector<double> times);

// Keys before 0 left out, and the value at 0 as the first key when there were any.
std::vector<double> startAtTimeZero(std::vector<double> times);

// One warning for each curve that has keys before time 0.
void warnOfKeysBeforeTimeZero(const std::vector<MObject>& curves);

// Samples of one channel kind: every sample starts at the static value, and each keyed component
// takes its curves' values at the times (the last curve of a plug stands).
std::vector<MVector> sampleChannels(const KeyedChannelKind& kind, const std::vector<double>& times, const MVector& base);
MVector sampleChannelsAt(const KeyedChannelKind* kind, double time, const MVector& base);

// The composition the node's static rotation is read with: rotate orientation, the Euler angles in
// the rotation order, joint orientation.
MQuaternion composeRotation(const MVector& angles, MTransformationMatrix::RotationOrder order,
                            const MQuaternion& rotateOrientation, const MQuaternion& jointOrientation);

// Whether the curves hold each key's value until the next key (every key before the last has a
// stepped out tangent) and at least one of them has two keys to hold between.
bool holdFromKeyToKey(const std::vector<MObject>& curves);

std::vector<MObject> curvesOf(const KeyedChannelKind& kind);

// The times at which one of the curves jumps: the key after each held key whose value differs.
std::vector<double> jumpTimes(const std::vector<MObject>& curves);

// How far the curves' values change between two times, summed over the curves (for angle curves,
// a bound on how far their rotations turn, as each curve runs one way from key to key).
double changeBetween(const std::vector<MObject>& curves, double from, double to);
