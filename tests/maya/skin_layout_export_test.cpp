// Skinned characters laid out as artists lay them out - a group holding both the mesh and the rig,
// a mesh hanging below a joint, a mesh beside its skeleton, a prop beside the skinned mesh - are
// exported as a user would and read back as a reader does: every joint's scene-space matrix from
// the node hierarchy, times its inverse bind matrix, times the stored vertex, summed by weight.
// That bind pose must be the scene's own world positions, the joints must stand where the scene
// has them, and three.js must place every vertex there too. Each file passes the Khronos
// validator, without zero-weight joint slots naming real joints.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <picojson.h>

#include "e2e_support.h"
#include "gltf_validator.h"
#include "test_folder.h"

namespace fs = std::filesystem;
using namespace tarnwick_test;

namespace {

picojson::value num(double v) { return picojson::value(v); }
picojson::value text(const std::string& s) { return picojson::value(s); }
picojson::value vec(const glm::dvec3& v) { return picojson::value(picojson::array{num(v.x), num(v.y), num(v.z)}); }

// A transform or joint of the scene, placed as the host places it: scale, then the rotation
// (radians, x then y then z), then the translation.
struct SceneNode {
    std::string name;
    std::string type;    // "transform" or "joint"
    std::string parent;  // empty: at the top of the scene
    glm::dvec3 translate{0.0};
    glm::dvec3 rotate{0.0};
    glm::dvec3 scale{1.0};
};

// A mesh shape below one of the scene's transforms, with the skin cluster that binds it (none when
// influences is empty).
struct SceneMesh {
    std::string transform;
    std::vector<glm::dvec3> points;
    std::vector<int> faceCounts, faceConnects;
    std::vector<std::string> influences;
    std::vector<std::vector<double>> weights;  // per point, per influence
};

// An animation curve on one channel: the pose at the scene's current time differs from the
// bind pose, which is where the nodes stand as the scene lists them.
struct SceneCurve {
    std::string drives;  // "node.plug"
    std::vector<std::pair<double, double>> keys;
};

struct Scene {
    std::vector<SceneNode> nodes;
    std::vector<SceneMesh> meshes;
    std::vector<SceneCurve> curves;
    double currentTime = 0.0;
};

std::string shapeName(const SceneMesh& m) { return m.transform + "Shape"; }

std::string sceneText(const Scene& scene)
{
    picojson::array nodes, clusters, curves;
    for (const SceneNode& n : scene.nodes) {
        picojson::object attributes{{"translate", vec(n.translate)}, {"rotate", vec(n.rotate)}, {"scale", vec(n.scale)}};
        picojson::object node{{"name", text(n.name)}, {"type", text(n.type)}, {"attributes", picojson::value(attributes)}};
        if (!n.parent.empty()) node["parent"] = text(n.parent);
        nodes.emplace_back(node);
    }
    for (const SceneMesh& m : scene.meshes) {
        picojson::array points, counts, connects;
        for (const auto& p : m.points) points.push_back(vec(p));
        for (int c : m.faceCounts) counts.push_back(num(c));
        for (int c : m.faceConnects) connects.push_back(num(c));
        nodes.emplace_back(picojson::object{
            {"name", text(shapeName(m))},
            {"type", text("mesh")},
            {"parent", text(m.transform)},
            {"geometry", picojson::value(picojson::object{{"points", picojson::value(points)},
                                                          {"faceCounts", picojson::value(counts)},
                                                          {"faceConnects", picojson::value(connects)}})}});
        if (m.influences.empty()) continue;
        picojson::array influences, rows;
        for (const auto& i : m.influences) influences.push_back(text(i));
        for (const auto& row : m.weights) {
            picojson::array r;
            for (double w : row) r.push_back(num(w));
            rows.emplace_back(r);
        }
        clusters.emplace_back(picojson::object{{"name", text(m.transform + "Skin")},
                                               {"mesh", text(shapeName(m))},
                                               {"influences", picojson::value(influences)},
                                               {"weights", picojson::value(rows)}});
    }
    for (const SceneCurve& c : scene.curves) {
        picojson::array keys;
        for (const auto& [time, value] : c.keys) keys.emplace_back(picojson::array{num(time), num(value)});
        const std::string name = c.drives.substr(0, c.drives.find('.')) + "_curve" + std::to_string(curves.size());
        curves.emplace_back(
            picojson::object{{"name", text(name)}, {"drives", text(c.drives)}, {"keys", picojson::value(keys)}});
    }
    picojson::object file{{"format", text("tarnwick-scene")},
                          {"version", num(1)},
                          {"unit", text("cm")},
                          {"currentTime", num(scene.currentTime)},
                          {"nodes", picojson::value(nodes)},
                          {"skinClusters", picojson::value(clusters)},
                          {"animCurves", picojson::value(curves)}};
    return picojson::value(file).serialize(true);
}

glm::dmat4 localMatrix(const SceneNode& n)
{
    const glm::dmat4 one(1.0);
    const glm::dmat4 r = glm::rotate(one, n.rotate.z, {0, 0, 1}) * glm::rotate(one, n.rotate.y, {0, 1, 0}) *
                         glm::rotate(one, n.rotate.x, {1, 0, 0});
    return glm::translate(one, n.translate) * r * glm::scale(one, n.scale);
}

// Scene-space matrix of a node as the scene lists it: its bind pose.
glm::dmat4 worldMatrix(const Scene& scene, const std::string& name)
{
    for (const SceneNode& n : scene.nodes)
        if (n.name == name) return (n.parent.empty() ? glm::dmat4(1.0) : worldMatrix(scene, n.parent)) * localMatrix(n);
    ADD_FAILURE() << "no node " << name;
    return glm::dmat4(1.0);
}

std::vector<glm::dvec3> worldPoints(const Scene& scene, const SceneMesh& m)
{
    const glm::dmat4 w = worldMatrix(scene, m.transform);
    std::vector<glm::dvec3> result;
    for (const auto& p : m.points) result.push_back(glm::dvec3(w * glm::dvec4(p, 1.0)));
    return result;
}

// What a glTF reader makes of a written file, computed here from the document itself.
struct ReadBack {
    std::map<std::string, std::vector<glm::dvec3>> placed;  // by glTF mesh name: every vertex in scene space
    std::map<std::string, glm::dvec3> nodePositions;         // by node name: where the node stands
    std::map<std::string, bool> skinned;                     // by glTF mesh name
};

class GltfDocument {
public:
    bool load(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (file.extension() == ".gltf") {
            if (!picojson::parse(json, std::string(bytes.begin(), bytes.end())).empty()) return false;
            const std::string uri = json.get("buffers").get(0).get("uri").get<std::string>();
            std::ifstream binIn(file.parent_path() / uri, std::ios::binary);
            bin.assign(std::istreambuf_iterator<char>(binIn), std::istreambuf_iterator<char>());
            return true;
        }
        auto word = [&](size_t at) {
            std::uint32_t v;
            std::memcpy(&v, bytes.data() + at, 4);
            return v;
        };
        if (bytes.size() < 20) return false;
        const std::uint32_t jsonLength = word(12);
        if (!picojson::parse(json, std::string(bytes.data() + 20, jsonLength)).empty()) return false;
        const size_t binAt = 20 + jsonLength;
        if (binAt + 8 <= bytes.size()) bin.assign(bytes.begin() + static_cast<long>(binAt + 8), bytes.end());
        return true;
    }

    // The accessor's elements as numbers, each element `width` numbers.
    std::vector<double> values(int accessorIndex) const
    {
        const picojson::value& accessor = json.get("accessors").get(static_cast<size_t>(accessorIndex));
        const picojson::value& view = json.get("bufferViews").get(static_cast<size_t>(accessor.get("bufferView").get<double>()));
        const std::string type = accessor.get("type").get<std::string>();
        const size_t width = type == "SCALAR" ? 1 : type == "VEC2" ? 2 : type == "VEC3" ? 3 : type == "VEC4" ? 4 : 16;
        const int component = static_cast<int>(accessor.get("componentType").get<double>());
        const size_t size = component == 5126 || component == 5125 ? 4 : component == 5123 ? 2 : 1;
        const size_t count = static_cast<size_t>(accessor.get("count").get<double>());
        size_t at = static_cast<size_t>(number(view, "byteOffset") + number(accessor, "byteOffset"));
        std::vector<double> result;
        for (size_t i = 0; i < count * width; ++i, at += size) {
            if (at + size > bin.size()) return {};
            if (component == 5126) {
                float f;
                std::memcpy(&f, bin.data() + at, 4);
                result.push_back(f);
            } else if (component == 5123) {
                std::uint16_t u;
                std::memcpy(&u, bin.data() + at, 2);
                result.push_back(u);
            } else if (component == 5125) {
                std::uint32_t u;
                std::memcpy(&u, bin.data() + at, 4);
                result.push_back(u);
            } else {
                result.push_back(static_cast<unsigned char>(bin[at]));
            }
        }
        return result;
    }

    picojson::value json;
    std::vector<char> bin;

private:
    static double number(const picojson::value& object, const char* key)
    {
        return object.contains(key) ? object.get(key).get<double>() : 0.0;
    }
};

glm::dmat4 nodeMatrix(const picojson::value& node)
{
    auto list = [&](const char* key, std::vector<double> fallback) {
        if (!node.contains(key)) return fallback;
        std::vector<double> v;
        for (const auto& e : node.get(key).get<picojson::array>()) v.push_back(e.get<double>());
        return v;
    };
    const std::vector<double> m = list("matrix", {});
    if (!m.empty()) {
        glm::dmat4 result;
        for (int i = 0; i < 16; ++i) result[i / 4][i % 4] = m[static_cast<size_t>(i)];
        return result;
    }
    const auto t = list("translation", {0, 0, 0}), r = list("rotation", {0, 0, 0, 1}), s = list("scale", {1, 1, 1});
    const glm::dquat q(r[3], r[0], r[1], r[2]);
    return glm::translate(glm::dmat4(1.0), {t[0], t[1], t[2]}) * glm::mat4_cast(q) *
           glm::scale(glm::dmat4(1.0), {s[0], s[1], s[2]});
}

// The document's scene as a reader places it: node worlds from the hierarchy; a skinned
// primitive's vertices by joint world x inverse bind matrix x stored position, summed by weight
// (the node's own transform takes no part); any other primitive's by its node's world.
ReadBack readBack(const fs::path& file)
{
    ReadBack result;
    GltfDocument doc;
    EXPECT_TRUE(doc.load(file)) << file;
    const picojson::array& nodes = doc.json.get("nodes").get<picojson::array>();
    std::vector<glm::dmat4> worlds(nodes.size(), glm::dmat4(1.0));
    std::function<void(size_t, const glm::dmat4&)> place = [&](size_t i, const glm::dmat4& parent) {
        worlds[i] = parent * nodeMatrix(nodes[i]);
        result.nodePositions[nodes[i].get("name").get<std::string>()] = glm::dvec3(worlds[i][3]);
        if (nodes[i].contains("children"))
            for (const auto& c : nodes[i].get("children").get<picojson::array>())
                place(static_cast<size_t>(c.get<double>()), worlds[i]);
    };
    const auto& scene = doc.json.get("scenes").get(0).get("nodes").get<picojson::array>();
    for (const auto& root : scene) place(static_cast<size_t>(root.get<double>()), glm::dmat4(1.0));

    for (size_t n = 0; n < nodes.size(); ++n) {
        if (!nodes[n].contains("mesh")) continue;
        const picojson::value& mesh = doc.json.get("meshes").get(static_cast<size_t>(nodes[n].get("mesh").get<double>()));
        const std::string name = mesh.get("name").get<std::string>();
        std::vector<glm::dmat4> jointMatrices;
        if (nodes[n].contains("skin")) {
            const picojson::value& skin = doc.json.get("skins").get(static_cast<size_t>(nodes[n].get("skin").get<double>()));
            const std::vector<double> ibm = doc.values(static_cast<int>(skin.get("inverseBindMatrices").get<double>()));
            const auto& joints = skin.get("joints").get<picojson::array>();
            for (size_t j = 0; j < joints.size(); ++j) {
                glm::dmat4 inverseBind;
                for (int i = 0; i < 16; ++i) inverseBind[i / 4][i % 4] = ibm.at(16 * j + static_cast<size_t>(i));
                jointMatrices.push_back(worlds[static_cast<size_t>(joints[j].get<double>())] * inverseBind);
            }
        }
        result.skinned[name] = !jointMatrices.empty();
        for (const auto& primitive : mesh.get("primitives").get<picojson::array>()) {
            const auto& attributes = primitive.get("attributes");
            const std::vector<double> positions = doc.values(static_cast<int>(attributes.get("POSITION").get<double>()));
            std::vector<double> joints, weights;
            if (!jointMatrices.empty()) {
                joints = doc.values(static_cast<int>(attributes.get("JOINTS_0").get<double>()));
                weights = doc.values(static_cast<int>(attributes.get("WEIGHTS_0").get<double>()));
            }
            for (size_t v = 0; v * 3 < positions.size(); ++v) {
                const glm::dvec4 stored(positions[3 * v], positions[3 * v + 1], positions[3 * v + 2], 1.0);
                glm::dmat4 m(0.0);
                if (jointMatrices.empty()) {
                    m = worlds[n];
                } else {
                    for (size_t k = 0; k < 4; ++k)
                        m += weights.at(4 * v + k) * jointMatrices.at(static_cast<size_t>(joints.at(4 * v + k)));
                }
                result.placed[name].push_back(glm::dvec3(m * stored));
            }
        }
    }
    return result;
}

std::string show(const glm::dvec3& p)
{
    std::ostringstream s;
    s << "(" << p.x << ", " << p.y << ", " << p.z << ")";
    return s.str();
}

// Every placed vertex is one of the scene's points, and every scene point is placed.
void expectSamePoints(const std::vector<glm::dvec3>& placed, const std::vector<glm::dvec3>& scene, const std::string& what)
{
    SCOPED_TRACE(what);
    const double tolerance = 1e-3;
    auto near = [&](const glm::dvec3& a, const glm::dvec3& b) { return glm::length(a - b) < tolerance; };
    ASSERT_FALSE(placed.empty());
    for (const auto& p : placed) {
        bool found = false;
        for (const auto& q : scene) found = found || near(p, q);
        EXPECT_TRUE(found) << "a vertex is placed at " << show(p) << ", where the scene has no point";
    }
    for (const auto& q : scene) {
        bool found = false;
        for (const auto& p : placed) found = found || near(p, q);
        EXPECT_TRUE(found) << "the scene's point " << show(q) << " is placed nowhere";
    }
}

std::vector<glm::dvec3> threePlaced(const picojson::value& report, const std::string& meshName)
{
    std::vector<glm::dvec3> result;
    for (const auto& mesh : report.get("meshes").get<picojson::array>()) {
        if (mesh.get("mesh").get<std::string>() != meshName) continue;
        for (const auto& v : mesh.get("vertices").get<picojson::array>()) {
            const auto& p = v.get("placed").get<picojson::array>();
            result.emplace_back(p[0].is<double>() ? p[0].get<double>() : NAN, p[1].is<double>() ? p[1].get<double>() : NAN,
                                p[2].is<double>() ? p[2].get<double>() : NAN);
        }
    }
    return result;
}

// A strip of two quads standing on y = y0, 10 high, 5 wide per quad: points 0-2 at the bottom,
// 3-5 at the top.
SceneMesh strip(const std::string& transform, double y0)
{
    SceneMesh m;
    m.transform = transform;
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 3; ++i) m.points.push_back({5.0 * i, y0 + 10.0 * row, 1.0});
    m.faceCounts = {4, 4};
    m.faceConnects = {0, 1, 4, 3, 1, 2, 5, 4};
    return m;
}

// Bottom row on the hips, top row on the spine, the middle column shared; the zero entries are
// influences the cluster lists for every vertex, as a host's skin cluster does.
void bindToHipsAndSpine(SceneMesh& m)
{
    m.influences = {"Hips", "Spine"};
    m.weights = {{1, 0}, {0.75, 0.25}, {1, 0}, {0, 1}, {0.25, 0.75}, {0, 1}};
}

const double kQuarterTurn = 1.5707963267948966;

struct Layout {
    const char* name;
    std::function<Scene()> make;
};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

const Layout kLayouts[] = {
    // The usual character: one group, moved, turned and scaled, holding the rig and the mesh.
    {"GroupAboveTheSkeletonAndTheMesh",
     [] {
         Scene s;
         s.nodes = {{"Character", "transform", "", {10, 0, -4}, {0, kQuarterTurn, 0}, {2, 2, 2}},
                    {"Hips", "joint", "Character", {0, 10, 0}},
                    {"Spine", "joint", "Hips", {0, 10, 0}},
                    {"Body", "transform", "Character", {0, 0, 2}}};
         SceneMesh body = strip("Body", 10);
         bindToHipsAndSpine(body);
         s.meshes = {body};
         return s;
     }},
    // A mesh parented below the joint it follows, as accessories often are.
    {"MeshBelowAJoint",
     [] {
         Scene s;
         s.nodes = {{"Hips", "joint", "", {0, 10, 0}, {0, 0, 0.3}},
                    {"Spine", "joint", "Hips", {0, 10, 0}},
                    {"Body", "transform", "Hips", {1, -10, 2}, {0, 0.2, 0}}};
         SceneMesh body = strip("Body", 0);
         bindToHipsAndSpine(body);
         s.meshes = {body};
         return s;
     }},
    // The skeleton and the mesh side by side at the top of the scene, the mesh moved.
    {"MeshBesideTheSkeleton",
     [] {
         Scene s;
         s.nodes = {{"Hips", "joint", "", {0, 10, 0}}, {"Spine", "joint", "Hips", {0, 10, 0}},
                    {"Body", "transform", "", {3, 0, 2}, {0, 0.4, 0}}};
         SceneMesh body = strip("Body", 10);
         bindToHipsAndSpine(body);
         s.meshes = {body};
         return s;
     }},
    // The mesh in a moved group of its own, a prop beside it in that group.
    {"PropBesideTheSkinnedMeshInItsGroup",
     [] {
         Scene s;
         s.nodes = {{"Hips", "joint", "", {0, 10, 0}},
                    {"Spine", "joint", "Hips", {0, 10, 0}},
                    {"Outfit", "transform", "", {0, 0, 5}, {0, -kQuarterTurn, 0}},
                    {"Body", "transform", "Outfit"},
                    {"Badge", "transform", "Outfit", {0, 3, 0}}};
         SceneMesh body = strip("Body", 10);
         bindToHipsAndSpine(body);
         s.meshes = {body, strip("Badge", 0)};
         return s;
     }},
};

struct OutputKind {
    const char* extension;
    const char* options;
};

const OutputKind kKinds[] = {{"glb", "output_buffer=0;"}, {"gltf", "output_buffer=0;"}, {"vrm", nullptr}};

class SkinLayout : public TestFolder {
protected:
    void SetUp() override { makeFolder("tarnwick-skin-layout-" + currentTestFileName()); }

    // Exports the scene to folder/name.extension as a user would: .vrm through the runner and
    // the module's translator, other kinds through the exporter of that kind. Returns the file
    // a reader opens (the .gltf inside its folder for the plain kind), or nothing when the
    // export failed.
    fs::path exportScene(const Scene& scene, const std::string& name, const OutputKind& kind)
    {
        const fs::path sceneFile = folder / (name + ".json");
        std::ofstream(sceneFile) << sceneText(scene);
        return exportSceneFile(sceneFile, name, kind);
    }

    fs::path exportSceneFile(const fs::path& sceneFile, const std::string& name, const OutputKind& kind)
    {
        fs::create_directories(folder / "tmp");
        const fs::path out = folder / (name + "." + kind.extension);
        std::vector<std::string> words{"env", "TMPDIR=" + (folder / "tmp").string()};
        if (std::string(kind.extension) == "vrm") words.push_back(binaryPath("tarnwick"));
        else words.insert(words.end(), {binaryPath("tarnwick-export-kind"), "--kind", kind.extension});
        if (kind.options) words.insert(words.end(), {"--options", kind.options});
        words.insert(words.end(), {sceneFile.string(), out.string()});
        const CommandResult result = runCommand(words);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        if (result.exitCode != 0) return {};
        const fs::path written = std::string(kind.extension) == "gltf" ? folder / name / (name + ".gltf") : out;
        expectValidWithoutZeroWeightJoints(written);
        return written;
    }

    static void expectValidWithoutZeroWeightJoints(const fs::path& file)
    {
        const auto [status, report] = tarnwick_test::runCommand(
            "node " + shellQuote(std::string(TARNWICK_TOOLS_DIR) + "/validate.mjs") + " --json " + shellQuote(file.string()) +
                " 2>&1",
            "cannot start node");
        EXPECT_EQ(status, 0) << report;
        EXPECT_EQ(report.find("ACCESSOR_JOINTS_USED_ZERO_WEIGHT"), std::string::npos)
            << file << ": zero-weight slots name real joints";
    }

    // three.js's placement of every vertex (tools/skinned_vertices.mjs); a .vrm is read as the
    // binary glTF it is, since these rigs are no humanoids.
    picojson::value readWithThree(const fs::path& file)
    {
        fs::path readable = file;
        if (file.extension() == ".vrm") {
            readable = file.string() + ".glb";
            fs::copy_file(file, readable, fs::copy_options::overwrite_existing);
        }
        const fs::path report = readable.string() + ".three.json";
        const auto [status, output] = tarnwick_test::runCommand(
            "node " + shellQuote(std::string(TARNWICK_TOOLS_DIR) + "/skinned_vertices.mjs") + " " +
                shellQuote(readable.string()) + " " + shellQuote(report.string()) + " 2>&1 </dev/null",
            "cannot start node");
        EXPECT_EQ(status, 0) << output;
        return status == 0 ? readJson(report) : picojson::value();
    }
};

class SkinLayoutExport : public SkinLayout, public ::testing::WithParamInterface<Layout> {};

TEST_P(SkinLayoutExport, BindPoseAsReadIsTheScenesWorldPositions)
{
    const Scene scene = GetParam().make();
    for (const OutputKind& kind : kKinds) {
        SCOPED_TRACE(kind.extension);
        const fs::path file = exportScene(scene, std::string("layout-") + kind.extension, kind);
        if (file.empty()) continue;
        // A .vrm holds the scene turned half about Y, as VRM 0.x avatars face -Z.
        const double turn = file.extension() == ".vrm" ? -1.0 : 1.0;
        auto inFile = [&](glm::dvec3 p) { return glm::dvec3(turn * p.x, p.y, turn * p.z); };
        auto meshInFile = [&](const SceneMesh& m) {
            std::vector<glm::dvec3> points = worldPoints(scene, m);
            for (glm::dvec3& p : points) p = inFile(p);
            return points;
        };
        const ReadBack read = readBack(file);
        for (const SceneMesh& m : scene.meshes) {
            ASSERT_TRUE(read.placed.count(shapeName(m))) << shapeName(m);
            EXPECT_EQ(read.skinned.at(shapeName(m)), !m.influences.empty()) << shapeName(m);
            expectSamePoints(read.placed.at(shapeName(m)), meshInFile(m), shapeName(m) + " read from the document");
        }
        // The joints stand where the scene has them, so that a pose turns the vertices about the
        // right places (a .vrm keeps only their positions).
        for (const SceneNode& n : scene.nodes) {
            if (n.type != "joint") continue;
            ASSERT_TRUE(read.nodePositions.count(n.name)) << n.name;
            const glm::dvec3 expected = inFile(glm::dvec3(worldMatrix(scene, n.name)[3]));
            EXPECT_LT(glm::length(read.nodePositions.at(n.name) - expected), 1e-3)
                << n.name << " stands at " << show(read.nodePositions.at(n.name)) << " instead of " << show(expected);
        }
        if (file.extension() == ".gltf") continue;
        const picojson::value three = readWithThree(file);
        if (!three.is<picojson::object>()) continue;
        for (const SceneMesh& m : scene.meshes)
            expectSamePoints(threePlaced(three, shapeName(m)), meshInFile(m), shapeName(m) + " placed by three.js");
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SkinLayoutExport, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// A mesh moved and turned before it was bound, its skeleton posed by animation at the scene's
// current time. The host's deformed shape (what a .vrm and world-space meshes are made from) and
// the exported skin (bind shape, inverse bind matrices and the posed joints) must show the same
// posed mesh: each joint's move from its bind pose applied to the bind-time scene positions,
// summed by weight.
TEST_F(SkinLayout, MovedMeshIsPosedAlikeByTheHostAndByTheExportedSkin)
{
    Scene scene;
    scene.nodes = {{"Hips", "joint", "", {0, 10, 0}},
                   {"Spine", "joint", "Hips", {0, 10, 0}},
                   {"Body", "transform", "", {3, 0, 2}, {0, 0.4, 0}}};
    SceneMesh body = strip("Body", 10);
    bindToHipsAndSpine(body);
    scene.meshes = {body};
    scene.curves = {{"Hips.rotateY", {{0, 0}, {1, 0.3}}}, {"Spine.rotateZ", {{0, 0}, {1, 0.6}}}};
    scene.currentTime = 1;

    Scene posed = scene;
    posed.nodes[0].rotate.y = 0.3;
    posed.nodes[1].rotate.z = 0.6;
    std::vector<glm::dvec3> expected;
    const glm::dmat4 bodyWorld = worldMatrix(scene, "Body");
    for (size_t p = 0; p < body.points.size(); ++p) {
        const glm::dvec4 atBind = bodyWorld * glm::dvec4(body.points[p], 1.0);
        glm::dvec3 sum(0.0);
        for (size_t j = 0; j < body.influences.size(); ++j) {
            const std::string& joint = body.influences[j];
            const glm::dmat4 move = worldMatrix(posed, joint) * glm::inverse(worldMatrix(scene, joint));
            sum += body.weights[p][j] * glm::dvec3(move * atBind);
        }
        expected.push_back(sum);
    }

    const OutputKind kinds[] = {{"glb", "output_buffer=0;"},
                                {"vrm", nullptr},
                                {"gltf", "output_buffer=0;transform_space=0;"}};
    for (const OutputKind& kind : kinds) {
        SCOPED_TRACE(std::string(kind.extension) + (kind.options ? std::string(" ") + kind.options : ""));
        const fs::path file = exportScene(scene, std::string("posed-") + kind.extension, kind);
        if (file.empty()) continue;
        // A .vrm holds the scene turned half about Y, as VRM 0.x avatars face -Z.
        std::vector<glm::dvec3> inFile = expected;
        if (file.extension() == ".vrm")
            for (glm::dvec3& p : inFile) p = {-p.x, p.y, -p.z};
        const ReadBack read = readBack(file);
        ASSERT_TRUE(read.placed.count("BodyShape"));
        expectSamePoints(read.placed.at("BodyShape"), inFile, "read from the document");
        if (file.extension() == ".gltf") continue;
        const picojson::value three = readWithThree(file);
        if (three.is<picojson::object>()) expectSamePoints(threePlaced(three, "BodyShape"), inFile, "placed by three.js");
    }
}

// The example avatar's skin cluster lists every influence for every vertex, most of them with
// weight 0: none of those may reach a joint slot.
TEST_F(SkinLayout, ExampleAvatarHasNoZeroWeightSlotNamingAJoint)
{
    const fs::path avatar = fs::path(TARNWICK_SOURCE_DIR) / "examples" / "avatar.json";
    for (const OutputKind& kind : {OutputKind{"vrm", nullptr}, OutputKind{"glb", "output_buffer=0;"}}) {
        SCOPED_TRACE(kind.extension);
        EXPECT_FALSE(exportSceneFile(avatar, "avatar", kind).empty());
    }
}

}  // namespace
