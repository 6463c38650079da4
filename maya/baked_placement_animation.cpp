#include "maya/baked_placement_animation.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/quaternion.hpp>
#include <maya/MAnimUtil.h>
#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MPlugArray.h>
#include <maya/MFn.h>
#include <maya/MItSelectionList.h>
#include <maya/MSelectionList.h>

#include "maya/animation_paths.h"
#include "maya/deformer_reader.h"
#include "maya/joint_skin_reader.h"
#include "maya/mesh_reader.h"
#include "maya/transform_channels.h"
#include "model/animation.h"
#include "model/animation_sampling.h"
#include "model/node.h"
#include "model/rotation_keys.h"
#include "model/transform.h"

namespace {

using NodePtr = std::shared_ptr<ovo::Node>;

// A host transform and the transforms above it, top first, by full path name, each with its
// current values and keys; read once for all the nodes that share them.
class ChainReader {
public:
    // The chain of the DAG node at a full path name; empty when the host has no such node.
    const std::vector<std::pair<std::string, const KeyedTransform*>>& chainOf(const std::string& fullPath)
    {
        auto found = chains_.find(fullPath);
        if (found != chains_.end()) return found->second;
        std::vector<std::pair<std::string, const KeyedTransform*>>& chain = chains_[fullPath];
        MSelectionList list;
        list.add(MString(fullPath.c_str()));
        MItSelectionList items(list, MFn::kDagNode);
        MDagPath path;
        if (items.isDone() || items.getDagPath(path) != MStatus::kSuccess) return chain;
        for (const MDagPath& link : getAncestorDagPaths(path)) {
            const std::string name = link.fullPathName().asChar();
            auto transform = transforms_.find(name);
            if (transform == transforms_.end()) {
                auto keyed = std::make_unique<KeyedTransform>();
                readKeyedTransform(link, *keyed, true);
                transform = transforms_.emplace(name, std::move(keyed)).first;
            }
            chain.emplace_back(name, transform->second.get());
        }
        return chain;
    }

private:
    std::map<std::string, std::unique_ptr<KeyedTransform>> transforms_;
    std::map<std::string, std::vector<std::pair<std::string, const KeyedTransform*>>> chains_;
};

using Chain = std::vector<std::pair<std::string, const KeyedTransform*>>;

glm::dmat4 worldAt(const Chain& chain, double time)
{
    glm::dmat4 m(1.0);
    for (const auto& link : chain) m = m * link.second->localMatrixAt(time);
    return m;
}

glm::dmat4 currentWorld(const Chain& chain)
{
    glm::dmat4 m(1.0);
    for (const auto& link : chain) m = m * link.second->currentLocalMatrix();
    return m;
}

// The transforms of the two chains below the part they share: only their keys can move the one
// relative to the other.
std::vector<const KeyedTransform*> movingLinks(const Chain& node, const Chain& reference)
{
    size_t shared = 0;
    while (shared < node.size() && shared < reference.size() && node[shared].first == reference[shared].first) ++shared;
    std::vector<const KeyedTransform*> links;
    for (size_t i = shared; i < node.size(); ++i) links.push_back(node[i].second);
    for (size_t i = shared; i < reference.size(); ++i) links.push_back(reference[i].second);
    return links;
}

std::vector<MObject> curvesOfKind(const std::vector<const KeyedTransform*>& links, const char* kind)
{
    std::vector<MObject> curves;
    for (const KeyedTransform* link : links)
        if (const KeyedChannelKind* channels = link->kind(kind)) {
            const std::vector<MObject> more = curvesOf(*channels);
            curves.insert(curves.end(), more.begin(), more.end());
        }
    return curves;
}

struct Placement {
    glm::dvec3 translation{0.0};
    glm::dquat rotation{1.0, 0.0, 0.0, 0.0};
    glm::dvec3 scale{1.0};
};

// The matrix as a translation, a rotation and a scale along the rotated axes, when it is one
// (within the tolerance); false for a shear, or for a matrix flattened along more than one axis.
bool asPlacement(const glm::dmat4& m, double tolerance, Placement& out)
{
    out.translation = glm::dvec3(m[3]);
    glm::dvec3 axes[3] = {glm::dvec3(m[0]), glm::dvec3(m[1]), glm::dvec3(m[2])};
    int flat = -1;
    for (int i = 0; i < 3; ++i) {
        out.scale[i] = glm::length(axes[i]);
        if (!std::isfinite(out.scale[i])) return false;
        if (out.scale[i] < 1e-12) {
            if (flat >= 0) return false;
            flat = i;
            continue;
        }
        axes[i] /= out.scale[i];
    }
    if (flat >= 0) axes[flat] = glm::normalize(glm::cross(axes[(flat + 1) % 3], axes[(flat + 2) % 3]));
    for (int i = 0; i < 3; ++i)
        if (std::abs(glm::dot(axes[i], axes[(i + 1) % 3])) > tolerance) return false;
    glm::dmat3 rotation(axes[0], axes[1], axes[2]);
    if (glm::determinant(rotation) < 0.0) {
        // A mirror: one factor turns negative and the rest stays a rotation.
        out.scale.x = -out.scale.x;
        rotation[0] = -rotation[0];
    }
    out.rotation = glm::normalize(glm::quat_cast(rotation));
    return true;
}

std::vector<double> asValue(const glm::dvec3& v) { return {v.x, v.y, v.z}; }
std::vector<double> asValue(const glm::dquat& q) { return {q.x, q.y, q.z, q.w}; }

// The times each span of the key times is looked at besides its ends.
std::vector<double> keysAndMiddles(const std::vector<double>& times)
{
    std::vector<double> looks;
    for (size_t i = 0; i < times.size(); ++i) {
        looks.push_back(times[i]);
        if (i + 1 < times.size()) looks.push_back((times[i] + times[i + 1]) / 2.0);
    }
    return looks;
}

// The host's move of a transform from its current placement: W(t) W(now)^-1; none moves nothing.
class HostMove {
public:
    explicit HostMove(const Chain* chain) : chain_(chain)
    {
        if (chain) start_ = glm::inverse(currentWorld(*chain));
    }
    glm::dmat4 at(double time) const { return chain_ ? worldAt(*chain_, time) * start_ : glm::dmat4(1.0); }

private:
    const Chain* chain_;
    glm::dmat4 start_{1.0};
};

// Where the file must place a node at a time, relative to its parent: the node's placement in the
// file at rest (its world matrix there, in which the host's placement of its vertices and
// children is baked), moved as the host moves it, seen from the parent as the file shows that.
class NodeMove {
public:
    NodeMove(const Chain& node, const Chain* reference, const glm::dmat4& placed, const glm::dmat4& parentPlaced)
        : node_(&node), reference_(reference), placed_(placed), parentUnplaced_(glm::inverse(parentPlaced))
    {
    }
    glm::dmat4 at(double time) const
    {
        return parentUnplaced_ * glm::inverse(reference_.at(time)) * node_.at(time) * placed_;
    }
    glm::dmat4 atRest() const { return parentUnplaced_ * placed_; }

private:
    HostMove node_;
    HostMove reference_;
    glm::dmat4 placed_;
    glm::dmat4 parentUnplaced_;
};

// Nodes in the order they are met, each with its parent in the file (none for the root's children).
void collectWithParents(const NodePtr& node, const NodePtr& parent, std::vector<std::pair<NodePtr, NodePtr>>& out)
{
    out.emplace_back(node, parent);
    for (const NodePtr& child : node->getChildren()) collectWithParents(child, node, out);
}

bool isHostNode(const NodePtr& node)
{
    const std::string& path = node->getPath();
    return node->getTransform() && !path.empty() && path[0] == '|';
}

// glTF animates only nodes that carry translation, rotation and scale: a node held as a matrix
// gets the translation, rotation and scale of its matrix.
void makeTRS(const NodePtr& node, const Placement& rest)
{
    ovo::Transform& transform = *node->getTransform();
    if (transform.isTRS()) return;
    const glm::dquat& r = rest.rotation;
    transform.setTRS(glm::vec3(rest.translation),
                     glm::quat(static_cast<float>(r.w), static_cast<float>(r.x), static_cast<float>(r.y),
                               static_cast<float>(r.z)),
                     glm::vec3(rest.scale));
}

double turnBetween(const glm::dquat& a, const glm::dquat& b)
{
    return 2.0 * std::acos(std::min(1.0, std::abs(glm::dot(a, b))));
}

double largestDifference(const glm::dvec3& a, const glm::dvec3& b)
{
    const glm::dvec3 d = glm::abs(a - b);
    return std::max(d.x, std::max(d.y, d.z));
}

// The instruction that moves the node as the host does relative to its reference, or none when the
// host does not move it so; placeable tells whether the file can hold the move.
std::shared_ptr<ovo::AnimationInstruction> createMoveInstruction(const NodePtr& target, const Chain& chain,
                                                                 const Chain* reference, const NodeMove& move,
                                                                 double modelSize, double tolerance, bool& placeable,
                                                                 Placement& rest)
{
    placeable = true;
    const std::vector<const KeyedTransform*> links = movingLinks(chain, reference ? *reference : Chain());
    std::vector<double> keyTimes;
    std::vector<MObject> allCurves;
    for (const char* kind : {"translate", "rotate", "scale", "rotateAxis", "jointOrient"}) {
        const std::vector<MObject> curves = curvesOfKind(links, kind);
        allCurves.insert(allCurves.end(), curves.begin(), curves.end());
    }
    appendKeyTimes(keyTimes, allCurves);
    keyTimes = startAtTimeZero(poolTimes(keyTimes));
    if (keyTimes.empty()) return nullptr;

    auto placementAt = [&](double t) {
        Placement p;
        asPlacement(move.at(t), 1.0, p);
        return p;
    };

    // Which parts of the placement the host moves at all, and whether the file can hold the move.
    bool translates = false, turns = false, scales = false;
    const bool restPlaceable = asPlacement(move.atRest(), tolerance, rest);
    for (double t : keysAndMiddles(keyTimes)) {
        Placement p;
        if (!asPlacement(move.at(t), tolerance, p)) {
            placeable = false;
            return nullptr;
        }
        translates = translates || glm::length(p.translation - rest.translation) > tolerance * modelSize;
        turns = turns || turnBetween(p.rotation, rest.rotation) > tolerance;
        scales = scales || largestDifference(p.scale, rest.scale) > tolerance;
    }
    if (!translates && !turns && !scales) return nullptr;
    if (!restPlaceable) {
        placeable = false;
        return nullptr;
    }

    const bool held = holdFromKeyToKey(allCurves);
    auto timesToPlayTrue = [&](std::vector<double> times, const ovo::SampledProperty& property) {
        if (held) return times;
        times = ovo::addHoldsBeforeJumps(times, jumpTimes(allCurves));
        return ovo::addSamplesWhereReadersStray(times, property);
    };

    auto instruction = std::make_shared<ovo::AnimationInstruction>();
    instruction->targets = {target};
    std::vector<std::vector<double>> writtenTimes;
    if (translates) {
        const std::vector<double> times = timesToPlayTrue(
            keyTimes, ovo::SampledProperty{ovo::SamplePlayback::Distance,
                                           [&](double t) { return asValue(placementAt(t).translation); },
                                           tolerance * modelSize});
        std::vector<glm::dvec3> samples;
        for (double t : times) samples.push_back(placementAt(t).translation);
        instruction->paths.push_back(makeVectorPath("translation", times, samples));
        writtenTimes.push_back(times);
    }
    if (turns) {
        ovo::KeyedRotation rotation;
        rotation.orientationAt = [&](double t) { return placementAt(t).rotation; };
        std::vector<MObject> angleCurves;
        for (const char* kind : {"rotate", "rotateAxis", "jointOrient"}) {
            const std::vector<MObject> curves = curvesOfKind(links, kind);
            angleCurves.insert(angleCurves.end(), curves.begin(), curves.end());
        }
        rotation.turnBound = [&](double from, double to) { return changeBetween(angleCurves, from, to); };
        std::vector<double> times = held ? keyTimes : ovo::addKeysWithinHalfTurns(keyTimes, rotation);
        times = timesToPlayTrue(times, ovo::SampledProperty{ovo::SamplePlayback::Rotation,
                                                            [&](double t) { return asValue(placementAt(t).rotation); },
                                                            tolerance});
        std::vector<glm::dquat> samples;
        for (double t : times) samples.push_back(placementAt(t).rotation);
        instruction->paths.push_back(makeRotationPath(times, samples, !held));
        writtenTimes.push_back(times);
    }
    if (scales) {
        const std::vector<double> times = timesToPlayTrue(
            keyTimes, ovo::SampledProperty{ovo::SamplePlayback::Largest,
                                           [&](double t) { return asValue(placementAt(t).scale); }, tolerance});
        std::vector<glm::dvec3> samples;
        for (double t : times) samples.push_back(placementAt(t).scale);
        instruction->paths.push_back(makeVectorPath("scale", times, samples));
        writtenTimes.push_back(times);
    }
    // Between its keys the move may become one the file cannot hold, where it was at the keys.
    for (const std::vector<double>& times : writtenTimes)
        for (double t : times) {
            Placement p;
            if (!asPlacement(move.at(t), tolerance, p)) {
                placeable = false;
                return nullptr;
            }
        }
    if (held)
        for (const auto& path : instruction->paths) stepPathIfHeld(*path, allCurves);
    return instruction;
}

// Whether the deformer that feeds the shape below the transform changes it over time: a skin
// cluster with a keyed influence (or an influence below a keyed transform), a blend shape with any
// keyed plug. Gives the deformer's name.
bool isDeformedOverTime(const std::string& transformPath, ChainReader& reader, std::string& deformerName)
{
    MSelectionList list;
    list.add(MString(transformPath.c_str()));
    MItSelectionList items(list, MFn::kDagNode);
    MDagPath shape;
    if (items.isDone() || items.getDagPath(shape) != MStatus::kSuccess) return false;
    if (shape.extendToShape() != MStatus::kSuccess) return false;
    const MObject skin = findDirectDeformer(shape, "skinCluster");
    if (!skin.isNull()) {
        const MFnSkinCluster cluster(skin);
        deformerName = cluster.name().asChar();
        MDagPathArray influences;
        cluster.influenceObjects(influences);
        for (unsigned int i = 0; i < influences.length(); ++i)
            for (const auto& link : reader.chainOf(influences[i].fullPathName().asChar()))
                if (!link.second->kinds.empty()) return true;
        return false;
    }
    const MObject blend = findDirectDeformer(shape, "blendShape");
    if (blend.isNull()) return false;
    deformerName = MFnDependencyNode(blend).name().asChar();
    MPlugArray plugs;
    MAnimUtil::findAnimatedPlugs(blend, plugs, false);
    return plugs.length() > 0;
}

}  // namespace

void createBakedPlacementAnimations(AnimationList& out, const std::shared_ptr<ovo::Node>& root, double modelSize,
                                    double tolerance, const std::set<const ovo::Node*>* only)
{
    std::vector<std::pair<NodePtr, NodePtr>> nodes;
    for (const NodePtr& child : root->getChildren()) collectWithParents(child, nullptr, nodes);

    ChainReader reader;
    // The host chain whose move the file shows each node with (none for a node it leaves unmoved
    // below unmoved parents), and each node's world matrix in the file at rest.
    std::map<const ovo::Node*, const Chain*> shownMove;
    std::map<const ovo::Node*, glm::dmat4> placed;
    // The parts of a split mesh share their host transform, which each warning names once.
    std::set<std::string> warned;
    for (const auto& [node, parent] : nodes) {
        const glm::dmat4 parentPlaced = parent ? placed[parent.get()] : glm::dmat4(1.0);
        placed[node.get()] = parentPlaced * glm::dmat4(node->getTransform()->getMatrix());
        const Chain* reference = parent ? shownMove[parent.get()] : nullptr;
        shownMove[node.get()] = reference;
        if (!isHostNode(node)) continue;
        const std::string& source = node->getSourcePath();
        const Chain& chain = reader.chainOf(source);
        if (chain.empty()) continue;
        if (only && !only->count(node.get())) {
            // Animated from its own keys, as the host's transform it was read from.
            if (!chain.back().second->kinds.empty()) shownMove[node.get()] = &chain;
            continue;
        }

        std::string deformer;
        if (!only && node->getMesh() && isDeformedOverTime(source, reader, deformer) &&
            warned.insert("pose " + source).second)
            std::cerr << "Warning: " << source << " is written in its current pose: in world space the file holds no "
                      << "skin or blend shape, and " << deformer
                      << " deforms it over time; export with transform_space=1 to keep it.\n";

        bool placeable = true;
        Placement rest;
        const NodeMove move(chain, reference, placed[node.get()], parentPlaced);
        auto instruction = createMoveInstruction(node, chain, reference, move, modelSize, tolerance, placeable, rest);
        if (!placeable) {
            if (warned.insert("move " + source).second) {
                std::cerr << "Warning: The animation of " << source << " is left out: ";
                if (only)
                    std::cerr << "moved from the place that freezing the skinned meshes gave it, it is not a "
                                 "translation, rotation and scale; export with freeze_skinned_mesh_transform=0 to "
                                 "keep it.\n";
                else
                    std::cerr << "in world space it is not a translation, rotation and scale (a node turned below an "
                                 "unevenly scaled one); export with transform_space=1 to keep it.\n";
            }
            continue;
        }
        if (!instruction) continue;
        makeTRS(node, rest);
        shownMove[node.get()] = &chain;
        auto animation = std::make_shared<ovo::Animation>();
        animation->name = "Transform:" + node->getName();
        animation->instructions.push_back(instruction);
        out.push_back(animation);
    }
}
