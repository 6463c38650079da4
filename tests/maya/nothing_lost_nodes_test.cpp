// Scenes whose node names, shapes and animated parts used to lose or misplace meshes, exported end
// to end through the runner and the exporter commands. Each row is one small scene file; the
// written file must pass the Khronos validator, hold as many nodes and meshes as the scene gives,
// keep every node under its parent, put every vertex where the host has it in scene space, and
// (for animated rows) play the keys.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>
#include <maya/MDagPath.h>
#include <maya/MFn.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnMesh.h>
#include <maya/MItDag.h>
#include <maya/MPointArray.h>

#include <host/scene_file.h>

#include "e2e_support.h"
#include "gltf_validator.h"

namespace fs = std::filesystem;
using namespace tarnwick_test;

namespace {

// --- the scene files ---

const char* const kMaterials = R"(
    {"name": "red", "type": "lambert", "attributes": {"color": [1, 0, 0]}},
    {"name": "redSG", "type": "shadingEngine"},
    {"name": "blue", "type": "lambert", "attributes": {"color": [0, 0, 1]}},
    {"name": "blueSG", "type": "shadingEngine"})";

const char* const kMaterialConnections =
    R"("connections": [["red.outColor", "redSG.surfaceShader"], ["blue.outColor", "blueSG.surfaceShader"]])";

// Two quads side by side, at z = z0, so that one material per quad splits the mesh in two parts.
std::string twoQuads(const std::string& name, const std::string& parent, int z0)
{
    // The z coordinate is turned into text once and spliced into all six points. For example, z0 =
    // 4 puts every point at z = 4. The two quads share the edge between points 1 and 2 at x = 10,
    // so the mesh is connected until each face gets its own material.
    const std::string z = std::to_string(z0);
    return R"({"name": ")" + name + R"(", "type": "mesh", "parent": ")" + parent + R"(", "geometry": {
      "points": [[0,0,)" + z + "],[10,0," + z + "],[10,10," + z + "],[0,10," + z + "],[20,0," + z + "],[20,10," + z + R"(]],
      "faceCounts": [4, 4], "faceConnects": [0,1,2,3, 1,4,5,2]}})";
}

// Builds a triangle with corners (x0,0,0), (x0+5,0,0) and (x0,7,1). It tilts out of the z = 0
// plane, so a lost rotation or a swapped axis changes its world points.
std::string oneTriangle(const std::string& name, const std::string& parent, double x0)
{
    char points[160];
    // %g prints whole numbers without a decimal point. For example, x0 = 3 gives
    // [[3,0,0],[8,0,0],[3,7,1]], which is far shorter than the buffer.
    std::snprintf(points, sizeof points, "[[%g,0,0],[%g,0,0],[%g,7,1]]", x0, x0 + 5, x0);
    return R"({"name": ")" + name + R"(", "type": "mesh", "parent": ")" + parent + R"(", "geometry": {
      "points": )" + points + R"(, "faceCounts": [3], "faceConnects": [0,1,2]}})";
}

// Returns a "shadingAssignments" fragment for sceneFile's rest. For each shape, face 0 goes to
// redSG and face 1 to blueSG, which splits a twoQuads mesh into two material parts. An empty list
// gives an empty array.
std::string splitAssignments(const std::vector<std::string>& shapes)
{
    std::string text = R"("shadingAssignments": [)";
    for (size_t i = 0; i < shapes.size(); ++i) {
        if (i) text += ", ";
        text += R"({"mesh": ")" + shapes[i] + R"(", "shadingGroup": "redSG", "faces": [0]}, )";
        text += R"({"mesh": ")" + shapes[i] + R"(", "shadingGroup": "blueSG", "faces": [1]})";
    }
    return text + "]";
}

std::string sceneFile(const std::string& nodes, const std::string& rest)
{
    // The nodes text must not be empty, because a comma always follows it before kMaterials. Both
    // materials and their connections go into every scene. The rest is added after ", " only when
    // it is not empty.
    return R"({"format": "tarnwick-scene", "nodes": [)" + nodes + "," + kMaterials + "], " + kMaterialConnections +
           (rest.empty() ? "" : ", " + rest) + "}";
}

// |box has two materials; real nodes |box_1 and |box_2 stand beside it.
std::string splitBesideRealNodes()
{
    // The transforms stand at x = 0, 30 and 60, so their world points stay apart. The row expects
    // four distinct mesh nodes, box_1 to box_4, so the two material parts of box must not reuse
    // the names of the real box_1 and box_2.
    return sceneFile(R"({"name": "box", "type": "transform", "attributes": {"translate": [0, 10, 0]}},
      )" + twoQuads("boxShape", "box", 0) + R"(,
      {"name": "box_1", "type": "transform", "attributes": {"translate": [30, 0, 0]}},
      )" + oneTriangle("box_1Shape", "box_1", 0) + R"(,
      {"name": "box_2", "type": "transform", "attributes": {"translate": [60, 0, 0]}},
      )" + oneTriangle("box_2Shape", "box_2", 1),
                     splitAssignments({"boxShape"}));
}

// |box has two materials; the group |box_1 beside it holds a mesh of its own below a child.
std::string splitBesideRealGroup()
{
    // The scale of 2 on box_1 and the z offset of inner have to be composed with innerShape's
    // points. Only then do the exported world points match the host's; the row also expects inner
    // to stay under box_1.
    return sceneFile(R"({"name": "box", "type": "transform", "attributes": {"translate": [0, 10, 0]}},
      )" + twoQuads("boxShape", "box", 0) + R"(,
      {"name": "box_1", "type": "transform", "attributes": {"translate": [30, 0, 0], "scale": [2, 2, 2]}},
      {"name": "inner", "type": "transform", "parent": "box_1", "attributes": {"translate": [0, 0, 5]}},
      )" + oneTriangle("innerShape", "inner", 3),
                     splitAssignments({"boxShape"}));
}

// One transform below a group holds two mesh shapes.
std::string twoShapesUnderOneTransform()
{
    // The rotation values are radians, as kRotY05 shows further down. grp's translation has to
    // reach both shapes through box, and the row expects both shapes under box and box under grp.
    return sceneFile(R"({"name": "grp", "type": "transform", "attributes": {"translate": [0, 5, 0]}},
      {"name": "box", "type": "transform", "parent": "grp", "attributes": {"translate": [0, 10, 0], "rotate": [0, 0.7, 0]}},
      )" + oneTriangle("shapeA", "box", 0) + R"(,
      )" + twoQuads("shapeB", "box", 4),
                     "");
}

// A top-level transform holds a two-material shape and a one-material shape; a real node named
// like the first shape's first part stands beside the shapes.
std::string splitShapesUnderOneTransform()
{
    // The real child shapeA_1 takes the name a first split part would get. The row expects the
    // parts of shapeA as shapeA_2 and shapeA_3, and all four mesh nodes under box.
    return sceneFile(R"({"name": "box", "type": "transform", "attributes": {"translate": [3, 0, 0]}},
      )" + twoQuads("shapeA", "box", 0) + R"(,
      )" + oneTriangle("shapeB", "box", 40) + R"(,
      {"name": "shapeA_1", "type": "transform", "parent": "box", "attributes": {"translate": [0, 0, 9]}},
      )" + oneTriangle("leafShape", "shapeA_1", 2),
                     splitAssignments({"shapeA"}));
}

// A two-material mesh with a rest transform that is not the identity, keyed in translation and
// rotation.
std::string animatedSplitMesh()
{
    // The rest transform (translate y 10, rotate y 0.5, scale 2) is not the identity, and the keys
    // restate translateY and rotateY. The rows expect translation y keys 10, 20, 15 at times 0, 1,
    // 2, and rotation y keys at times 0 and 2.
    return sceneFile(R"({"name": "box", "type": "transform", "attributes": {"translate": [0, 10, 0], "rotate": [0, 0.5, 0], "scale": [2, 2, 2]}},
      )" + twoQuads("boxShape", "box", 0),
                     splitAssignments({"boxShape"}) + R"(, "animCurves": [
      {"name": "boxTY", "drives": "box.translateY", "keys": [[0, 10], [1, 20], [2, 15]]},
      {"name": "boxRY", "drives": "box.rotateY", "keys": [[0, 0.5], [2, 1.5]]}])");
}

// A keyed transform: translateY holds each key's value (stepped keys), rotateY ramps between its
// keys, and translateX mixes a held curve with the ramping translateZ.
std::string steppedKeys()
{
    // Stepped keys on box.translateY make a STEP sampler with values 10, 30, 12. The stepped lidTX
    // (0, then 4 at time 1) shares the translation channel with the linear lidTZ.
    return sceneFile(R"({"name": "box", "type": "transform", "attributes": {"translate": [0, 10, 0]}},
      )" + twoQuads("boxShape", "box", 0) + R"(,
      {"name": "lid", "type": "transform", "attributes": {"translate": [0, 0, 30]}},
      )" + oneTriangle("lidShape", "lid", 0),
                     R"("animCurves": [
      {"name": "boxTY", "drives": "box.translateY", "keys": [[0, 10, "step"], [0.5, 30, "step"], [1, 12]]},
      {"name": "boxRY", "drives": "box.rotateY", "keys": [[0, 0], [1, 1]]},
      {"name": "lidTX", "drives": "lid.translateX", "keys": [[0, 0, "step"], [1, 4, "step"]]},
      {"name": "lidTZ", "drives": "lid.translateZ", "keys": [[0, 30], [0.5, 40]]}])");
}

// --- reading the written file ---

struct Document {
    // The document's glTF JSON.
    picojson::value json;
    // The binary buffer: the whole .bin file for a .gltf, or the BIN chunk's data for a container.
    std::vector<unsigned char> bin;
};

// Returns false only when the JSON does not parse or the container cannot be read. A .gltf without
// buffers loads with an empty bin.
bool loadDocument(const fs::path& file, Document& doc)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.extension() == ".gltf") {
        // picojson::parse returns an error text, which is empty on success.
        if (!picojson::parse(doc.json, std::string(bytes.begin(), bytes.end())).empty()) return false;
        if (!doc.json.contains("buffers")) return true;
        // Only the first buffer is read. Its uri is joined to the document's folder as it stands.
        const fs::path bin = file.parent_path() / doc.json.get("buffers").get(0).get("uri").to_str();
        std::ifstream binIn(bin, std::ios::binary);
        doc.bin.assign((std::istreambuf_iterator<char>(binIn)), std::istreambuf_iterator<char>());
        return true;
    }
    std::uint32_t binLength = 0;
    if (!readContainer(file, doc.json, binLength)) return false;
    // Reads a little-endian 32-bit word: bytes 10 00 00 00 at `at` give 16.
    auto word = [&](size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[at + i];
        return v;
    };
    // A container has a 12-byte header, then the JSON chunk's length (offset 12), its type (offset
    // 16) and its data (from 20). The BIN chunk header therefore starts at 20 plus the JSON
    // length. For example, a JSON length of 1000 puts the BIN header at 1020 and its data at 1028.
    const size_t bin = 20 + word(12);
    // A zero binLength means there is no BIN chunk, so bin stays empty.
    if (binLength) doc.bin.assign(bytes.begin() + bin + 8, bytes.begin() + bin + 8 + binLength);
    return true;
}

// Returns the named array, or a shared empty one when the key is absent, so loops over a missing
// section run zero times. The static keeps the returned reference valid.
const picojson::array& list(const picojson::value& json, const char* key)
{
    static const picojson::array empty;
    return json.contains(key) ? json.get(key).get<picojson::array>() : empty;
}

int components(const std::string& type)
{
    // The number of floats per element for each glTF accessor type. at() throws std::out_of_range
    // for any type not listed.
    static const std::map<std::string, int> count{{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}, {"MAT4", 16}};
    return count.at(type);
}

// The float values of an accessor (tightly packed, component type FLOAT); empty when it has no
// buffer view of its own (a compressed primitive).
std::vector<float> readFloats(const Document& doc, int index)
{
    const picojson::value& accessor = list(doc.json, "accessors").at(index);
    std::vector<float> values;
    if (!accessor.contains("bufferView")) return values;
    // 5126 is glTF's FLOAT component type.
    EXPECT_EQ(accessor.get("componentType").get<double>(), 5126.0);
    const picojson::value& view = list(doc.json, "bufferViews").at(static_cast<size_t>(accessor.get("bufferView").get<double>()));
    // The start is the buffer view's offset plus the accessor's offset, each 0 when absent.
    // byteStride is not read.
    const size_t offset = static_cast<size_t>((view.contains("byteOffset") ? view.get("byteOffset").get<double>() : 0) +
                                              (accessor.contains("byteOffset") ? accessor.get("byteOffset").get<double>() : 0));
    // Counts floats, not elements: 6 VEC3 positions make 18 floats, which is 72 bytes.
    const size_t count = static_cast<size_t>(accessor.get("count").get<double>()) * components(accessor.get("type").to_str());
    values.resize(count);
    // Reports an accessor that reaches past the end of bin and returns no values. Callers then see
    // the same empty result as for a compressed primitive.
    if (offset + 4 * count > doc.bin.size()) {
        ADD_FAILURE() << "accessor " << index << " runs past the buffer";
        return {};
    }
    std::copy(doc.bin.begin() + offset, doc.bin.begin() + offset + 4 * count, reinterpret_cast<unsigned char*>(values.data()));
    return values;
}

// Builds a node's local transform: its matrix when it has one, otherwise translation × rotation ×
// scale, as glTF composes them.
glm::mat4 localMatrix(const picojson::value& node)
{
    if (node.contains("matrix")) {
        glm::mat4 m;
        float* f = glm::value_ptr(m);
        // glTF matrices and glm's storage are both column-major, so the 16 numbers copy straight
        // across.
        for (int i = 0; i < 16; ++i) f[i] = static_cast<float>(node.get("matrix").get(i).get<double>());
        return m;
    }
    glm::vec3 t(0.0f), s(1.0f);
    glm::quat r(1.0f, 0.0f, 0.0f, 0.0f);
    auto number = [&](const char* key, int i) { return static_cast<float>(node.get(key).get(i).get<double>()); };
    if (node.contains("translation")) t = glm::vec3(number("translation", 0), number("translation", 1), number("translation", 2));
    if (node.contains("rotation"))
        r = glm::quat(number("rotation", 3), number("rotation", 0), number("rotation", 1), number("rotation", 2));
    if (node.contains("scale")) s = glm::vec3(number("scale", 0), number("scale", 1), number("scale", 2));
    const glm::mat4 identity(1.0f);
    return glm::translate(identity, t) * glm::mat4_cast(r) * glm::scale(identity, s);
}

using Point = std::array<long, 3>;

// A point rounded to a hundredth of a unit, so that points computed two ways compare equal.
Point rounded(double x, double y, double z)
{
    // Both 9.996 and 10.004 round to 1000, so float and double paths to the same point agree.
    return {std::lround(x * 100), std::lround(y * 100), std::lround(z * 100)};
}

struct ReadBack {
    // The names of nodes with a mesh, sorted by readBack so they compare with the sorted
    // expectations.
    std::vector<std::string> meshNodeNames;  // sorted
    // Each node's name mapped to its parent's name, with "" for scene roots. Unnamed nodes share
    // the key "", and a later entry overwrites an earlier one.
    std::map<std::string, std::string> parentOf;
    // Held as a set, so shared vertices collapse and points compare regardless of order.
    std::set<Point> worldPoints;
    size_t nodeCount = 0;
    size_t meshCount = 0;
    // Becomes false when any primitive's POSITION has no buffer view of its own; the test then
    // skips the vertex comparison.
    bool positionsReadable = true;
};

// Walks depth first from one node. Each node's world transform is its parent's world times its own
// local matrix, so children inherit every ancestor's transform.
void walk(const Document& doc, int index, const glm::mat4& parent, const std::string& parentName, ReadBack& out)
{
    const picojson::value& node = list(doc.json, "nodes").at(index);
    const std::string name = node.contains("name") ? node.get("name").to_str() : std::string();
    out.parentOf[name] = parentName;
    const glm::mat4 world = parent * localMatrix(node);
    if (node.contains("mesh")) {
        out.meshNodeNames.push_back(name);
        const picojson::value& mesh = list(doc.json, "meshes").at(static_cast<size_t>(node.get("mesh").get<double>()));
        for (const picojson::value& primitive : list(mesh, "primitives")) {
            const int accessor = static_cast<int>(primitive.get("attributes").get("POSITION").get<double>());
            const std::vector<float> p = readFloats(doc, accessor);
            if (p.empty()) out.positionsReadable = false;
            for (size_t i = 0; i + 2 < p.size(); i += 3) {
                // w = 1 so the translation applies to the point.
                const glm::vec4 q = world * glm::vec4(p[i], p[i + 1], p[i + 2], 1.0f);
                out.worldPoints.insert(rounded(q.x, q.y, q.z));
            }
        }
    }
    for (const picojson::value& child : list(node, "children"))
        walk(doc, static_cast<int>(child.get<double>()), world, name, out);
}

ReadBack readBack(const Document& doc)
{
    ReadBack out;
    // Counts every node and mesh in the document, including any that the scene does not reach.
    out.nodeCount = list(doc.json, "nodes").size();
    out.meshCount = list(doc.json, "meshes").size();
    // Only the first scene is walked. at() throws when the document has none.
    const picojson::value& scene = list(doc.json, "scenes").at(0);
    for (const picojson::value& root : list(scene, "nodes")) walk(doc, static_cast<int>(root.get<double>()), glm::mat4(1.0f), "", out);
    std::sort(out.meshNodeNames.begin(), out.meshNodeNames.end());
    return out;
}

// Every vertex of every exported mesh shape, in scene space, as the host has it.
// A .vrm holds the scene turned half about Y (VRM 0.x avatars face -Z): then its points so turned.
std::set<Point> hostWorldPoints(bool halfTurned = false)
{
    // A half turn about Y maps (x, y, z) to (-x, y, -z). For example, (10, 0, 5) becomes (-10, 0,
    // -5).
    const double turn = halfTurned ? -1.0 : 1.0;
    std::set<Point> points;
    // Iterates every mesh node in the loaded host scene, depth first. The scene must be loaded
    // before this runs.
    MItDag dag(MItDag::kDepthFirst, MFn::kMesh);
    for (; !dag.isDone(); dag.next()) {
        MDagPath path;
        dag.getPath(path);
        // Intermediate objects are left out of the comparison.
        if (MFnDagNode(path).isIntermediateObject()) continue;
        MPointArray world;
        MFnMesh(path).getPoints(world, MSpace::kWorld);
        for (unsigned int i = 0; i < world.length(); ++i) points.insert(rounded(turn * world[i].x, world[i].y, turn * world[i].z));
    }
    return points;
}

// --- the table ---

struct KeyedChannel {
    // Selects the glTF channel path this entry matches.
    const char* path;             // "translation" or "rotation"
    // Compared exactly with the sampler's input floats.
    std::vector<float> times;
    // The index within each output element. For rotation, 1 is the quaternion's y.
    int component;                // which component of the output to compare
    std::vector<float> values;
    // Matches the sampler's interpolation string.
    const char* interpolation = "LINEAR";
};

struct Row {
    const char* label;
    std::string (*scene)();
    const char* kind;             // "vrm" (the runner and the module), "glb" or "gltf" (the exporter of that kind)
    // When the first character is the terminator, no --options argument is passed.
    const char* options;          // empty: the registered default options
    // Counts all document nodes, including the root node named "scene" that the parent
    // expectations refer to.
    size_t nodes;                 // nodes the scene gives: the document's root, transforms and mesh parts
    size_t meshes;
    std::vector<std::string> meshNodes;
    // Only the pairs listed here are checked.
    std::vector<std::pair<std::string, std::string>> parents;  // node, its parent
    std::vector<std::string> animatedNodes;                    // each carries the keyed channels
    std::vector<KeyedChannel> channels;
};

// Makes gtest print a failing row by its label.
void PrintTo(const Row& row, std::ostream* os) { *os << row.label; }

class NothingLostNodes : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        // The process id and label make the folder unique per run and row. remove_all clears
        // leftovers from an earlier run with the same name.
        root = fs::temp_directory_path() / ("tarnwick-nodes-" + std::to_string(::getpid()) + "-" + GetParam().label);
        fs::remove_all(root);
        temporary = root / "tmp";
        fs::create_directories(temporary);
        fs::create_directories(root / "out");
    }
    void TearDown() override
    {
        // Setting TARNWICK_KEEP_TEST_FILES keeps the folder for inspection.
        if (!std::getenv("TARNWICK_KEEP_TEST_FILES")) fs::remove_all(root);
    }

    fs::path root, temporary;
};

TEST_P(NothingLostNodes, EveryNodeAndMeshReachesTheFileInItsPlace)
{
    const Row& row = GetParam();
    const fs::path scene = root / "scene.json";
    // Writes the row's scene file, closing it before the command runs.
    std::ofstream(scene) << row.scene();

    const std::string kind = row.kind;
    const fs::path output = root / "out" / ("scene." + kind);
    std::vector<std::string> words{"env", "TMPDIR=" + temporary.string()};
    if (kind == "vrm") {
        words.push_back(binaryPath("tarnwick"));
    } else {
        words.insert(words.end(), {binaryPath("tarnwick-export-kind"), "--kind", kind});
    }
    if (*row.options) words.insert(words.end(), {"--options", row.options});
    words.insert(words.end(), {scene.string(), output.string()});
    const CommandResult result = runCommand(words);
    // Nothing can be checked without a written file, so a failed export ends the test here.
    ASSERT_EQ(result.exitCode, 0) << result.output;

    // A .gltf export is expected in a folder named after the output's stem, here
    // out/scene/scene.gltf. The other kinds are expected at the output path itself.
    const fs::path document = kind == "gltf" ? root / "out" / "scene" / "scene.gltf" : output;
    const ValidatorResult validation = validateWithKhronos(document.string());
    EXPECT_TRUE(validation.ok()) << validation.output;

    Document doc;
    ASSERT_TRUE(loadDocument(document, doc)) << document;
    // Any buffer with a uri must name a file beside the document.
    for (const picojson::value& buffer : list(doc.json, "buffers")) {
        if (buffer.contains("uri")) {
            EXPECT_TRUE(fs::exists(document.parent_path() / buffer.get("uri").to_str()));
        }
    }

    const ReadBack back = readBack(doc);
    EXPECT_EQ(back.nodeCount, row.nodes);
    EXPECT_EQ(back.meshCount, row.meshes);
    std::vector<std::string> expectedMeshNodes = row.meshNodes;
    std::sort(expectedMeshNodes.begin(), expectedMeshNodes.end());
    EXPECT_EQ(back.meshNodeNames, expectedMeshNodes);
    for (const auto& [node, parent] : row.parents) {
        const auto found = back.parentOf.find(node);
        // A listed node missing from the walked tree fails the test.
        ASSERT_NE(found, back.parentOf.end()) << node;
        EXPECT_EQ(found->second, parent) << node;
    }

    std::string error;
    // The export ran in another process, so the same scene file is loaded into this host before
    // its points are read.
    ASSERT_TRUE(host::loadSceneFile(scene.string(), &error)) << error;
    // Skipped when positions could not be read, for example with compressed primitives.
    if (back.positionsReadable) {
        // A .vrm is compared against the host's points turned half about Y.
        EXPECT_EQ(back.worldPoints, hostWorldPoints(kind == "vrm"));
    }

    // Every animated node carries translation, rotation and scale, and its samplers play the keys.
    std::map<std::string, int> nodeIndex;
    // Maps node names to indices. Unnamed nodes share "", and a repeated name keeps its last
    // index.
    for (size_t i = 0; i < list(doc.json, "nodes").size(); ++i)
        nodeIndex[list(doc.json, "nodes")[i].contains("name") ? list(doc.json, "nodes")[i].get("name").to_str() : ""] =
            static_cast<int>(i);
    std::set<int> targets;
    for (const picojson::value& animation : list(doc.json, "animations"))
        for (const picojson::value& channel : list(animation, "channels"))
            targets.insert(static_cast<int>(channel.get("target").get("node").get<double>()));
    // glTF does not allow a node targeted by an animation to carry a matrix, so each target must
    // use translation, rotation and scale.
    for (int target : targets) EXPECT_FALSE(list(doc.json, "nodes")[target].contains("matrix")) << target;

    // Each node listed as animated must carry every keyed channel of the row.
    for (const std::string& name : row.animatedNodes) {
        ASSERT_TRUE(nodeIndex.count(name)) << name;
        const int node = nodeIndex[name];
        for (const KeyedChannel& keyed : row.channels) {
            bool found = false;
            for (const picojson::value& animation : list(doc.json, "animations")) {
                for (const picojson::value& channel : list(animation, "channels")) {
                    // The node index is compared with the target read as a double. Channels for
                    // other nodes or paths are skipped.
                    if (channel.get("target").get("node").get<double>() != node ||
                        channel.get("target").get("path").to_str() != keyed.path)
                        continue;
                    found = true;
                    const picojson::value& sampler =
                        list(animation, "samplers").at(static_cast<size_t>(channel.get("sampler").get<double>()));
                    EXPECT_EQ(readFloats(doc, static_cast<int>(sampler.get("input").get<double>())), keyed.times)
                        << name << " " << keyed.path;
                    EXPECT_EQ(sampler.get("interpolation").to_str(), keyed.interpolation) << name << " " << keyed.path;
                    const std::vector<float> output = readFloats(doc, static_cast<int>(sampler.get("output").get<double>()));
                    // Rotation outputs are quaternions of 4 floats; translation outputs are 3. So
                    // component 1 of key 1 is output[5] for rotation and output[4] for
                    // translation.
                    const size_t width = std::string(keyed.path) == "rotation" ? 4 : 3;
                    // On a size mismatch, the test stops before the indexing below could read past
                    // the output.
                    ASSERT_EQ(output.size(), width * keyed.values.size()) << name << " " << keyed.path;
                    for (size_t k = 0; k < keyed.values.size(); ++k)
                        EXPECT_NEAR(output[k * width + keyed.component], keyed.values[k], 1e-4f)
                            << name << " " << keyed.path << " key " << k;
                }
            }
            EXPECT_TRUE(found) << name << " has no " << keyed.path << " channel";
        }
    }
}

// sin(0.25), sin(0.5), sin(0.75): the y component of a rotation about y by 0.5, 1.0 and 1.5 radians.
const float kRotY05 = 0.247403959f;
// The y component of a rotation by θ about Y is sin(θ / 2), so 1.5 radians gives sin(0.75). The
// stepped row's 0.479425539 is sin(0.5), for rotateY at 1.
const float kRotY15 = 0.681638760f;

// Each row is named by its label. In the mixed lid row, the stepped x is written as a key just
// below 1 that still holds 0, followed by 4 at 1. This lets one linear sampler keep both the held
// jump and the ramping z.
INSTANTIATE_TEST_SUITE_P(
    Scenes, NothingLostNodes,
    ::testing::Values(
        Row{"split_part_beside_real_nodes_gltf", splitBesideRealNodes, "gltf", "", 5, 4,
            {"box_1", "box_2", "box_3", "box_4"}, {{"box_1", "scene"}, {"box_3", "scene"}, {"box_4", "scene"}}, {}, {}},
        Row{"split_part_beside_real_nodes_vrm", splitBesideRealNodes, "vrm", "", 5, 4,
            {"box_1", "box_2", "box_3", "box_4"}, {}, {}, {}},
        Row{"split_part_beside_real_group_glb", splitBesideRealGroup, "glb", "output_buffer=0;", 5, 3,
            {"box_2", "box_3", "inner"}, {{"inner", "box_1"}, {"box_1", "scene"}, {"box_2", "scene"}}, {}, {}},
        Row{"split_part_beside_real_group_draco_glb", splitBesideRealGroup, "glb", "", 5, 3,
            {"box_2", "box_3", "inner"}, {{"inner", "box_1"}}, {}, {}},
        Row{"two_shapes_under_one_transform_gltf", twoShapesUnderOneTransform, "gltf", "", 5, 2,
            {"shapeA", "shapeB"}, {{"shapeA", "box"}, {"shapeB", "box"}, {"box", "grp"}}, {}, {}},
        Row{"two_shapes_under_one_transform_vrm", twoShapesUnderOneTransform, "vrm", "", 5, 2,
            {"shapeA", "shapeB"}, {{"shapeA", "box"}}, {}, {}},
        Row{"split_shapes_beside_a_real_part_name_glb", splitShapesUnderOneTransform, "glb", "output_buffer=0;", 6, 4,
            {"shapeA_2", "shapeA_3", "shapeB", "shapeA_1"},
            {{"shapeA_2", "box"}, {"shapeA_3", "box"}, {"shapeB", "box"}, {"shapeA_1", "box"}},
            {}, {}},
        Row{"animated_split_mesh_glb", animatedSplitMesh, "glb", "", 3, 2, {"box_1", "box_2"}, {}, {"box_1", "box_2"},
            {{"translation", {0, 1, 2}, 1, {10, 20, 15}}, {"rotation", {0, 2}, 1, {kRotY05, kRotY15}}}},
        Row{"stepped_keys_glb", steppedKeys, "glb", "output_buffer=0;", 3, 2, {"box", "lid"}, {}, {"box"},
            {{"translation", {0, 0.5f, 1}, 1, {10, 30, 12}, "STEP"}, {"rotation", {0, 1}, 1, {0, 0.479425539f}}}},
        // The held x is held until the last time before its jump, while z ramps.
        Row{"stepped_and_ramping_curves_in_one_channel_glb", steppedKeys, "glb", "output_buffer=0;", 3, 2, {"box", "lid"},
            {}, {"lid"}, {{"translation", {0, 0.5f, std::nextafter(1.0f, 0.0f), 1}, 0, {0, 0, 0, 4}}}},
        Row{"animated_split_mesh_gltf", animatedSplitMesh, "gltf", "output_animations=1;", 3, 2, {"box_1", "box_2"}, {},
            {"box_1", "box_2"}, {{"translation", {0, 1, 2}, 1, {10, 20, 15}}}}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.label); });

}  // namespace
