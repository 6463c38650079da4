// Scene-file sections built over the nodes: shading assignments, skin clusters, blend shapes and
// animation curves.
#include "scene_file_reader.h"

namespace host {

namespace {

// Builds an indexed place for error messages; for example, at("keys", 2) gives "keys[2]".
std::string at(const std::string& place, size_t index) { return place + "[" + std::to_string(index) + "]"; }

// Wraps text in double quotes for messages. Quotes inside the text are not escaped.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The place of a named entry, so that an error points at it by name as well as by position.
template <typename Object>
std::string entryPlace(const std::string& place, size_t index, const Object& entry)
{
    // Only a string "name" is added to the place. A missing or non-string name leaves the bare
    // index, and the name's own error is raised later where the reader calls asString on ".name".
    const auto* name = member(entry, "name");
    if (name && name->isString()) return at(place, index) + " " + quoted(std::string(name->string()));
    return at(place, index);
}

// Resolves the string under key through namedNode, which faults when no single node has that name,
// and then insists on a node of type "mesh". Every error is placed at place.key.
template <typename Object>
NodePtr meshNode(const Object& entry, const std::string& key, const std::string& place)
{
    const std::string name = asString(required(entry, key, place), place + "." + key);
    NodePtr mesh = namedNode(name, place + "." + key, key);
    if (mesh->type() != "mesh") fault(place + "." + key, quoted(name) + " is a " + mesh->type() + ", not a mesh");
    return mesh;
}

// Counts the points of the scene's evaluated output for the mesh. When there is no output, the
// count is 0, so a skin cluster on such a mesh must have an empty weights array and every blend
// shape target must also count 0 points.
size_t pointCount(const NodePtr& mesh)
{
    std::shared_ptr<const MeshGeometry> geometry = currentScene().meshOutput(mesh);
    return geometry ? geometry->points.size() : 0;
}

// Turns a scene error into a file fault at the given place, keeping its message, so errors from
// node creation point into the file.
void rethrowAt(const std::string& place, const SceneError& error) { fault(place, error.what()); }

// Makes an entry's node with create (a scene error it throws is reported at errorPlace), then
// sets the entry's "attributes" on it.
template <typename Object, typename Create>
void createWithAttributes(const Object& entry, const std::string& here, const std::string& errorPlace,
                          const LoadContext& context, Create create)
{
    // The node is declared outside the try so that attributes can be set after creation. Because
    // fault always throws, the catch never falls through to readAttributes with an empty node.
    NodePtr node;
    try {
        node = create();
    } catch (const SceneError& error) {
        rethrowAt(errorPlace, error);
    }
    // Attributes are read only after creation succeeded, and outside the try, so their errors keep
    // their own places rather than errorPlace.
    if (const auto* attributes = member(entry, "attributes"))
        readAttributes(node, *attributes, here + ".attributes", context);
}

// Maps a key's third element to a tangent type; only "linear", "step" and "flat" are listed, and
// any other name is handed to choiceNamed with the word "tangent" for its message.
TangentType tangentNamed(const std::string& name, const std::string& place)
{
    static const NamedChoice<TangentType> tangents[] = {
        {"linear", TangentType::Linear}, {"step", TangentType::Step}, {"flat", TangentType::Flat}};
    return choiceNamed(tangents, name, "tangent", place);
}

}  // namespace

// Has no "name" key, so its place is just the index.
template <typename V>
void readShadingAssignment(const V& value, size_t i, const std::string& place)
{
    const std::string here = at(place, i);
    const auto& entry = asObject(value, here);
    checkKeys(entry, {"mesh", "shadingGroup", "faces"}, here);
    NodePtr mesh = meshNode(entry, "mesh", here);
    const std::string groupName = asString(required(entry, "shadingGroup", here), here + ".shadingGroup");
    NodePtr group = namedNode(groupName, here + ".shadingGroup", "shadingGroup");
    if (group->type() != "shadingEngine")
        fault(here + ".shadingGroup", quoted(groupName) + " is a " + group->type() + ", not a shadingEngine");
    std::vector<int> faces;
    if (const auto* list = member(entry, "faces")) {
        faces = intList(*list, here + ".faces");
        // The range comes from mesh->geometry, not from the evaluated output used by pointCount. A
        // mesh without geometry has 0 faces, so any listed face faults. For example, with 6 faces,
        // [0, 6] faults at faces[1] with "face 6 is out of range".
        const int faceCount = mesh->geometry ? static_cast<int>(mesh->geometry->faceCounts.size()) : 0;
        for (size_t f = 0; f < faces.size(); ++f)
            if (faces[f] < 0 || faces[f] >= faceCount)
                fault(at(here + ".faces", f), "face " + std::to_string(faces[f]) + " is out of range: " +
                                                  quoted(mesh->name()) + " has " + std::to_string(faceCount) +
                                                  " faces");
        // An absent key passes an empty vector to assignShadingGroup, so an explicitly empty list
        // is rejected to keep the two cases apart.
        if (faces.empty()) fault(here + ".faces", "an empty face list assigns nothing; leave the key out for every face");
    }
    try {
        // Scene errors from the assignment are placed at the entry.
        assignShadingGroup(mesh, group, faces);
    } catch (const SceneError& error) {
        rethrowAt(here, error);
    }
}

// Checks that the name, the mesh, each influence and the weight table agree before
// createSkinCluster is called.
template <typename V>
void readSkinCluster(const V& value, size_t i, const std::string& place, const LoadContext& context)
{
    const auto& entry = asObject(value, at(place, i));
    const std::string here = entryPlace(place, i, entry);
    checkKeys(entry, {"name", "mesh", "influences", "weights", "attributes"}, here);
    const std::string name = asString(required(entry, "name", here), here + ".name");
    NodePtr mesh = meshNode(entry, "mesh", here);

    std::vector<NodePtr> influences;
    const auto& influenceNames = asArray(required(entry, "influences", here), here + ".influences");
    // Repeated influence names are not rejected here; each must resolve to a joint or transform
    // node.
    if (influenceNames.empty()) fault(here + ".influences", "a skin cluster needs at least one influence");
    for (size_t k = 0; k < influenceNames.size(); ++k) {
        const std::string p = at(here + ".influences", k);
        NodePtr influence = namedNode(asString(influenceNames[k], p), p, "influence");
        if (influence->type() != "joint" && influence->type() != "transform")
            fault(p, quoted(influence->name()) + " is a " + influence->type() + ", not a joint or transform");
        influences.push_back(influence);
    }

    const auto& rows = asArray(required(entry, "weights", here), here + ".weights");
    const size_t points = pointCount(mesh);
    // The table needs one row per point. For a 4-point mesh with 2 influences,
    // [[1,0],[0.5,0.5],[0,1],[1,0]] passes, and 3 rows fault.
    if (rows.size() != points)
        fault(here + ".weights", "has " + std::to_string(rows.size()) + " rows, but " + quoted(mesh->name()) +
                                     " has " + std::to_string(points) + " points");
    std::vector<std::vector<double>> weights(rows.size());
    for (size_t v = 0; v < rows.size(); ++v) {
        // The place of a row is spelt out only for a fault: large meshes have millions of rows.
        if (!readFiniteNumbers(rows[v], weights[v])) weights[v] = numberList(rows[v], at(here + ".weights", v));
        // Each row holds exactly one weight per influence, in the order the influences were
        // listed.
        if (weights[v].size() != influences.size())
            fault(at(here + ".weights", v), "has " + std::to_string(weights[v].size()) +
                                                " weights, but there are " + std::to_string(influences.size()) +
                                                " influences");
    }

    // Errors from creation are reported at the entry's place.
    createWithAttributes(entry, here, here, context,
                         [&] { return createSkinCluster(name, mesh, influences, weights); });
}

template <typename V>
void readBlendShape(const V& value, size_t i, const std::string& place, const LoadContext& context)
{
    const auto& entry = asObject(value, at(place, i));
    const std::string here = entryPlace(place, i, entry);
    checkKeys(entry, {"name", "mesh", "targets", "attributes"}, here);
    const std::string name = asString(required(entry, "name", here), here + ".name");
    NodePtr mesh = meshNode(entry, "mesh", here);
    // The base point count is taken once; every shape of every target must match it.
    const size_t points = pointCount(mesh);

    std::vector<BlendTarget> targets;
    const auto& targetList = asArray(required(entry, "targets", here), here + ".targets");
    // An empty target list is not rejected here.
    for (size_t t = 0; t < targetList.size(); ++t) {
        const std::string tp = at(here + ".targets", t);
        const auto& target = asObject(targetList[t], tp);
        checkKeys(target, {"shapes", "weights", "weight"}, tp);
        BlendTarget blend;
        const auto& shapes = asArray(required(target, "shapes", tp), tp + ".shapes");
        if (shapes.empty()) fault(tp + ".shapes", "a target needs at least one shape");
        for (size_t s = 0; s < shapes.size(); ++s) {
            const std::string sp = at(tp + ".shapes", s);
            NodePtr shape = namedNode(asString(shapes[s], sp), sp, "shape");
            if (shape->type() != "mesh") fault(sp, quoted(shape->name()) + " is a " + shape->type() + ", not a mesh");
            // pointCount is called a second time only to build the message on the faulting path.
            if (pointCount(shape) != points)
                fault(sp, quoted(shape->name()) + " has " + std::to_string(pointCount(shape)) + " points, but " +
                              quoted(mesh->name()) + " has " + std::to_string(points));
            blend.shapes.push_back(shape);
        }
        // "weights", when given, holds one number per shape. Without it, blend.weights keeps
        // whatever BlendTarget starts with.
        if (const auto* weights = member(target, "weights")) {
            blend.weights = numberList(*weights, tp + ".weights");
            if (blend.weights.size() != blend.shapes.size())
                fault(tp + ".weights", "has " + std::to_string(blend.weights.size()) + " weights for " +
                                           std::to_string(blend.shapes.size()) + " shapes");
        }
        // "weight" is independent of "weights", and both may be given.
        if (const auto* weight = member(target, "weight")) blend.weight = asNumber(*weight, tp + ".weight");
        targets.push_back(std::move(blend));
    }

    createWithAttributes(entry, here, here, context, [&] { return createBlendShape(name, mesh, targets); });
}

template <typename V>
void readAnimCurve(const V& value, size_t i, const std::string& place, const LoadContext& context)
{
    const auto& entry = asObject(value, at(place, i));
    const std::string here = entryPlace(place, i, entry);
    checkKeys(entry, {"name", "drives", "keys", "attributes"}, here);
    const std::string name = asString(required(entry, "name", here), here + ".name");
    // The driven name is kept as text and not resolved here. Errors from createAnimCurve are
    // placed at ".drives" (see the errorPlace passed below).
    const std::string driven = asString(required(entry, "drives", here), here + ".drives");

    std::vector<CurveKey> keys;
    const auto& keyList = asArray(required(entry, "keys", here), here + ".keys");
    for (size_t k = 0; k < keyList.size(); ++k) {
        const std::string kp = at(here + ".keys", k);
        const auto& parts = asArray(keyList[k], kp);
        if (parts.size() < 2 || parts.size() > 3)
            fault(kp, "a key is [time, value] or [time, value, tangent], found " + std::to_string(parts.size()) +
                          " entries");
        CurveKey key;
        key.time = asNumber(parts[0], kp + "[0]");
        key.value = asNumber(parts[1], kp + "[1]");
        // A two-element key keeps CurveKey's default tangent.
        if (parts.size() == 3) key.tangent = tangentNamed(asString(parts[2], kp + "[2]"), kp + "[2]");
        // Times must strictly increase. With times 0, 10, 10, the third key faults with "10
        // follows 10"; the earlier key's time is re-read from the file so that the message shows
        // the number as written.
        if (!keys.empty() && key.time <= keys.back().time)
            fault(kp, "keys must be in ascending time: " + parts[0].serialize() + " follows " +
                          asArray(keyList[k - 1], kp)[0].serialize());
        keys.push_back(key);
    }

    createWithAttributes(entry, here, here + ".drives", context, [&] { return createAnimCurve(name, driven, keys); });
}

// Explicitly instantiates the four readers for both value types, since their template bodies live
// only in this file.
#define TARNWICK_SECTION_READERS(V)                                                                \
    template void readShadingAssignment(const V&, size_t, const std::string&);                    \
    template void readSkinCluster(const V&, size_t, const std::string&, const LoadContext&);      \
    template void readBlendShape(const V&, size_t, const std::string&, const LoadContext&);       \
    template void readAnimCurve(const V&, size_t, const std::string&, const LoadContext&);
TARNWICK_SECTION_READERS(JsonValue)
TARNWICK_SECTION_READERS(QuickValue)
#undef TARNWICK_SECTION_READERS

}  // namespace host
