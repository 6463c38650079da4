#include "maya/animation_reader.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <unordered_map>
#include <string_view>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtx/matrix_decompose.hpp>
#include <maya/MDagPath.h>
#include <maya/MEulerRotation.h>
#include <maya/MFn.h>
#include <maya/MFnAnimCurve.h>
#include <maya/MFnBlendShapeDeformer.h>
#include <maya/MFnIkJoint.h>
#include <maya/MFnTransform.h>
#include <maya/MAnimUtil.h>
#include <maya/MDistance.h>
#include <maya/MIntArray.h>
#include <maya/MItSelectionList.h>
#include <maya/MObjectArray.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MQuaternion.h>
#include <maya/MSelectionList.h>
#include <maya/MTime.h>
#include <maya/MTransformationMatrix.h>
#include <maya/MVector.h>

#include "maya/deformer_reader.h"
#include "maya/joint_skin_reader.h"
#include "maya/mesh_reader.h"
#include "model/animation.h"
#include "model/mesh.h"
#include "model/node.h"
#include "model/rotation_keys.h"
#include "model/skin.h"
#include "model/transform.h"

namespace {

using NodePtr = std::shared_ptr<ovo::Node>;

// A DAG path of the host scene with the scene nodes read from it.
struct ResolvedPath {
    MDagPath path;
    NodeList nodes;
};

std::vector<ResolvedPath> resolveSourcePaths(const NodeList& nodes)
{
    // Keyed by views of the nodes' own paths: copies would cost as much again as the paths of a
    // deep hierarchy, which grow with the square of its depth. The paths are asked for in order.
    std::unordered_map<std::string_view, NodeList> bySourcePath;
    for (const NodePtr& node : nodes) bySourcePath[node->getSourcePath()].push_back(node);
    std::vector<std::string_view> sourcePaths;
    sourcePaths.reserve(bySourcePath.size());
    for (const auto& entry : bySourcePath) sourcePaths.push_back(entry.first);
    std::sort(sourcePaths.begin(), sourcePaths.end());

    MSelectionList list;
    for (const std::string_view sourcePath : sourcePaths) list.add(MString(std::string(sourcePath).c_str()));

    std::vector<ResolvedPath> resolved;
    for (MItSelectionList items(list, MFn::kDagNode); !items.isDone(); items.next()) {
        ResolvedPath item;
        if (items.getDagPath(item.path) != MStatus::kSuccess) continue;
        const MString fullPath = item.path.fullPathName();
        const auto found = bySourcePath.find(std::string_view(fullPath.asChar(), fullPath.length()));
        if (found != bySourcePath.end()) item.nodes = found->second;
        resolved.push_back(item);
    }
    return resolved;
}

// The animation curves that drive a plug.
std::vector<MObject> findCurves(const MPlug& plug)
{
    std::vector<MObject> curves;
    MObjectArray animation;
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
        times.reserve(times.size() + keys);
        for (unsigned int k = 0; k < keys; ++k) times.push_back(fnCurve.time(k).asUnits(MTime::kSeconds));
    }
}

// Ascending, each time once. Key times are written as single-precision floats, and a glTF
// sampler's times must rise strictly, so two times that the float cannot tell apart count as one.
std::vector<double> poolTimes(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    std::vector<double> pooled;
    pooled.reserve(times.size());
    for (double t : times)
        if (pooled.empty() || static_cast<float>(t) != static_cast<float>(pooled.back())) pooled.push_back(t);
    return pooled;
}

std::shared_ptr<ovo::AnimationCurve> makeCurve(std::vector<float> values)
{
    auto curve = std::make_shared<ovo::AnimationCurve>();
    curve->interpolation = 0;
    curve->values = std::move(values);
    return curve;
}

std::vector<float> asFloats(const std::vector<double>& values)
{
    return std::vector<float>(values.begin(), values.end());
}

// One animated channel of a transform: the curves of a plug and which component it drives.
struct Channel {
    int component = 0;
    std::vector<MObject> curves;
};

// The channels of one kind ("translate", "rotate" or "scale") and their pooled key times.
struct ChannelKind {
    std::vector<Channel> channels;
    std::vector<double> times;
};

// Samples of one channel kind: every sample starts at the static value, and each animated
// component takes its curves' values at the pooled times (the last curve of a plug stands).
std::vector<MVector> sampleChannels(const ChannelKind& kind, const std::vector<double>& times, const MVector& base)
{
    std::vector<MVector> samples(times.size(), base);
    for (const Channel& channel : kind.channels) {
        for (const MObject& curve : channel.curves) {
            const MFnAnimCurve fnCurve(curve);
            for (size_t k = 0; k < times.size(); ++k) {
                const double value = fnCurve.evaluate(MTime(times[k], MTime::kSeconds));
                if (channel.component == 0) samples[k].x = value;
                else if (channel.component == 1) samples[k].y = value;
                else samples[k].z = value;
            }
        }
    }
    return samples;
}

// Translation samples, like the static translations and the positions, in the user-interface
// length unit; in centimetres they stay as they are.
std::vector<MVector> inUIUnit(std::vector<MVector> samples)
{
    for (MVector& v : samples) {
        v.x = MDistance::internalToUI(v.x);
        v.y = MDistance::internalToUI(v.y);
        v.z = MDistance::internalToUI(v.z);
    }
    return samples;
}

std::shared_ptr<ovo::AnimationPath> makeVectorPath(const std::string& name, const std::vector<double>& times,
                                                   const std::vector<MVector>& samples)
{
    std::vector<float> x, y, z;
    x.reserve(samples.size());
    y.reserve(samples.size());
    z.reserve(samples.size());
    for (const MVector& v : samples) {
        x.push_back(static_cast<float>(v.x));
        y.push_back(static_cast<float>(v.y));
        z.push_back(static_cast<float>(v.z));
    }
    auto path = std::make_shared<ovo::AnimationPath>();
    path->name = name;
    path->setCurve("k", makeCurve(asFloats(times)));
    path->setCurve("x", makeCurve(std::move(x)));
    path->setCurve("y", makeCurve(std::move(y)));
    path->setCurve("z", makeCurve(std::move(z)));
    return path;
}

// The composition the node's static rotation is read with.
MQuaternion composeRotation(const MVector& angles, MTransformationMatrix::RotationOrder order,
                            const MQuaternion& rotateOrientation, const MQuaternion& jointOrientation)
{
    MTransformationMatrix rotation;
    const double values[3] = {angles.x, angles.y, angles.z};
    rotation.setRotation(values, order);
    return rotateOrientation * rotation.rotation() * jointOrientation;
}

// A stepped path jumps from key to key and is left as sampled; an interpolated one keeps its
// neighbouring quaternions in one hemisphere.
std::shared_ptr<ovo::AnimationPath> makeRotationPath(const std::vector<double>& times, const std::vector<MVector>& angles,
                                                     MTransformationMatrix::RotationOrder order,
                                                     const MQuaternion& rotateOrientation,
                                                     const MQuaternion& jointOrientation, bool interpolated)
{
    std::vector<glm::quat> rotations;
    rotations.reserve(angles.size());
    for (const MVector& sample : angles) {
        const MQuaternion q = composeRotation(sample, order, rotateOrientation, jointOrientation);
        rotations.push_back(glm::quat(static_cast<float>(q.w), static_cast<float>(q.x), static_cast<float>(q.y),
                                      static_cast<float>(q.z)));
    }
    if (interpolated) ovo::keepInOneHemisphere(rotations);
    std::vector<float> x, y, z, w;
    x.reserve(rotations.size());
    y.reserve(rotations.size());
    z.reserve(rotations.size());
    w.reserve(rotations.size());
    for (const glm::quat& q : rotations) {
        x.push_back(q.x);
        y.push_back(q.y);
        z.push_back(q.z);
        w.push_back(q.w);
    }
    auto path = std::make_shared<ovo::AnimationPath>();
    path->name = "rotation";
    path->setCurve("k", makeCurve(asFloats(times)));
    path->setCurve("x", makeCurve(std::move(x)));
    path->setCurve("y", makeCurve(std::move(y)));
    path->setCurve("z", makeCurve(std::move(z)));
    path->setCurve("w", makeCurve(std::move(w)));
    return path;
}

// The rotation channels sampled at any time, for the keys added within long turns.
ovo::KeyedRotation keyedRotation(const ChannelKind& kind, const MVector& staticAngles,
                                 MTransformationMatrix::RotationOrder order, const MQuaternion& rotateOrientation,
                                 const MQuaternion& jointOrientation)
{
    ovo::KeyedRotation rotation;
    rotation.anglesAt = [&kind, staticAngles](double t) {
        const MVector a = sampleChannels(kind, {t}, staticAngles).front();
        return glm::dvec3(a.x, a.y, a.z);
    };
    rotation.orientationAt = [&kind, staticAngles, order, rotateOrientation, jointOrientation](double t) {
        const MQuaternion q =
            composeRotation(sampleChannels(kind, {t}, staticAngles).front(), order, rotateOrientation, jointOrientation);
        return glm::dquat(q.w, q.x, q.y, q.z);
    };
    return rotation;
}

std::string attributeOf(const MPlug& plug)
{
    const std::string name = plug.name().asChar();
    const size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

// "translateY" gives the kind "translate" and component 1; anything else is no transform channel.
bool classifyChannel(const std::string& attribute, std::string& kind, int& component)
{
    for (const char* prefix : {"translate", "rotate", "scale"}) {
        const std::string p(prefix);
        if (attribute.size() != p.size() + 1 || attribute.compare(0, p.size(), p) != 0) continue;
        const char axis = attribute.back();
        if (axis < 'X' || axis > 'Z') return false;
        kind = p;
        component = axis - 'X';
        return true;
    }
    return false;
}

constexpr int kStepInterpolation = 1;

// glTF animations start at time 0 and refuse keys before it. Keys before 0 are left out and the
// curves' value at 0 becomes the first key, so that from 0 on the animation plays as keyed.
std::vector<double> startAtTimeZero(std::vector<double> times)
{
    if (times.empty() || times.front() >= 0.0) return times;
    const auto firstFromZero = std::find_if(times.begin(), times.end(), [](double t) { return t >= 0.0; });
    times.erase(times.begin(), firstFromZero);
    if (times.empty() || times.front() != 0.0) times.insert(times.begin(), 0.0);
    return times;
}

// One warning for each curve of a written channel that has keys before time 0.
void warnOfKeysBeforeTimeZero(const std::vector<MObject>& curves)
{
    for (const MObject& curve : curves) {
        const MFnAnimCurve fnCurve(curve);
        if (fnCurve.numKeyframes() == 0 || fnCurve.time(0).asUnits(MTime::kSeconds) >= 0.0) continue;
        std::cerr << "Warning: Animation curve " << fnCurve.name().asChar()
                  << " has keys before time 0; it is written from time 0 on, starting with its value there.\n";
    }
}

// Whether the curves hold each key's value until the next key (every key before the last has a
// stepped out tangent) and at least one of them has two keys to hold between. Samples taken at
// the key times of such curves, interpolated linearly, would turn every hold into a ramp.
bool holdFromKeyToKey(const std::vector<MObject>& curves)
{
    bool anySegment = false;
    for (const MObject& curve : curves) {
        const MFnAnimCurve fnCurve(curve);
        const unsigned int keys = fnCurve.numKeyframes();
        for (unsigned int k = 0; k + 1 < keys; ++k) {
            anySegment = true;
            if (fnCurve.outTangentType(k) != MFnAnimCurve::kTangentStep) return false;
        }
    }
    return anySegment;
}

std::vector<MObject> curvesOf(const ChannelKind& kind)
{
    std::vector<MObject> curves;
    for (const Channel& channel : kind.channels) curves.insert(curves.end(), channel.curves.begin(), channel.curves.end());
    return curves;
}

// A path whose curves all hold from key to key is written with stepped interpolation: its
// samples are the key values, and a stepped sampler holds each until the next. A path that mixes
// held and interpolated curves stays linear.
void stepPathIfHeld(ovo::AnimationPath& path, const std::vector<MObject>& curves)
{
    if (!holdFromKeyToKey(curves)) return;
    for (auto& entry : path.curves)
        if (entry.second) entry.second->interpolation = kStepInterpolation;
}

// glTF animates only nodes that carry translation, rotation and scale, while the parts of a split
// mesh hold their node's transform as one matrix. An animated part gets the node's own
// translation, rotation and scale back, read from the host as for any node, when its matrix is
// still theirs; a matrix changed since (a frozen skinned mesh's identity) is taken apart instead.
void giveTargetsTranslationRotationScale(const NodeList& targets, const MDagPath& path)
{
    for (const NodePtr& node : targets) {
        ovo::Transform& transform = *node->getTransform();
        if (transform.isTRS()) continue;
        const glm::mat4 matrix = transform.getMatrix();
        auto fromHost = std::make_shared<ovo::Node>();
        setNodeTransformFromDag(path, fromHost);
        const ovo::Transform& own = *fromHost->getTransform();
        if (own.getMatrix() == matrix) {
            transform.setTRS(own.getTranslation(), own.getRotation(), own.getScale());
            continue;
        }
        glm::vec3 scale, translation, skew;
        glm::quat rotation;
        glm::vec4 perspective;
        if (glm::decompose(matrix, scale, rotation, translation, skew, perspective))
            transform.setTRS(translation, glm::normalize(rotation), scale);
        else
            transform.setTRS(glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(1.0f));
    }
}

std::shared_ptr<ovo::AnimationInstruction> createTransformInstruction(const ResolvedPath& resolved)
{
    MPlugArray plugs;
    MAnimUtil::findAnimatedPlugs(resolved.path, plugs, false);
    if (plugs.length() == 0) return nullptr;

    const MFnTransform transform(resolved.path);
    const MVector t0 = transform.getTranslation(MSpace::kTransform);
    MEulerRotation e0;
    transform.getRotation(e0);
    double s0[3] = {1.0, 1.0, 1.0};
    transform.getScale(s0);
    const MQuaternion rotateOrientation = transform.rotateOrientation(MSpace::kTransform);
    const MTransformationMatrix::RotationOrder order = transform.rotationOrder();
    MQuaternion jointOrientation;
    const MFnIkJoint joint(resolved.path);
    if (joint.getOrientation(jointOrientation) != MStatus::kSuccess) jointOrientation = MQuaternion();

    std::map<std::string, ChannelKind> kinds;
    for (unsigned int i = 0; i < plugs.length(); ++i) {
        const std::vector<MObject> curves = findCurves(plugs[i]);
        if (curves.empty()) continue;
        std::string kind;
        int component = 0;
        if (!classifyChannel(attributeOf(plugs[i]), kind, component)) continue;
        ChannelKind& channels = kinds[kind];
        channels.channels.push_back(Channel{component, curves});
        appendKeyTimes(channels.times, curves);
        warnOfKeysBeforeTimeZero(curves);
    }

    auto instruction = std::make_shared<ovo::AnimationInstruction>();
    instruction->targets = resolved.nodes;
    // A channel reported as animated whose curves hold no key has nothing to sample; an empty
    // sampler would not be valid glTF, so such a kind gives no path.
    auto pooledTimes = [&kinds](const char* kind) {
        const auto found = kinds.find(kind);
        return found == kinds.end() ? std::vector<double>() : startAtTimeZero(poolTimes(std::move(found->second.times)));
    };
    const std::vector<double> translationTimes = pooledTimes("translate");
    if (!translationTimes.empty())
        instruction->paths.push_back(makeVectorPath(
            "translation", translationTimes, inUIUnit(sampleChannels(kinds["translate"], translationTimes, t0))));
    std::vector<double> rotationTimes = pooledTimes("rotate");
    if (!rotationTimes.empty()) {
        const MVector angles(e0.x, e0.y, e0.z);
        const ChannelKind& rotate = kinds["rotate"];
        // A stepped sampler jumps from key to key, so only an interpolated one needs keys within long turns.
        const bool interpolated = !holdFromKeyToKey(curvesOf(rotate));
        if (interpolated)
            rotationTimes = ovo::addKeysWithinHalfTurns(
                rotationTimes, keyedRotation(rotate, angles, order, rotateOrientation, jointOrientation));
        instruction->paths.push_back(makeRotationPath(rotationTimes, sampleChannels(rotate, rotationTimes, angles), order,
                                                      rotateOrientation, jointOrientation, interpolated));
    }
    const std::vector<double> scaleTimes = pooledTimes("scale");
    if (!scaleTimes.empty())
        instruction->paths.push_back(
            makeVectorPath("scale", scaleTimes, sampleChannels(kinds["scale"], scaleTimes, MVector(s0[0], s0[1], s0[2]))));

    for (const auto& path : instruction->paths) {
        const char* kind = path->name == "translation" ? "translate" : path->name == "rotation" ? "rotate" : "scale";
        stepPathIfHeld(*path, curvesOf(kinds[kind]));
    }

    if (instruction->paths.empty()) return nullptr;
    giveTargetsTranslationRotationScale(instruction->targets, resolved.path);
    return instruction;
}

// The transform nodes grouped for animation: the nodes of a skin together, any other node on
// its own. Groups come in the order their first node is met.
struct NodeGroup {
    std::string name;
    NodeList nodes;
};

std::vector<NodeGroup> groupTransformNodes(const NodeList& nodes, const std::vector<std::shared_ptr<ovo::Skin>>& skins)
{
    std::vector<NodeGroup> groups;
    std::map<const ovo::Skin*, size_t> groupOfSkin;
    for (const NodePtr& node : nodes) {
        const ovo::Skin* owner = nullptr;
        for (const auto& skin : skins) {
            if (!skin) continue;
            if (std::find(skin->joints.begin(), skin->joints.end(), node) != skin->joints.end()) {
                owner = skin.get();
                break;
            }
        }
        if (!owner) {
            groups.push_back(NodeGroup{"Transform:" + node->getName(), NodeList{node}});
            continue;
        }
        const auto found = groupOfSkin.find(owner);
        if (found != groupOfSkin.end()) {
            groups[found->second].nodes.push_back(node);
            continue;
        }
        groupOfSkin[owner] = groups.size();
        groups.push_back(NodeGroup{"Skin:" + owner->name, NodeList{node}});
    }
    return groups;
}

// Which weight element each morph target of the shape follows, in the order the deformer
// reader made the targets: one entry per target shape, so that an index with in-between
// shapes gives each of them the element's weight, and an index without live targets none.
std::vector<unsigned int> morphTargetElements(const MFnBlendShapeDeformer& deformer)
{
    std::vector<unsigned int> elements;
    MObjectArray baseObjects;
    deformer.getBaseObjects(baseObjects);
    if (baseObjects.length() == 0) return elements;
    MIntArray weightIndices;
    deformer.weightIndexList(weightIndices);
    for (unsigned int i = 0; i < weightIndices.length(); ++i) {
        MObjectArray targets;
        deformer.getTargets(baseObjects[0], weightIndices[i], targets);
        elements.insert(elements.end(), targets.length(), static_cast<unsigned int>(weightIndices[i]));
    }
    return elements;
}

// The nodes whose mesh has exactly this many morph targets; a sampler of another width would
// not fit their meshes.
NodeList nodesWithTargetCount(const NodeList& nodes, size_t count)
{
    NodeList kept;
    for (const NodePtr& node : nodes) {
        const auto& mesh = node->getMesh();
        if (mesh && mesh->morphTargets && mesh->morphTargets->targets.size() == count) kept.push_back(node);
    }
    return kept;
}

std::shared_ptr<ovo::Animation> createMorphWeightAnimation(const ResolvedPath& resolved)
{
    MDagPath shapePath(resolved.path);
    shapePath.extendToShape();
    const MObject source = findDirectDeformer(shapePath, "blendShape");
    if (source.isNull()) return nullptr;
    MStatus status;
    const MFnBlendShapeDeformer deformer(source, &status);
    if (status != MStatus::kSuccess) return nullptr;
    const MPlug weight = deformer.findPlug("weight", true, &status);
    if (status != MStatus::kSuccess) return nullptr;
    weight.evaluateNumElements(&status);
    if (status != MStatus::kSuccess) return nullptr;

    // A glTF weights sampler holds one value per morph target of the mesh at every key.
    const std::vector<unsigned int> elements = morphTargetElements(deformer);
    const NodeList targets = nodesWithTargetCount(resolved.nodes, elements.size());
    if (elements.empty() || targets.empty()) return nullptr;

    std::map<unsigned int, std::vector<MObject>> curvesOfElement;
    std::vector<double> times;
    for (unsigned int element : elements) {
        if (curvesOfElement.count(element)) continue;
        const MPlug plug = weight.elementByLogicalIndex(element, &status);
        if (status != MStatus::kSuccess) continue;
        const std::vector<MObject> curves = findCurves(plug);
        curvesOfElement[element] = curves;
        std::vector<double> elementTimes;
        appendKeyTimes(elementTimes, curves);
        for (double t : elementTimes) times.push_back(static_cast<float>(t));
        warnOfKeysBeforeTimeZero(curves);
    }
    times = startAtTimeZero(poolTimes(times));
    if (times.empty()) return nullptr;

    const size_t targetCount = elements.size();
    std::vector<float> values(times.size() * targetCount, 0.0f);
    for (size_t target = 0; target < targetCount; ++target) {
        for (const MObject& curve : curvesOfElement[elements[target]]) {
            const MFnAnimCurve fnCurve(curve);
            for (size_t k = 0; k < times.size(); ++k)
                values[k * targetCount + target] =
                    static_cast<float>(fnCurve.evaluate(MTime(times[k], MTime::kSeconds)));
        }
    }

    auto path = std::make_shared<ovo::AnimationPath>();
    path->name = "weights";
    path->setCurve("k", makeCurve(asFloats(times)));
    path->setCurve("w", makeCurve(std::move(values)));
    std::vector<MObject> weightCurves;
    for (const auto& entry : curvesOfElement) weightCurves.insert(weightCurves.end(), entry.second.begin(), entry.second.end());
    stepPathIfHeld(*path, weightCurves);
    auto instruction = std::make_shared<ovo::AnimationInstruction>();
    instruction->targets = targets;
    instruction->paths.push_back(path);
    auto animation = std::make_shared<ovo::Animation>();
    animation->name = std::string("Morph:") + resolved.path.partialPathName().asChar();
    animation->instructions.push_back(instruction);
    return animation;
}

}  // namespace

AnimationList createAnimations(const std::shared_ptr<ovo::Node>& root)
{
    AnimationList animations;
    createTransformAnimations(animations, root);
    createMorphWeightAnimations(animations, root);
    return animations;
}

void createTransformAnimations(AnimationList& out, const std::shared_ptr<ovo::Node>& root)
{
    NodeList nodes;
    collectTransformNodes(nodes, root);
    for (const NodeGroup& group : groupTransformNodes(nodes, root->getSkins())) {
        auto animation = std::make_shared<ovo::Animation>();
        animation->name = group.name;
        for (const ResolvedPath& resolved : resolveSourcePaths(group.nodes)) {
            auto instruction = createTransformInstruction(resolved);
            if (instruction) animation->instructions.push_back(instruction);
        }
        if (!animation->instructions.empty()) out.push_back(animation);
    }
}

void createMorphWeightAnimations(AnimationList& out, const std::shared_ptr<ovo::Node>& root)
{
    NodeList nodes;
    collectMorphNodes(nodes, root);
    for (const ResolvedPath& resolved : resolveSourcePaths(nodes)) {
        auto animation = createMorphWeightAnimation(resolved);
        if (animation) out.push_back(animation);
    }
}
