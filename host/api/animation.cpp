// MFnAnimCurve and MAnimUtil.

#include "dag_access.h"
#include "object_kinds.h"
#include "plug_access.h"

#include <maya/MAnimUtil.h>
#include <maya/MFnAnimCurve.h>

#include <algorithm>

namespace {

// rfind at position 0 is a prefix test, so any node type beginning with "animCurve" counts; a null
// node never does.
bool isCurve(const host::NodePtr& n) { return n && n->type().rfind("animCurve", 0) == 0; }

// The curve feeding a plug directly, or null.
host::NodePtr curveFeeding(const host::PlugRef& plug)
{
    // Only the node directly connected as the source is checked; a curve that reaches the plug
    // through another node is not found.
    const host::PlugRef source = host::currentScene().sourceOf(plug);
    return isCurve(source.node) ? source.node : nullptr;
}

// The curve when it has a key at the index; null (an invalid parameter) otherwise.
host::NodePtr curveWithKey(const MObject& curve, unsigned int index, MStatus* ReturnStatus)
{
    auto n = host::nodeOf(curve);
    // This bounds check guards the keys[index] reads done by the callers.
    if (!n || index >= n->keys.size()) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return nullptr;
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    return n;
}

MFnAnimCurve::TangentType tangentOf(host::TangentType t)
{
    // Step and Flat map to their own kinds; Linear falls through to the linear result after the
    // switch.
    switch (t) {
    case host::TangentType::Step: return MFnAnimCurve::kTangentStep;
    case host::TangentType::Flat: return MFnAnimCurve::kTangentFlat;
    case host::TangentType::Linear: break;
    }
    return MFnAnimCurve::kTangentLinear;
}

// Destination plugs of `node` that a curve feeds directly, in attribute order.
std::vector<host::PlugKey> animatedKeys(const host::NodePtr& node)
{
    std::vector<host::PlugKey> keys;
    // When the node has no incoming connections, incomingOf gives null and the list stays empty.
    if (const auto* incoming = host::currentScene().connectionTable().incomingOf(*node))
        for (const auto& [key, source] : *incoming)  // ordered by key, each once
            if (isCurve(source.node))
                keys.push_back(key);
    return keys;
}

void collectAnimated(const host::NodePtr& node, bool followHierarchy, MPlugArray& plugs)
{
    // A node's own plugs are appended before its children's, depth first.
    for (const host::PlugKey& k : animatedKeys(node))
        plugs.append(MPlug(node, k.attribute, k.indices));
    if (followHierarchy)
        for (const host::NodePtr& child : node->children())
            collectAnimated(child, true, plugs);
}

} // namespace

// ---- MFnAnimCurve ----

MFnAnimCurve::MFnAnimCurve(const MObject& object, MStatus* ReturnStatus) { attach(object, ReturnStatus); }

MFnAnimCurve::MFnAnimCurve(const MPlug& plug, MStatus* ReturnStatus)
{
    // Only a curve wired straight into the plug is attached.
    attach(host::objectOf(curveFeeding(host::refOf(plug))), ReturnStatus);
}

MFnAnimCurve::AnimCurveType MFnAnimCurve::animCurveType(MStatus* ReturnStatus) const
{
    auto n = host::nodeOf(object_);
    setStatus(ReturnStatus, n ? MStatus::kSuccess : MStatus::kFailure);
    if (!n)
        return kAnimCurveUnknown;
    // Only these three curve types are recognised; any other "animCurve" type reads as unknown.
    if (n->type() == "animCurveTL")
        return kAnimCurveTL;
    if (n->type() == "animCurveTA")
        return kAnimCurveTA;
    if (n->type() == "animCurveTU")
        return kAnimCurveTU;
    return kAnimCurveUnknown;
}

unsigned int MFnAnimCurve::numKeys(MStatus* ReturnStatus) const
{
    auto n = host::nodeOf(object_);
    setStatus(ReturnStatus, n ? MStatus::kSuccess : MStatus::kFailure);
    return n ? static_cast<unsigned int>(n->keys.size()) : 0u;
}

MTime MFnAnimCurve::time(unsigned int index, MStatus* ReturnStatus) const
{
    auto n = curveWithKey(object_, index, ReturnStatus);
    // Key times are held in seconds, so the MTime is built in seconds.
    return n ? MTime(n->keys[index].time, MTime::kSeconds) : MTime();
}

double MFnAnimCurve::value(unsigned int index, MStatus* ReturnStatus) const
{
    auto n = curveWithKey(object_, index, ReturnStatus);
    return n ? n->keys[index].value : 0.0;
}

MFnAnimCurve::TangentType MFnAnimCurve::inTangentType(unsigned int index, MStatus* ReturnStatus) const
{
    // The span into a key goes as the previous key says.
    auto n = curveWithKey(object_, index, ReturnStatus);
    // Key 0 has no previous key and uses its own tangent; for index 2, key 1's tangent is read.
    return n ? tangentOf(n->keys[index == 0 ? 0 : index - 1].tangent) : kTangentGlobal;
}

MFnAnimCurve::TangentType MFnAnimCurve::outTangentType(unsigned int index, MStatus* ReturnStatus) const
{
    auto n = curveWithKey(object_, index, ReturnStatus);
    // The out tangent is the key's own tangent, which governs the span after it.
    return n ? tangentOf(n->keys[index].tangent) : kTangentGlobal;
}

double MFnAnimCurve::evaluate(const MTime& at, MStatus* ReturnStatus) const
{
    double v = 0.0;
    // On failure v stays 0.0, and only the status tells the failure apart from a real zero value.
    const MStatus s = evaluate(at, v);
    setStatus(ReturnStatus, s.statusCode());
    return v;
}

MStatus MFnAnimCurve::evaluate(const MTime& at, double& value) const
{
    auto n = host::nodeOf(object_);
    if (!n)
        return MStatus::kFailure;
    // The time is converted to seconds to match the stored key times before the scene evaluates
    // the keys.
    value = host::Scene::evaluateCurve(n->keys, at.asUnits(MTime::kSeconds));
    return MStatus::kSuccess;
}

bool MFnAnimCurve::isStatic(MStatus* ReturnStatus) const
{
    auto n = host::nodeOf(object_);
    setStatus(ReturnStatus, n ? MStatus::kSuccess : MStatus::kFailure);
    if (!n)
        return false;
    // Every key is compared with the first, so a curve with zero or one key counts as static;
    // front() is reached only when a key exists.
    for (const host::CurveKey& k : n->keys)
        if (k.value != n->keys.front().value)
            return false;
    return true;
}

// The in tangent is ignored, since a key stores a single tangent for the span that follows it.
unsigned int MFnAnimCurve::addKey(const MTime& at, double value, TangentType, TangentType outTangent,
                                  MStatus* ReturnStatus)
{
    auto n = host::nodeOf(object_);
    if (!n) {
        setStatus(ReturnStatus, MStatus::kFailure);
        return 0;
    }
    host::CurveKey key;
    key.time = at.asUnits(MTime::kSeconds);
    key.value = value;
    // Any tangent kind other than step or flat, kTangentGlobal included, is stored as linear.
    key.tangent = outTangent == kTangentStep   ? host::TangentType::Step
                  : outTangent == kTangentFlat ? host::TangentType::Flat
                                               : host::TangentType::Linear;
    // lower_bound relies on keys being sorted by time and keeps them sorted: with keys at 0, 1 and
    // 2 seconds, adding at 1 replaces the middle key, while adding at 1.5 inserts before the key
    // at 2 and returns 2.
    auto it = std::lower_bound(n->keys.begin(), n->keys.end(), key.time,
                               [](const host::CurveKey& k, double t) { return k.time < t; });
    if (it != n->keys.end() && it->time == key.time)
        *it = key;
    else
        it = n->keys.insert(it, key);
    setStatus(ReturnStatus, MStatus::kSuccess);
    return static_cast<unsigned int>(it - n->keys.begin());
}

// ---- MAnimUtil ----

bool MAnimUtil::isAnimated(const MObject& node, bool checkParent, MStatus* ReturnStatus)
{
    auto n = host::nodeOf(node);
    if (!n) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return false;
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    // Only curves connected straight to this node's plugs count.
    if (!animatedKeys(n).empty())
        return true;
    if (checkParent)
        for (const host::Node* p = n->parent(); p && p != host::currentScene().world().get(); p = p->parent())
            if (!animatedKeys(std::const_pointer_cast<host::Node>(p->shared_from_this())).empty())
                return true;
    return false;
}

bool MAnimUtil::isAnimated(const MDagPath& path, bool checkParent, MStatus* ReturnStatus)
{
    return isAnimated(path.node(), checkParent, ReturnStatus);
}

// The parent flag is unused here; the plug counts as animated when findAnimation finds a curve on
// it or on its children.
bool MAnimUtil::isAnimated(const MPlug& plug, bool, MStatus* ReturnStatus)
{
    MObjectArray curves;
    return findAnimation(plug, curves, ReturnStatus);
}

bool MAnimUtil::findAnimatedPlugs(const MDagPath& path, MPlugArray& plugs, bool followHierarchy, MStatus* ReturnStatus)
{
    return findAnimatedPlugs(path.node(), plugs, followHierarchy, ReturnStatus);
}

bool MAnimUtil::findAnimatedPlugs(const MObject& node, MPlugArray& plugs, bool followHierarchy, MStatus* ReturnStatus)
{
    // The array is cleared first, so it is also empty when the call fails.
    plugs.clear();
    auto n = host::nodeOf(node);
    if (!n) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return false;
    }
    collectAnimated(n, followHierarchy, plugs);
    setStatus(ReturnStatus, MStatus::kSuccess);
    return plugs.length() > 0;
}

bool MAnimUtil::findAnimation(const MPlug& plug, MObjectArray& animation, MStatus* ReturnStatus)
{
    animation.clear();
    // A null plug clears the result and reports an invalid parameter.
    if (plug.isNull()) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return false;
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    // The plug's own curve comes first, then one per child plug; the children of an array plug are
    // not searched.
    if (auto curve = curveFeeding(host::refOf(plug)))
        animation.append(MObject(curve));
    if (plug.isCompound() && !plug.isArray())
        for (unsigned int i = 0; i < plug.numChildren(); ++i)
            if (auto curve = curveFeeding(host::refOf(plug.child(i))))
                animation.append(MObject(curve));
    return animation.length() > 0;
}
