#include "maya/animation_reader.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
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

#include "maya/animation_paths.h"
#include "maya/deformer_reader.h"
#include "maya/joint_skin_reader.h"
#include "maya/mesh_reader.h"
#include "maya/transform_channels.h"
#include "maya/baked_placement_animation.h"
#include "model/animation.h"
#include "model/animation_sampling.h"
#include "model/bound.h"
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

// How far a reader may stray from the host's curves between two written keys before samples are
// added there: for rotations in radians, for translations as a share of the model's size, for scale
// factors and blend-shape weights in their own values. A thousandth of the size is what a vertex
// may be off; a tenth of that for each node leaves room for chains of moved and turned nodes.
constexpr double kPlayTolerance = 1e-4;

// The length of the diagonal of the box the exported meshes fill; a scene without extent counts as
// one unit large.
double modelSizeOf(const ovo::Node& root)
{
    const std::shared_ptr<ovo::Bound>& bound = root.getBound();
    if (!bound || glm::any(glm::lessThan(bound->max, bound->min))) return 1.0;
    const double size = glm::length(glm::dvec3(bound->max) - glm::dvec3(bound->min));
    return std::isfinite(size) && size > 0.0 ? size : 1.0;
}

glm::dvec3 asVec3(const MVector& v) { return glm::dvec3(v.x, v.y, v.z); }

glm::dvec3 inUIUnit(const MVector& v)
{
    return glm::dvec3(MDistance::internalToUI(v.x), MDistance::internalToUI(v.y), MDistance::internalToUI(v.z));
}

std::vector<double> asValue(const glm::dvec3& v) { return {v.x, v.y, v.z}; }
std::vector<double> asValue(const glm::dquat& q) { return {q.x, q.y, q.z, q.w}; }

glm::dquat asDquat(const MQuaternion& q) { return glm::dquat(q.w, q.x, q.y, q.z); }

// The times to write a property at: the key times, and where the curves are not held from key to
// key, a hold before every jump and samples wherever a reader would stray from the curves.
std::vector<double> timesToPlayTrue(std::vector<double> times, const std::vector<MObject>& curves,
                                    const ovo::SampledProperty& property)
{
    if (holdFromKeyToKey(curves)) return times;
    times = ovo::addHoldsBeforeJumps(times, jumpTimes(curves));
    return ovo::addSamplesWhereReadersStray(times, property);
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

std::shared_ptr<ovo::AnimationInstruction> createTransformInstruction(const ResolvedPath& resolved, double modelSize)
{
    KeyedTransform transform;
    if (!readKeyedTransform(resolved.path, transform, true)) return nullptr;

    auto instruction = std::make_shared<ovo::AnimationInstruction>();
    instruction->targets = resolved.nodes;
    // A channel reported as animated whose curves hold no key has nothing to sample; an empty
    // sampler would not be valid glTF, so such a kind gives no path.
    auto pooledTimes = [&transform](const char* kind) {
        const auto found = transform.kinds.find(kind);
        return found == transform.kinds.end() ? std::vector<double>()
                                              : startAtTimeZero(poolTimes(std::move(found->second.times)));
    };

    std::vector<double> translationTimes = pooledTimes("translate");
    if (!translationTimes.empty()) {
        const KeyedChannelKind& translate = *transform.kind("translate");
        ovo::SampledProperty property{ovo::SamplePlayback::Distance, [&](double t) {
                                          return asValue(inUIUnit(sampleChannelsAt(&translate, t, transform.translation)));
                                      },
                                      kPlayTolerance * modelSize};
        translationTimes = timesToPlayTrue(translationTimes, curvesOf(translate), property);
        std::vector<glm::dvec3> samples;
        for (const MVector& v : sampleChannels(translate, translationTimes, transform.translation))
            samples.push_back(inUIUnit(v));
        instruction->paths.push_back(makeVectorPath("translation", translationTimes, samples));
    }

    // The rotation turns with its own angles and with keyed rotate axes and joint orients.
    std::vector<double> turnTimes;
    std::vector<MObject> turnCurves;
    for (const KeyedChannelKind* kind : transform.turningKinds()) {
        turnTimes.insert(turnTimes.end(), kind->times.begin(), kind->times.end());
        const std::vector<MObject> curves = curvesOf(*kind);
        turnCurves.insert(turnCurves.end(), curves.begin(), curves.end());
    }
    std::vector<double> rotationTimes = turnTimes.empty() ? turnTimes : startAtTimeZero(poolTimes(turnTimes));
    if (!rotationTimes.empty()) {
        const KeyedChannelKind* rotate = transform.kind("rotate");
        ovo::KeyedRotation rotation;
        rotation.anglesAt = [&](double t) { return asVec3(sampleChannelsAt(rotate, t, transform.angles)); };
        rotation.orientationAt = [&](double t) { return asDquat(transform.rotationAt(t)); };
        if (transform.kind("rotateAxis") || transform.kind("jointOrient"))
            rotation.turnBound = [&](double from, double to) { return changeBetween(turnCurves, from, to); };
        // A stepped sampler jumps from key to key, so only an interpolated one needs keys within long turns.
        const bool interpolated = !holdFromKeyToKey(turnCurves);
        if (interpolated) rotationTimes = ovo::addKeysWithinHalfTurns(rotationTimes, rotation);
        ovo::SampledProperty property{ovo::SamplePlayback::Rotation,
                                      [&](double t) { return asValue(rotation.orientationAt(t)); }, kPlayTolerance};
        rotationTimes = timesToPlayTrue(rotationTimes, turnCurves, property);
        std::vector<glm::dquat> samples;
        for (double t : rotationTimes) samples.push_back(asDquat(transform.rotationAt(t)));
        instruction->paths.push_back(makeRotationPath(rotationTimes, samples, interpolated));
    }

    std::vector<double> scaleTimes = pooledTimes("scale");
    if (!scaleTimes.empty()) {
        const KeyedChannelKind& scale = *transform.kind("scale");
        ovo::SampledProperty property{ovo::SamplePlayback::Largest,
                                      [&](double t) { return asValue(asVec3(sampleChannelsAt(&scale, t, transform.scale))); },
                                      kPlayTolerance};
        scaleTimes = timesToPlayTrue(scaleTimes, curvesOf(scale), property);
        std::vector<glm::dvec3> samples;
        for (const MVector& v : sampleChannels(scale, scaleTimes, transform.scale)) samples.push_back(asVec3(v));
        instruction->paths.push_back(makeVectorPath("scale", scaleTimes, samples));
    }

    for (const auto& path : instruction->paths) {
        if (path->name == "rotation") stepPathIfHeld(*path, turnCurves);
        else stepPathIfHeld(*path, curvesOf(*transform.kind(path->name == "translation" ? "translate" : "scale")));
    }

    if (instruction->paths.empty()) return nullptr;
    giveTargetsTranslationRotationScale(instruction->targets, resolved.path);
    return instruction;
}

std::string hostParentPath(const std::string& path)
{
    const size_t bar = path.rfind('|');
    return bar == std::string::npos ? std::string() : path.substr(0, bar);
}

// Whether the node's transform in the file is still the one of the host transform it was read from.
bool holdsItsHostTransform(const ovo::Node& node)
{
    MSelectionList list;
    list.add(MString(node.getSourcePath().c_str()));
    MItSelectionList items(list, MFn::kDagNode);
    MDagPath path;
    if (items.isDone() || items.getDagPath(path) != MStatus::kSuccess) return true;
    auto fromHost = std::make_shared<ovo::Node>();
    setNodeTransformFromDag(path, fromHost);
    return fromHost->getTransform()->getMatrix() == node.getTransform()->getMatrix();
}

// The nodes that freezing the skinned meshes moved: reset to the identity, given their parent's
// place, or hung below another node than their host parent's; and every node below them.
void collectMovedNodes(const NodePtr& node, const NodePtr& parent, bool parentMoved, std::set<const ovo::Node*>& out)
{
    bool moved = parentMoved;
    const std::string& source = node->getSourcePath();
    if (!moved && node->getTransform() && !source.empty() && source[0] == '|') {
        const std::string expectedParent = parent ? parent->getSourcePath() : std::string();
        moved = hostParentPath(source) != expectedParent || !holdsItsHostTransform(*node);
    }
    if (moved) out.insert(node.get());
    for (const NodePtr& child : node->getChildren()) collectMovedNodes(child, node, moved, out);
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
    auto weightsAt = [&](double t) {
        std::vector<double> weights(targetCount, 0.0);
        for (size_t target = 0; target < targetCount; ++target)
            for (const MObject& curve : curvesOfElement[elements[target]])
                weights[target] = MFnAnimCurve(curve).evaluate(MTime(t, MTime::kSeconds));
        return weights;
    };
    std::vector<MObject> weightCurves;
    for (const auto& entry : curvesOfElement) weightCurves.insert(weightCurves.end(), entry.second.begin(), entry.second.end());
    times = timesToPlayTrue(times, weightCurves,
                            ovo::SampledProperty{ovo::SamplePlayback::Largest, weightsAt, kPlayTolerance});

    std::vector<float> values;
    values.reserve(times.size() * targetCount);
    for (double t : times)
        for (double w : weightsAt(t)) values.push_back(static_cast<float>(w));

    auto path = std::make_shared<ovo::AnimationPath>();
    path->name = "weights";
    path->setCurve("k", makeCurve(asFloats(times)));
    path->setCurve("w", makeCurve(std::move(values)));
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

AnimationList createAnimations(const std::shared_ptr<ovo::Node>& root, bool meshesInWorldSpace,
                               bool skinnedMeshesFrozen)
{
    AnimationList animations;
    if (meshesInWorldSpace)
        createBakedPlacementAnimations(animations, root, modelSizeOf(*root), kPlayTolerance, nullptr);
    else
        createTransformAnimations(animations, root, skinnedMeshesFrozen);
    createMorphWeightAnimations(animations, root);
    return animations;
}

void createTransformAnimations(AnimationList& out, const std::shared_ptr<ovo::Node>& root, bool skinnedMeshesFrozen)
{
    NodeList nodes;
    collectTransformNodes(nodes, root);
    const double modelSize = modelSizeOf(*root);
    // Nodes that freezing moved play the host's move from where the file holds them; the others
    // play their own keys.
    std::set<const ovo::Node*> moved;
    if (skinnedMeshesFrozen)
        for (const NodePtr& child : root->getChildren()) collectMovedNodes(child, nullptr, false, moved);
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(), [&](const NodePtr& node) { return moved.count(node.get()) > 0; }),
                nodes.end());
    for (const NodeGroup& group : groupTransformNodes(nodes, root->getSkins())) {
        auto animation = std::make_shared<ovo::Animation>();
        animation->name = group.name;
        for (const ResolvedPath& resolved : resolveSourcePaths(group.nodes)) {
            auto instruction = createTransformInstruction(resolved, modelSize);
            if (instruction) animation->instructions.push_back(instruction);
        }
        if (!animation->instructions.empty()) out.push_back(animation);
    }
    if (!moved.empty()) createBakedPlacementAnimations(out, root, modelSize, kPlayTolerance, &moved);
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
