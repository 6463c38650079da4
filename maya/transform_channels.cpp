/*
 * Reads a transform's or joint's static values and animation curves from the host scene, and
 * offers the timing and sampling helpers built on them. readKeyedTransform fills a KeyedTransform
 * with the static values first, then files each animated plug's curves and key times under its
 * channel kind. poolTimes sorts and merges key times, and startAtTimeZero trims them to begin at
 * zero. sampleChannels, rotationAt and localMatrixAt evaluate the curves over the static values,
 * with composeRotation joining rotate orientation, Euler rotation and joint orientation.
 * holdFromKeyToKey, jumpTimes and changeBetween inspect stepped keys and how far curves move
 * between times.
 */
#include "maya/transform_channels.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include <glm/gtc/matrix_transform.hpp>
#include <maya/MAnimUtil.h>
#include <maya/MDistance.h>
#include <maya/MEulerRotation.h>
#include <maya/MFn.h>
#include <maya/MFnAnimCurve.h>
#include <maya/MFnIkJoint.h>
#include <maya/MFnTransform.h>
#include <maya/MObjectArray.h>
#include <maya/MPlugArray.h>
#include <maya/MTime.h>

namespace {

std::string attributeOf(const MPlug& plug)
{
    // Everything after the first dot is kept, so "node.translateX" gives "translateX", and a name
    // without a dot comes back whole.
    const std::string name = plug.name().asChar();
    const size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

// "translateY" gives the kind "translate" and component 1; anything else is no transform channel.
bool classifyChannel(const std::string& attribute, std::string& kind, int& component)
{
    for (const char* prefix : {"translate", "rotate", "scale", "rotateAxis", "jointOrient"}) {
        const std::string p(prefix);
        // The attribute must be the prefix plus exactly one letter. "rotateAxisX" fails the
        // "rotate" test by length (11 against 7) and matches "rotateAxis" later.
        if (attribute.size() != p.size() + 1 || attribute.compare(0, p.size(), p) != 0) continue;
        const char axis = attribute.back();
        // No two prefixes share a length, so a wrong last letter such as in "translateW" ends the
        // search at once.
        if (axis < 'X' || axis > 'Z') return false;
        kind = p;
        component = axis - 'X';
        return true;
    }
    return false;
}

double evaluateAt(const MObject& curve, double time)
{
    // Times are in seconds throughout, so each evaluation wraps them in an MTime of seconds.
    return MFnAnimCurve(curve).evaluate(MTime(time, MTime::kSeconds));
}

}  // namespace

const KeyedChannelKind* KeyedTransform::kind(const std::string& name) const
{
    // Null when no curve of that kind was read; sampleChannelsAt takes null as "use the static
    // value".
    const auto found = kinds.find(name);
    return found == kinds.end() ? nullptr : &found->second;
}

namespace {

glm::dmat4 trsMatrix(const MVector& t, const MQuaternion& q, const MVector& s)
{
    // Curves and static translations are in the internal length unit and are converted here.
    // Rotation and scale need no conversion.
    const glm::dvec3 translation(MDistance::internalToUI(t.x), MDistance::internalToUI(t.y),
                                 MDistance::internalToUI(t.z));
    // Column vectors, so scale applies first, then rotation, then translation. glm::dquat takes w
    // first.
    return glm::translate(glm::dmat4(1.0), translation) * glm::mat4_cast(glm::dquat(q.w, q.x, q.y, q.z)) *
           glm::scale(glm::dmat4(1.0), glm::dvec3(s.x, s.y, s.z));
}

}  // namespace

std::vector<const KeyedChannelKind*> KeyedTransform::turningKinds() const
{
    std::vector<const KeyedChannelKind*> found;
    // Only kinds that have curves are returned, so the list is empty for a node whose keys only
    // move or scale it.
    for (const char* name : {"rotate", "rotateAxis", "jointOrient"})
        if (const KeyedChannelKind* channels = kind(name)) found.push_back(channels);
    return found;
}

MQuaternion KeyedTransform::rotationAt(double time) const
{
    const KeyedChannelKind* axis = kind("rotateAxis");
    const KeyedChannelKind* orient = kind("jointOrient");
    // An unkeyed rotate axis keeps the quaternion read from the host rather than one rebuilt from
    // rotateAxisAngles.
    const MQuaternion ro =
        axis ? MEulerRotation(sampleChannelsAt(axis, time, rotateAxisAngles)).asQuaternion() : rotateOrientation;
    const MQuaternion jo =
        orient ? MEulerRotation(sampleChannelsAt(orient, time, jointOrientAngles)).asQuaternion() : jointOrientation;
    // kind("rotate") may be null; the static angles are then used unchanged.
    return composeRotation(sampleChannelsAt(kind("rotate"), time, angles), order, ro, jo);
}

glm::dmat4 KeyedTransform::localMatrixAt(double time) const
{
    const MVector t = sampleChannelsAt(kind("translate"), time, translation);
    const MVector s = sampleChannelsAt(kind("scale"), time, scale);
    return trsMatrix(t, rotationAt(time), s);
}

glm::dmat4 KeyedTransform::currentLocalMatrix() const
{
    // Built only from the values read by readKeyedTransform; no curve is evaluated.
    return trsMatrix(translation, composeRotation(angles, order, rotateOrientation, jointOrientation), scale);
}

bool readKeyedTransform(const MDagPath& path, KeyedTransform& out, bool warnOfEarlyKeys)
{
    const MFnTransform transform(path);
    // Transform space, internal length unit; trsMatrix converts it later.
    out.translation = transform.getTranslation(MSpace::kTransform);
    MEulerRotation e0;
    transform.getRotation(e0);
    out.angles = MVector(e0.x, e0.y, e0.z);
    double s0[3] = {1.0, 1.0, 1.0};
    transform.getScale(s0);
    out.scale = MVector(s0[0], s0[1], s0[2]);
    out.rotateOrientation = transform.rotateOrientation(MSpace::kTransform);
    out.order = transform.rotationOrder();
    const MFnIkJoint joint(path);
    MEulerRotation orient;
    // On a plain transform no orientation can be read, so the identity quaternion is used and
    // jointOrientAngles is not written. For a joint, both the quaternion and its Euler angles are
    // read.
    if (joint.getOrientation(out.jointOrientation) != MStatus::kSuccess) out.jointOrientation = MQuaternion();
    else if (joint.getOrientation(orient) == MStatus::kSuccess) out.jointOrientAngles = MVector(orient.x, orient.y, orient.z);
    for (int axis = 0; axis < 3; ++axis) {
        MStatus found;
        // Indexing the literal "XYZ" builds "rotateAxisX", "rotateAxisY" and "rotateAxisZ" in
        // turn.
        const MPlug plug = transform.findPlug(MString((std::string("rotateAxis") + "XYZ"[axis]).c_str()), true, &found);
        double angle = 0.0;
        // An axis whose plug is missing or unreadable leaves that component of out as it was.
        if (found == MStatus::kSuccess && plug.getValue(angle) == MStatus::kSuccess) {
            if (axis == 0) out.rotateAxisAngles.x = angle;
            else if (axis == 1) out.rotateAxisAngles.y = angle;
            else out.rotateAxisAngles.z = angle;
        }
    }

    MPlugArray plugs;
    MAnimUtil::findAnimatedPlugs(path, plugs, false);
    if (plugs.length() == 0) return false;
    for (unsigned int i = 0; i < plugs.length(); ++i) {
        // A plug whose animation holds no curve adds nothing.
        const std::vector<MObject> curves = findCurves(plugs[i]);
        if (curves.empty()) continue;
        std::string kind;
        int component = 0;
        // Animated plugs of any other attribute are ignored.
        if (!classifyChannel(attributeOf(plugs[i]), kind, component)) continue;
        // operator[] creates a kind only here, right before its first channel is added, so every
        // kind in the map has at least one channel.
        KeyedChannelKind& channels = out.kinds[kind];
        channels.channels.push_back(KeyedChannel{component, curves});
        // Times of all the kind's curves are appended in curve order and may repeat; poolTimes
        // sorts and merges them.
        appendKeyTimes(channels.times, curves);
        if (warnOfEarlyKeys) warnOfKeysBeforeTimeZero(curves);
    }
    return true;
}

std::vector<MObject> findCurves(const MPlug& plug)
{
    std::vector<MObject> curves;
    MObjectArray animation;
    // Only objects with the anim-curve function set are kept, so the result can be empty even when
    // findAnimation succeeds.
    if (!MAnimUtil::findAnimation(plug, animation)) return curves;
    for (unsigned int i = 0; i < animation.length(); ++i)
        if (animation[i].hasFn(MFn::kAnimCurve)) curves.push_back(animation[i]);
    return curves;
}

void appendKeyTimes(std::vector<double>& times, const std::vector<MObject>& curves)
{
    for (const MObject& curve : curves) {
        const MFnAnimCurve fnCurve(curve);
        const unsigned int keys = fnCurve.numKeyframes();
        // Stored in seconds whatever the scene's time unit.
        for (unsigned int k = 0; k < keys; ++k) times.push_back(fnCurve.time(k).asUnits(MTime::kSeconds));
    }
}

// Key times are written as single-precision floats, and a glTF sampler's times must rise
// strictly, so two times that the float cannot tell apart count as one.
std::vector<double> poolTimes(std::vector<double> times)
{
    // Sorting first lets one comparison with the last kept time catch every duplicate. For
    // example, 1.0 and 1.0+1e-9 round to the same float, and only 1.0 stays.
    std::sort(times.begin(), times.end());
    std::vector<double> pooled;
    for (double t : times)
        if (pooled.empty() || static_cast<float>(t) != static_cast<float>(pooled.back())) pooled.push_back(t);
    return pooled;
}

// glTF animations start at time 0 and refuse keys before it. Keys before 0 are left out and the
// curves' value at 0 becomes the first key, so that from 0 on the animation plays as keyed.
std::vector<double> startAtTimeZero(std::vector<double> times)
{
    // Expects sorted input, as from poolTimes, since only a leading run of negative times is
    // removed. {-0.5, 0.25, 1} becomes {0, 0.25, 1}, {-0.5, 0, 1} becomes {0, 1}, and all-negative
    // input gives {0}.
    if (times.empty() || times.front() >= 0.0) return times;
    const auto firstFromZero = std::find_if(times.begin(), times.end(), [](double t) { return t >= 0.0; });
    times.erase(times.begin(), firstFromZero);
    if (times.empty() || times.front() != 0.0) times.insert(times.begin(), 0.0);
    return times;
}

void warnOfKeysBeforeTimeZero(const std::vector<MObject>& curves)
{
    for (const MObject& curve : curves) {
        const MFnAnimCurve fnCurve(curve);
        // Only the first key is checked, as a curve keeps its keys in time order.
        if (fnCurve.numKeyframes() == 0 || fnCurve.time(0).asUnits(MTime::kSeconds) >= 0.0) continue;
        std::cerr << "Warning: Animation curve " << fnCurve.name().asChar()
                  << " has keys before time 0; it is written from time 0 on, starting with its value there.\n";
    }
}

std::vector<MVector> sampleChannels(const KeyedChannelKind& kind, const std::vector<double>& times, const MVector& base)
{
    // Each sample starts as base, so components without a curve keep the static value.
    std::vector<MVector> samples(times.size(), base);
    for (const KeyedChannel& channel : kind.channels) {
        for (const MObject& curve : channel.curves) {
            const MFnAnimCurve fnCurve(curve);
            for (size_t k = 0; k < times.size(); ++k) {
                const double value = fnCurve.evaluate(MTime(times[k], MTime::kSeconds));
                // Any component other than 0 or 1 goes to z.
                if (channel.component == 0) samples[k].x = value;
                else if (channel.component == 1) samples[k].y = value;
                else samples[k].z = value;
            }
        }
    }
    return samples;
}

MVector sampleChannelsAt(const KeyedChannelKind* kind, double time, const MVector& base)
{
    // A null kind means nothing is keyed, and base comes back unchanged.
    return kind ? sampleChannels(*kind, {time}, base).front() : base;
}

MQuaternion composeRotation(const MVector& angles, MTransformationMatrix::RotationOrder order,
                            const MQuaternion& rotateOrientation, const MQuaternion& jointOrientation)
{
    MTransformationMatrix rotation;
    const double values[3] = {angles.x, angles.y, angles.z};
    // The angles are applied in the node's own rotation order, not always x, y, z.
    rotation.setRotation(values, order);
    return rotateOrientation * rotation.rotation() * jointOrientation;
}

bool holdFromKeyToKey(const std::vector<MObject>& curves)
{
    bool anySegment = false;
    for (const MObject& curve : curves) {
        const MFnAnimCurve fnCurve(curve);
        const unsigned int keys = fnCurve.numKeyframes();
        // A curve with fewer than two keys has no segment and neither helps nor blocks.
        for (unsigned int k = 0; k + 1 < keys; ++k) {
            anySegment = true;
            // A single non-stepped out tangent anywhere makes the whole set false.
            if (fnCurve.outTangentType(k) != MFnAnimCurve::kTangentStep) return false;
        }
    }
    return anySegment;
}

std::vector<MObject> curvesOf(const KeyedChannelKind& kind)
{
    std::vector<MObject> curves;
    for (const KeyedChannel& channel : kind.channels) curves.insert(curves.end(), channel.curves.begin(), channel.curves.end());
    return curves;
}

std::vector<double> jumpTimes(const std::vector<MObject>& curves)
{
    std::vector<double> jumps;
    for (const MObject& curve : curves) {
        const MFnAnimCurve fnCurve(curve);
        const unsigned int keys = fnCurve.numKeyframes();
        // A stepped key followed by an equal value makes no visible jump. Keys 0, 0, 5 at times 1,
        // 2, 3, all stepped, give only time 3. The result is neither sorted nor deduplicated
        // across curves.
        for (unsigned int k = 0; k + 1 < keys; ++k)
            if (fnCurve.outTangentType(k) == MFnAnimCurve::kTangentStep && fnCurve.value(k) != fnCurve.value(k + 1))
                jumps.push_back(fnCurve.time(k + 1).asUnits(MTime::kSeconds));
    }
    return jumps;
}

double changeBetween(const std::vector<MObject>& curves, double from, double to)
{
    double change = 0.0;
    // Absolute changes are summed per curve, so opposite moves do not cancel: one curve rising 2
    // and another falling 3 give 5.
    for (const MObject& curve : curves) change += std::abs(evaluateAt(curve, to) - evaluateAt(curve, from));
    return change;
}
