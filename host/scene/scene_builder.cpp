// The builder functions over the current scene: the short forms tests and the scene-file loader use.

#include "host/scene.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

// Splits at the first dot, so "arm.translate.x" gives node "arm" and plug "translate.x". A text
// with no dot, a leading dot or a trailing dot is refused before any node is looked up. The node
// is found through node(), so a missing or ambiguous name throws from there.
std::pair<NodePtr, std::string> splitNodePlug(const std::string& nodeDotPlug)
{
    const std::size_t dot = nodeDotPlug.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == nodeDotPlug.size())
        throw SceneError("\"" + nodeDotPlug + "\" is not of the form node.attribute");
    return {node(nodeDotPlug.substr(0, dot)), nodeDotPlug.substr(dot + 1)};
}

bool nameTaken(const Scene& scene, const std::string& name)
{
    return scene.hasNodeNamed(name);
}

// Returns the base itself when it is free. Otherwise it appends the lowest free counter: with
// "bodyOrig" and "bodyOrig1" taken, "bodyOrig2" comes back. The loop has no bound and ends only on
// a free name.
std::string freshName(const Scene& scene, const std::string& base)
{
    if (!nameTaken(scene, base))
        return base;
    for (int i = 1;; ++i) {
        const std::string candidate = base + std::to_string(i);
        if (!nameTaken(scene, candidate))
            return candidate;
    }
}

// Returns the same pointer, so a caller can check it and use it in one expression. An empty
// pointer is refused in the same way as a node of another type.
NodePtr requireMesh(const NodePtr& mesh, const std::string& what)
{
    if (!mesh || mesh->type() != "mesh")
        throw SceneError(what + ": the deformed node must be a mesh shape");
    return mesh;
}

// Resolves the plug text against the node's own attributes in the current scene. n must not be
// empty, as it is dereferenced.
PlugRef plugOf(const NodePtr& n, const std::string& plug)
{
    return PlugRef{n, currentScene().parsePlug(*n, plug)};
}

// Gives a deformer its input: whatever fed the shape before, or else a new intermediate shape
// holding the shape's geometry, as the host keeps the original geometry in an "Orig" shape.
void insertDeformer(const NodePtr& deformer, const NodePtr& mesh)
{
    Scene& scene = currentScene();
    const PlugRef inMesh = plugOf(mesh, "inMesh");
    const PlugRef input = plugOf(deformer, "input[0].inputGeometry");
    // An empty node in the returned reference means nothing drives inMesh. When something does,
    // such as an earlier deformer, the new deformer is chained after it: a blend shape made after
    // a skin cluster reads the skin cluster's output.
    const PlugRef upstream = scene.sourceOf(inMesh);
    if (upstream.node) {
        scene.connect(upstream, input);
    } else {
        // The Orig shape is made under the mesh's own parent, so both shapes sit under the same
        // transform. freshName keeps its name unique.
        NodePtr parent = std::const_pointer_cast<Node>(mesh->parent()->shared_from_this());
        NodePtr orig = scene.createNode("mesh", freshName(scene, mesh->name() + "Orig"), parent);
        // The shape's current output becomes the Orig shape's geometry. It is read before inMesh
        // is connected to the deformer below.
        orig->geometry = scene.meshOutput(mesh);
        scene.setValue(orig, scene.parsePlug(*orig, "intermediateObject"), 1.0);
        scene.connect(plugOf(orig, "outMesh"), input);
    }
    // This connection is made last, because sourceOf above must read the old source of inMesh
    // before inMesh is rewired to the deformer's output.
    scene.connect(plugOf(deformer, "outputGeometry[0]"), inMesh);
}

} // namespace

NodePtr createNode(const std::string& type, const std::string& name, const NodePtr& parent)
{
    return currentScene().createNode(type, name, parent);
}

NodePtr createTransform(const std::string& name, const NodePtr& parent) { return createNode("transform", name, parent); }

NodePtr createJoint(const std::string& name, const NodePtr& parent) { return createNode("joint", name, parent); }

NodePtr createMesh(const std::string& name, const NodePtr& parent, MeshGeometry geometry)
{
    // Geometry errors are rethrown with the mesh name in front, as mesh "body": followed by the
    // reason. Validation runs before the node is made, so bad geometry leaves no node behind.
    try {
        validateGeometry(geometry);
    } catch (const SceneError& e) {
        throw SceneError("mesh \"" + name + "\": " + e.what());
    }
    auto complete = std::make_shared<const MeshGeometry>(completeNormals(std::move(geometry)));
    NodePtr mesh = createNode("mesh", name, parent);
    mesh->geometry = std::move(complete);
    return mesh;
}

NodePtr node(const std::string& name)
{
    // findNode gives an empty pointer both when no node has the name and when several do, so one
    // message covers both cases.
    NodePtr n = currentScene().findNode(name);
    if (!n)
        throw SceneError("no node named \"" + name + "\" (or the name is not unique)");
    return n;
}

PlugRef plug(const std::string& nodeDotPlug)
{
    auto [n, p] = splitNodePlug(nodeDotPlug);
    return plugOf(n, p);
}

void setAttr(const NodePtr& n, const std::string& plugName, const Value& value)
{
    // Only an empty node pointer is refused here. Parsing the plug and storing the value are left
    // to the scene.
    if (!n)
        throw SceneError("setAttr on a missing node");
    Scene& scene = currentScene();
    const PlugKey key = scene.parsePlug(*n, plugName);
    scene.setValue(n, key, value);
}

void setAttr(const std::string& nodeDotPlug, double value)
{
    auto [n, p] = splitNodePlug(nodeDotPlug);
    setAttr(n, p, Value{value});
}

// Sets the three children of a compound one by one, using the parent plug's indices. Setting
// "arm.translate" to {1, 2, 3} writes 1, 2 and 3 to the compound's first, second and third
// children in their declared order. Any other attribute, or a compound of another size, is refused
// before anything is set.
void setAttr(const std::string& nodeDotPlug, const Double3& value)
{
    auto [n, p] = splitNodePlug(nodeDotPlug);
    Scene& scene = currentScene();
    const PlugKey key = scene.parsePlug(*n, p);
    const AttributeInfo& info = n->attributes()[key.attribute];
    if (info.type != AttributeType::Compound || info.children.size() != 3)
        throw SceneError("\"" + nodeDotPlug + "\" is not a compound of three numbers");
    for (int i = 0; i < 3; ++i)
        scene.setValue(n, PlugKey{info.children[i], key.indices}, Value{value[i]});
}

void setAttr(const std::string& nodeDotPlug, const std::string& value)
{
    auto [n, p] = splitNodePlug(nodeDotPlug);
    setAttr(n, p, Value{value});
}

// A null pointer is taken as the empty string rather than dereferenced.
void setAttr(const std::string& nodeDotPlug, const char* value) { setAttr(nodeDotPlug, std::string(value ? value : "")); }

void setAttr(const std::string& nodeDotPlug, const Matrix& value)
{
    auto [n, p] = splitNodePlug(nodeDotPlug);
    setAttr(n, p, Value{value});
}

void setAttr(const std::string& nodeDotPlug, const MeshGeometry& value)
{
    // The geometry is checked before the plug is looked up. What is stored is a new shared,
    // unchangeable geometry with its normals completed.
    validateGeometry(value);
    auto [n, p] = splitNodePlug(nodeDotPlug);
    setAttr(n, p, Value{std::make_shared<const MeshGeometry>(completeNormals(value))});
}

Value getAttr(const std::string& nodeDotPlug) { return currentScene().evaluate(plug(nodeDotPlug)); }

double getAttrNumber(const std::string& nodeDotPlug) { return currentScene().evaluateNumber(plug(nodeDotPlug)); }

void connect(const std::string& sourceNodeDotPlug, const std::string& destinationNodeDotPlug)
{
    // Both plug texts are resolved before connect is called, so a bad name on either side leaves
    // the scene unchanged.
    currentScene().connect(plug(sourceNodeDotPlug), plug(destinationNodeDotPlug));
}

void assignShadingGroup(const NodePtr& mesh, const NodePtr& shadingGroup, const std::vector<int>& faces)
{
    if (!mesh || mesh->type() != "mesh")
        throw SceneError("shading-group assignment: not a mesh shape");
    if (!shadingGroup || shadingGroup->type() != "shadingEngine")
        throw SceneError("shading-group assignment to \"" + mesh->name() + "\": not a shading group (shadingEngine)");
    Scene& scene = currentScene();
    // Every face index is checked against the mesh's evaluated face count before any state
    // changes, so a bad index leaves earlier assignments as they were.
    const int faceCount = static_cast<int>(scene.meshOutput(mesh)->faceCounts.size());
    for (int f : faces)
        if (f < 0 || f >= faceCount)
            throw SceneError("shading-group assignment to \"" + mesh->name() + "\": face " + std::to_string(f) + " of " +
                             std::to_string(faceCount));
    int slot = -1;
    // A slot whose group was deleted may name a new node made at the same address: it is not that one.
    const auto known = mesh->shadingGroupSlots.find(shadingGroup.get());
    if (known != mesh->shadingGroupSlots.end() && mesh->shadingGroups[static_cast<std::size_t>(known->second)].lock() == shadingGroup)
        slot = known->second;
    // A group new to this mesh gets the next slot. The mesh's instObjGroups[0] is then connected
    // to the group at the index equal to its current dagSetMembers element count: a group with 2
    // elements gets the mesh at dagSetMembers[2]. A group that already has a valid slot is not
    // connected again.
    if (slot < 0) {
        slot = static_cast<int>(mesh->shadingGroups.size());
        mesh->shadingGroups.push_back(shadingGroup);
        mesh->shadingGroupSlots[shadingGroup.get()] = slot;
        const int member =
            static_cast<int>(scene.elementCount(*shadingGroup, scene.parsePlug(*shadingGroup, "dagSetMembers")));
        scene.connect(plugOf(mesh, "instObjGroups[0]"),
                      plugOf(shadingGroup, "dagSetMembers[" + std::to_string(member) + "]"));
    }
    // Sizes the per-face table to the face count. Entries added here start at -1, and entries
    // already set keep their slots.
    mesh->faceShadingGroup.resize(static_cast<std::size_t>(faceCount), -1);
    // An empty face list assigns the whole mesh: every face gets this slot, replacing earlier
    // per-face assignments.
    if (faces.empty())
        std::fill(mesh->faceShadingGroup.begin(), mesh->faceShadingGroup.end(), slot);
    for (int f : faces)
        mesh->faceShadingGroup[static_cast<std::size_t>(f)] = slot;
}

NodePtr createAnimCurve(const std::string& name, const std::string& drivenNodeDotPlug, std::vector<CurveKey> keys)
{
    const PlugRef driven = plug(drivenNodeDotPlug);
    const AttributeInfo& info = driven.node->attributes()[driven.key.attribute];
    // Only a Double, Bool or Int attribute may be driven by a curve.
    if (info.type != AttributeType::Double && info.type != AttributeType::Bool && info.type != AttributeType::Int)
        throw SceneError("animation curve \"" + name + "\": \"" + drivenNodeDotPlug + "\" is not a number");
    // Keys come in time order from a file; sorting them anyway would take a buffer as large as
    // the curve's keys.
    const auto earlier = [](const CurveKey& a, const CurveKey& b) { return a.time < b.time; };
    if (!std::is_sorted(keys.begin(), keys.end(), earlier)) std::stable_sort(keys.begin(), keys.end(), earlier);
    // Runs after sorting, so equal times are adjacent: keys at 1, 3, 1 sort to 1, 1, 3 and are
    // refused.
    for (std::size_t i = 1; i < keys.size(); ++i)
        if (keys[i].time == keys[i - 1].time)
            throw SceneError("animation curve \"" + name + "\": two keys at time " + std::to_string(keys[i].time));
    for (const CurveKey& k : keys)
        if (!std::isfinite(k.time) || !std::isfinite(k.value))
            throw SceneError("animation curve \"" + name + "\": a key time or value is not a finite number");
    const std::string& attr = info.name;
    // The curve type follows the attribute name. "translateX" gives animCurveTL, "rotateY" gives
    // animCurveTA, and "rotateOrder" or "visibility" gives animCurveTU.
    const std::string type = attr.rfind("translate", 0) == 0 ? "animCurveTL"
                             : attr.rfind("rotate", 0) == 0 && attr != "rotateOrder" ? "animCurveTA"
                                                                                      : "animCurveTU";
    Scene& scene = currentScene();
    NodePtr curve = scene.createNode(type, name);
    curve->keys = std::move(keys);
    scene.connect(plugOf(curve, "output"), driven);
    return curve;
}

NodePtr createSkinCluster(const std::string& name, const NodePtr& mesh, const std::vector<NodePtr>& influences,
                          const std::vector<std::vector<double>>& weights)
{
    const std::string what = "skin cluster \"" + name + "\"";
    // Every check up to createNode runs before the cluster exists, so refused input leaves the
    // scene unchanged.
    requireMesh(mesh, what);
    Scene& scene = currentScene();
    const std::size_t vertexCount = scene.meshOutput(mesh)->points.size();
    if (influences.empty())
        throw SceneError(what + ": no influences");
    for (const NodePtr& inf : influences)
        if (!inf || (inf->type() != "joint" && inf->type() != "transform"))
            throw SceneError(what + ": influences must be joints or transforms");
    // Weights form one row per vertex of the evaluated mesh and one column per influence: 4
    // vertices and 2 joints need 4 rows of 2.
    if (weights.size() != vertexCount)
        throw SceneError(what + ": " + std::to_string(weights.size()) + " weight rows for " +
                         std::to_string(vertexCount) + " vertices");
    for (std::size_t v = 0; v < weights.size(); ++v)
        if (weights[v].size() != influences.size())
            throw SceneError(what + ": vertex " + std::to_string(v) + " has " + std::to_string(weights[v].size()) +
                             " weights for " + std::to_string(influences.size()) + " influences");

    NodePtr cluster = scene.createNode("skinCluster", name);
    // Where the geometry stands in the scene at the bind; the cluster moves its points from there.
    const Matrix geometryAtBind = scene.worldMatrix(*mesh);
    insertDeformer(cluster, mesh);
    scene.setValue(cluster, scene.parsePlug(*cluster, "geomMatrix"), Value{geometryAtBind});
    // Influence j drives matrix[j] through its first world matrix. bindPreMatrix[j] stores the
    // inverse of that influence's world matrix now, so the pose at this call is the one the
    // cluster binds to.
    for (std::size_t j = 0; j < influences.size(); ++j) {
        const std::string index = "[" + std::to_string(j) + "]";
        scene.connect(plugOf(influences[j], "worldMatrix[0]"), plugOf(cluster, "matrix" + index));
        scene.setValue(cluster, scene.parsePlug(*cluster, "bindPreMatrix" + index),
                       Value{inverse(scene.worldMatrix(*influences[j]))});
    }
    // Only nonzero weights are written, each at weights[v][j], vertex index first and influence
    // index second. Zero entries are left unset.
    const int weightsAttr = cluster->findAttribute("weights");
    for (std::size_t v = 0; v < weights.size(); ++v)
        for (std::size_t j = 0; j < weights[v].size(); ++j)
            if (weights[v][j] != 0.0)
                scene.setValue(cluster, PlugKey{weightsAttr, {static_cast<unsigned>(v), static_cast<unsigned>(j)}},
                               Value{weights[v][j]});
    return cluster;
}

NodePtr createBlendShape(const std::string& name, const NodePtr& mesh, const std::vector<BlendTarget>& targets)
{
    const std::string what = "blend shape \"" + name + "\"";
    requireMesh(mesh, what);
    Scene& scene = currentScene();
    const std::size_t vertexCount = scene.meshOutput(mesh)->points.size();
    // All targets are checked and their item indices computed before the blend shape node is made,
    // so a refused target leaves the scene unchanged.
    std::vector<std::vector<unsigned>> itemIndices;
    for (std::size_t w = 0; w < targets.size(); ++w) {
        const BlendTarget& t = targets[w];
        const std::string where = what + ", target " + std::to_string(w);
        if (t.shapes.empty())
            throw SceneError(where + ": no target shape");
        if (!t.weights.empty() && t.weights.size() != t.shapes.size())
            throw SceneError(where + ": " + std::to_string(t.weights.size()) + " in-between weights for " +
                             std::to_string(t.shapes.size()) + " shapes");
        std::vector<unsigned> items;
        for (std::size_t k = 0; k < t.shapes.size(); ++k) {
            const NodePtr& shape = t.shapes[k];
            if (!shape || shape->type() != "mesh")
                throw SceneError(where + ": target shapes must be mesh shapes");
            if (scene.meshOutput(shape)->points.size() != vertexCount)
                throw SceneError(where + ": \"" + shape->name() + "\" has " +
                                 std::to_string(scene.meshOutput(shape)->points.size()) + " vertices, the base " +
                                 std::to_string(vertexCount));
            // Without explicit weights, in-betweens are spread evenly up to 1: three shapes stand
            // at 1/3, 2/3 and 1.
            const double at = t.weights.empty() ? static_cast<double>(k + 1) / static_cast<double>(t.shapes.size())
                                                : t.weights[k];
            if (!(at > 0.0 && at <= 1.0))
                throw SceneError(where + ": in-between weights must lie in (0, 1]");
            // A weight of 1 gives item 6000 and a weight of 0.5 gives 5500. Weights are rounded to
            // thousandths, so 0.5001 and 0.5004 both give 5500, and the second is refused below as
            // not ascending.
            const unsigned item = 5000u + static_cast<unsigned>(std::lround(at * 1000.0));
            if (!items.empty() && item <= items.back())
                throw SceneError(where + ": in-between weights must ascend");
            items.push_back(item);
        }
        itemIndices.push_back(items);
    }

    NodePtr blend = scene.createNode("blendShape", name);
    insertDeformer(blend, mesh);
    for (std::size_t w = 0; w < targets.size(); ++w) {
        const std::string index = std::to_string(w);
        // Target w's own weight goes to weight[w]. Each of its shapes feeds, through worldMesh[0],
        // the item index computed for it above.
        scene.setValue(blend, scene.parsePlug(*blend, "weight[" + index + "]"), Value{targets[w].weight});
        for (std::size_t k = 0; k < targets[w].shapes.size(); ++k)
            scene.connect(plugOf(targets[w].shapes[k], "worldMesh[0]"),
                          plugOf(blend, "inputTarget[0].inputTargetGroup[" + index + "].inputTargetItem[" +
                                            std::to_string(itemIndices[w][k]) + "].inputGeomTarget"));
    }
    return blend;
}

void select(const std::vector<NodePtr>& nodes)
{
    // Every entry is checked before the selection is replaced, so one empty pointer leaves the old
    // selection in place.
    for (const NodePtr& n : nodes)
        if (!n)
            throw SceneError("cannot select a missing node");
    currentScene().selection = nodes;
}

} // namespace host
