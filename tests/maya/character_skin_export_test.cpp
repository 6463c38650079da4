// Characters built the way artists build them, each a small scene file exported as a user would:
// to .vrm through the runner and the module it loads, and to .glb through the exporter of that
// kind. Every file must pass the Khronos validator, and reading it back with three.js and
// glTF-Transform must show each vertex on the joints its weights came from (joint index to joint
// node name), placed where the bind pose puts it, with triangles that face their normals.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <picojson.h>

#include "e2e_support.h"
#include "gltf_validator.h"

namespace fs = std::filesystem;
using namespace tarnwick_test;

namespace {

using Weights = std::map<std::string, double>;

picojson::value num(double v) { return picojson::value(v); }
picojson::value text(const std::string& s) { return picojson::value(s); }

picojson::value vec(const glm::dvec3& v)
{
    return picojson::value(picojson::array{num(v.x), num(v.y), num(v.z)});
}

picojson::value ints(const std::vector<int>& values)
{
    picojson::array a;
    for (int v : values) a.push_back(num(v));
    return picojson::value(a);
}

// A mesh as the scene file gives it, with the transform it hangs under.
struct MeshPart {
    std::string name;               // the transform; the shape is name + "Shape"
    glm::dvec3 translate{0.0};
    glm::dvec3 scale{1.0};
    std::vector<glm::dvec3> points;
    std::vector<int> faceCounts;
    std::vector<int> faceConnects;
    std::vector<glm::dvec3> normals;  // with normalIds, or both empty
    std::vector<int> normalIds;
    std::vector<std::string> influences;
    std::vector<std::vector<double>> weights;  // per point, per influence
    glm::dvec3 centre{0.0};         // of a closed mesh, in its own space: faces must face away from it
    bool closed = false;
};

struct Joint {
    std::string name;
    std::string parent;  // empty: at the top of the scene
    glm::dvec3 translate;
};

struct Character {
    std::vector<Joint> joints;
    std::vector<MeshPart> meshes;
};

// A row of quads along x, two points high: points 0..n-1 at y = y0, n..2n-1 at y = y0 + 10.
MeshPart strip(const std::string& name, int columns, double y0)
{
    MeshPart m;
    m.name = name;
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < columns; ++i) m.points.push_back({10.0 * i, y0 + 10.0 * row, 0.0});
    for (int i = 0; i + 1 < columns; ++i) {
        m.faceCounts.push_back(4);
        m.faceConnects.insert(m.faceConnects.end(), {i, i + 1, columns + i + 1, columns + i});
    }
    return m;
}

// A box with one outward normal per face.
MeshPart box(const std::string& name, const glm::dvec3& lo, const glm::dvec3& hi)
{
    MeshPart m;
    m.name = name;
    m.points = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    const std::vector<std::pair<std::vector<int>, glm::dvec3>> faces = {
        {{4, 5, 6, 7}, {0, 0, 1}},  {{1, 0, 3, 2}, {0, 0, -1}}, {{5, 1, 2, 6}, {1, 0, 0}},
        {{0, 4, 7, 3}, {-1, 0, 0}}, {{7, 6, 2, 3}, {0, 1, 0}},  {{0, 1, 5, 4}, {0, -1, 0}}};
    for (const auto& [corners, normal] : faces) {
        m.faceCounts.push_back(4);
        m.faceConnects.insert(m.faceConnects.end(), corners.begin(), corners.end());
        m.normalIds.insert(m.normalIds.end(), 4, static_cast<int>(m.normals.size()));
        m.normals.push_back(normal);
    }
    m.centre = (lo + hi) * 0.5;
    m.closed = true;
    return m;
}

std::string sceneText(const Character& c)
{
    picojson::array nodes, clusters;
    for (const Joint& j : c.joints) {
        picojson::object n{{"name", text(j.name)}, {"type", text("joint")},
                           {"attributes", picojson::value(picojson::object{{"translate", vec(j.translate)}})}};
        if (!j.parent.empty()) n["parent"] = text(j.parent);
        nodes.emplace_back(n);
    }
    for (const MeshPart& m : c.meshes) {
        picojson::object attributes{{"translate", vec(m.translate)}, {"scale", vec(m.scale)}};
        nodes.emplace_back(picojson::object{
            {"name", text(m.name)}, {"type", text("transform")}, {"attributes", picojson::value(attributes)}});
        picojson::array points, normals;
        for (const auto& p : m.points) points.push_back(vec(p));
        picojson::object geometry{{"points", picojson::value(points)},
                                  {"faceCounts", ints(m.faceCounts)},
                                  {"faceConnects", ints(m.faceConnects)}};
        if (!m.normals.empty()) {
            for (const auto& n : m.normals) normals.push_back(vec(n));
            geometry["normals"] = picojson::value(normals);
            geometry["normalIds"] = ints(m.normalIds);
        }
        nodes.emplace_back(picojson::object{{"name", text(m.name + "Shape")},
                                            {"type", text("mesh")},
                                            {"parent", text(m.name)},
                                            {"geometry", picojson::value(geometry)}});
        picojson::array influences, rows;
        for (const auto& i : m.influences) influences.push_back(text(i));
        for (const auto& row : m.weights) {
            picojson::array r;
            for (double w : row) r.push_back(num(w));
            rows.emplace_back(r);
        }
        clusters.emplace_back(picojson::object{{"name", text(m.name + "Skin")},
                                               {"mesh", text(m.name + "Shape")},
                                               {"influences", picojson::value(influences)},
                                               {"weights", picojson::value(rows)}});
    }
    picojson::object scene{{"format", text("tarnwick-scene")},
                           {"version", num(1)},
                           {"unit", text("cm")},
                           {"nodes", picojson::value(nodes)},
                           {"skinClusters", picojson::value(clusters)}};
    return picojson::value(scene).serialize(true);
}

// The weights a reader must find on a point: the scene's non-zero weights, the four largest
// renormalised; a point without any is carried wholly by the cluster's first influence in the
// exporter's order (the shortest joint path), where the bind pose leaves it.
Weights expectedWeights(const MeshPart& m, size_t point, const std::string& firstInfluence)
{
    std::vector<std::pair<std::string, double>> kept;
    for (size_t i = 0; i < m.influences.size(); ++i)
        if (m.weights[point][i] != 0.0) kept.emplace_back(m.influences[i], m.weights[point][i]);
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (kept.size() > 4) kept.resize(4);
    if (kept.empty()) return Weights{{firstInfluence, 1.0}};
    double sum = 0.0;
    for (const auto& k : kept) sum += k.second;
    Weights result;
    for (const auto& k : kept) result[k.first] = k.second / sum;
    return result;
}

glm::dvec3 scenePoint(const MeshPart& m, const glm::dvec3& p) { return m.translate + m.scale * p; }

// Where a .vrm holds a scene point: turned half about Y, as VRM 0.x avatars face -Z.
glm::dvec3 halfTurned(const glm::dvec3& p) { return {-p.x, p.y, -p.z}; }

// A reader's [x, y, z]; not-a-number where it gave none.
glm::dvec3 vec3Of(const picojson::value& v)
{
    glm::dvec3 result(std::nan(""));
    if (!v.is<picojson::array>() || v.get<picojson::array>().size() != 3) return result;
    for (int c = 0; c < 3; ++c) {
        const picojson::value& e = v.get<picojson::array>()[static_cast<size_t>(c)];
        if (e.is<double>()) result[c] = e.get<double>();
    }
    return result;
}

Weights weightsOf(const picojson::value& v)
{
    Weights w;
    if (v.is<picojson::object>())
        for (const auto& [name, value] : v.get<picojson::object>()) w[name] = value.get<double>();
    return w;
}

std::string describe(const Weights& w)
{
    std::ostringstream s;
    for (const auto& [name, value] : w) s << name << "=" << value << " ";
    return s.str();
}

bool sameWeights(const Weights& a, const Weights& b)
{
    if (a.size() != b.size()) return false;
    for (const auto& [name, value] : a) {
        const auto other = b.find(name);
        if (other == b.end() || std::fabs(other->second - value) > 1e-5) return false;
    }
    return true;
}

struct Row {
    const char* name;
    std::function<Character()> make;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// Influences given by name; the joint named first in each list's shortest path comes from the
// chains below.
const Row kRows[] = {
    // A hair chain at the top of the scene, beside the body's skeleton, that the body's cluster
    // uses too; a second mesh hangs on the hair alone.
    {"HairChainBesideTheBodySkeleton",
     [] {
         Character c;
         c.joints = {{"Hips", "", {0, 90, 0}},       {"Spine", "Hips", {0, 10, 0}},   {"Head", "Spine", {0, 20, 0}},
                     {"LeftUpperLeg", "Hips", {9, -5, 0}}, {"HairRoot", "", {0, 130, 0}}, {"Hair1", "HairRoot", {0, 5, 0}}};
         MeshPart body = strip("Body", 4, 90);
         body.influences = {"Hips", "LeftUpperLeg", "Spine", "Head", "Hair1"};
         body.weights = {{1, 0, 0, 0, 0},   {0.5, 0, 0.5, 0, 0}, {0, 0, 0, 0.5, 0.5}, {0, 0, 0, 0, 1},
                         {0, 1, 0, 0, 0},   {0, 0, 1, 0, 0},     {0, 0, 0, 1, 0},     {0, 0, 0, 0.25, 0.75}};
         MeshPart bangs = strip("Bangs", 2, 130);
         bangs.translate = {0, 0, 5};
         bangs.influences = {"Hair1"};
         bangs.weights.assign(4, {1.0});
         c.meshes = {body, bangs};
         return c;
     }},
    // Two skeletons whose common parent joint is no influence, both weighting one mesh.
    {"TwoSkeletonsUnderAJointThatIsNoInfluence",
     [] {
         Character c;
         c.joints = {{"Rig", "", {0, 0, 0}},         {"ArmA", "Rig", {0, 10, 0}},  {"HandA", "ArmA", {10, 0, 0}},
                     {"ArmB", "Rig", {0, 20, 0}},    {"HandB", "ArmB", {-10, 0, 0}}};
         MeshPart sleeve = strip("Sleeve", 4, 10);
         sleeve.influences = {"ArmA", "HandA", "ArmB", "HandB"};
         sleeve.weights = {{1, 0, 0, 0},     {0.4, 0, 0, 0.6},   {0, 0.5, 0.5, 0},   {0, 0, 0, 1},
                           {0.25, 0.25, 0.25, 0.25}, {0, 1, 0, 0}, {0, 0, 1, 0},     {0.1, 0.2, 0.3, 0.4}};
         c.meshes = {sleeve};
         return c;
     }},
    // Two characters, each with a skeleton and a mesh of its own: two skins, as before.
    {"TwoCharactersEachOnItsOwnSkeleton",
     [] {
         Character c;
         c.joints = {{"HipsA", "", {0, 0, 0}}, {"SpineA", "HipsA", {0, 10, 0}},
                     {"HipsB", "", {50, 0, 0}}, {"SpineB", "HipsB", {0, 10, 0}}};
         MeshPart a = strip("BodyA", 3, 0);
         a.influences = {"HipsA", "SpineA"};
         a.weights = {{1, 0}, {0.5, 0.5}, {0, 1}, {1, 0}, {0.3, 0.7}, {0, 1}};
         MeshPart b = strip("BodyB", 3, 0);
         b.translate = {50, 0, 0};
         b.influences = {"SpineB", "HipsB"};
         b.weights = {{0, 1}, {0.5, 0.5}, {1, 0}, {0, 1}, {0.6, 0.4}, {1, 0}};
         c.meshes = {a, b};
         return c;
     }},
    // A cluster that leaves vertices unweighted, among them every vertex of one end.
    {"VerticesWithoutWeight",
     [] {
         Character c;
         c.joints = {{"Hips", "", {0, 50, 0}}, {"Spine", "Hips", {0, 10, 0}}, {"Head", "Spine", {0, 10, 0}}};
         MeshPart body = strip("Body", 4, 50);
         body.translate = {0, 0, 3};
         body.influences = {"Spine", "Head", "Hips"};
         body.weights = {{0, 0, 0}, {0.5, 0.5, 0}, {0, 1, 0}, {0, 0, 0},
                         {0, 0, 0}, {0, 0, 1},     {0, 0, 0}, {0, 0, 0}};
         c.meshes = {body};
         return c;
     }},
    // A skinned box under a mirroring transform, and the same box unmirrored beside it.
    {"MirroredSkinnedBox",
     [] {
         Character c;
         c.joints = {{"Root", "", {0, 0, 0}}, {"Arm", "Root", {10, 0, 0}}};
         MeshPart mirrored = box("LeftGlove", {5, 0, -2}, {15, 4, 2});
         mirrored.translate = {-30, 10, 0};
         mirrored.scale = {-1, 1, 1};
         mirrored.influences = {"Root", "Arm"};
         mirrored.weights = {{1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}};
         MeshPart plain = mirrored;
         plain.name = "RightGlove";
         plain.translate = {30, 10, 0};
         plain.scale = {1, 1, 1};
         MeshPart flipped = mirrored;
         flipped.name = "UpsideDownGlove";
         flipped.translate = {0, 40, 0};
         flipped.scale = {2, -1, 1};
         c.meshes = {mirrored, plain, flipped};
         return c;
     }},
};

struct Export {
    const char* kind;  // file extension
    const char* options;
};

const Export kExports[] = {
    {"vrm", nullptr},
    {"glb", "output_buffer=0;"},
};

// A fresh folder for one test's files, removed afterwards.
class CharacterExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/') c = '-';
        root = fs::temp_directory_path() / ("tarnwick-character-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(root);
        fs::create_directories(root / "tmp");
    }
    void TearDown() override
    {
        if (!std::getenv("TARNWICK_KEEP_TEST_FILES")) fs::remove_all(root);
    }

    // A node script's JSON report (written to the file named after the input, or printed); the
    // loaders' own messages go to a file of their own.
    picojson::value read(const std::string& script, const fs::path& file, bool printsReport = false)
    {
        const fs::path report = file.string() + "." + script + ".json";
        const fs::path messages = file.string() + "." + script + ".txt";
        const std::string command = "node " + shellQuote(std::string(TARNWICK_TOOLS_DIR) + "/" + script) + " " +
                                    shellQuote(file.string()) + (printsReport ? " > " : " ") +
                                    shellQuote(report.string()) + " 2> " + shellQuote(messages.string()) +
                                    " </dev/null";
        const int status = std::system(command.c_str());
        std::ifstream in(messages);
        std::stringstream log;
        log << in.rdbuf();
        EXPECT_EQ(status, 0) << script << " " << file << ":\n" << log.str();
        return status == 0 ? readJson(report) : picojson::value();
    }

    fs::path root;
};

class CharacterSkinExport : public CharacterExport, public ::testing::WithParamInterface<Row> {};

// The first influence in the exporter's order: the shortest full path, then by name.
std::string firstInfluence(const std::map<std::string, std::string>& parentOf, const std::vector<std::string>& influences)
{
    std::vector<std::string> paths;
    for (const std::string& name : influences) {
        std::string path;
        for (std::string n = name; !n.empty();) {
            path = "|" + n + path;
            const auto up = parentOf.find(n);
            n = up != parentOf.end() ? up->second : std::string();
        }
        paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    std::stable_sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    return paths.front().substr(paths.front().rfind('|') + 1);
}

using PositionKey = std::vector<long>;

PositionKey keyOf(const glm::dvec3& p)
{
    return {std::lround(p.x * 1000), std::lround(p.y * 1000), std::lround(p.z * 1000)};
}

// What one mesh must show once read back: by scene-space position, the weights its vertices may
// carry (several where points of different weights coincide).
struct ExpectedMesh {
    std::string meshName;
    std::map<PositionKey, std::vector<Weights>> weights;
    bool closed = false;  // then every triangle faces away from the centre
    glm::dvec3 centre{0.0};
};

bool oneOf(const Weights& w, const std::vector<Weights>& candidates)
{
    for (const Weights& c : candidates)
        if (sameWeights(w, c)) return true;
    return false;
}

std::string describe(const std::vector<Weights>& candidates)
{
    std::string s;
    for (const Weights& c : candidates) s += (s.empty() ? "" : "or ") + describe(c);
    return s;
}

// The frozen mesh as three.js places it (weights by bone name, skinned positions and normals,
// triangles as a renderer sees them) and as glTF-Transform stores it (weights by the skin's joint
// list at the stored positions, which are scene-space positions once frozen).
void expectMesh(const picojson::value& placed, const picojson::value& stored, const ExpectedMesh& expected)
{
    SCOPED_TRACE(expected.meshName);
    std::map<PositionKey, bool> seen;
    size_t primitives = 0;
    for (const auto& mesh : placed.get("meshes").get<picojson::array>()) {
        if (mesh.get("mesh").get<std::string>() != expected.meshName) continue;
        ++primitives;
        EXPECT_TRUE(mesh.get("skinned").get<bool>());
        const auto& vertices = mesh.get("vertices").get<picojson::array>();
        for (const auto& v : vertices) {
            const auto found = expected.weights.find(keyOf(vec3Of(v.get("placed"))));
            ASSERT_NE(found, expected.weights.end())
                << "a vertex stored at " << v.get("position").serialize() << " is placed at "
                << v.get("placed").serialize() << ", where the scene has no point";
            seen[found->first] = true;
            EXPECT_TRUE(oneOf(weightsOf(v.get("weights")), found->second))
                << "at " << v.get("placed").serialize() << ": " << describe(weightsOf(v.get("weights")))
                << "instead of " << describe(found->second);
        }
        for (const auto& t : mesh.get("triangles").get<picojson::array>()) {
            const auto& corners = t.get<picojson::array>();
            glm::dvec3 p[3], n(0.0);
            for (int k = 0; k < 3; ++k) {
                const auto& v = vertices.at(static_cast<size_t>(corners.at(k).get<double>()));
                p[k] = vec3Of(v.get("placed"));
                n += vec3Of(v.get("normal"));
            }
            const glm::dvec3 facing = glm::cross(p[1] - p[0], p[2] - p[0]);
            EXPECT_GT(glm::dot(facing, n), 0.0) << "triangle " << t.serialize() << " faces away from its normals";
            if (expected.closed) {
                EXPECT_GT(glm::dot(facing, (p[0] + p[1] + p[2]) / 3.0 - expected.centre), 0.0)
                    << "triangle " << t.serialize() << " faces into the closed mesh";
            }
        }
    }
    EXPECT_GT(primitives, 0u);
    EXPECT_EQ(seen.size(), expected.weights.size()) << "scene points missing from the file";

    for (const auto& mesh : stored.get("vertices").get<picojson::array>()) {
        if (mesh.get("mesh").get<std::string>() != expected.meshName) continue;
        for (const auto& primitive : mesh.get("primitives").get<picojson::array>())
            for (const auto& v : primitive.get("vertices").get<picojson::array>()) {
                const auto found = expected.weights.find(keyOf(vec3Of(v.get("position"))));
                ASSERT_NE(found, expected.weights.end()) << "no scene point at " << v.get("position").serialize();
                EXPECT_TRUE(oneOf(weightsOf(v.get("weights")), found->second))
                    << "glTF-Transform at " << v.get("position").serialize() << ": "
                    << describe(weightsOf(v.get("weights"))) << "instead of " << describe(found->second);
            }
    }
}

// Exports the scene file to the output file; for a .vrm through the runner and the module's
// "VRM Export", otherwise through the exporter of the output's kind.
void exportScene(const fs::path& scene, const fs::path& file, const char* options, const fs::path& temporary)
{
    std::vector<std::string> words{"env", "TMPDIR=" + temporary.string()};
    const std::string kind = file.extension().string().substr(1);
    if (kind == "vrm") words.push_back(binaryPath("tarnwick"));
    else words.insert(words.end(), {binaryPath("tarnwick-export-kind"), "--kind", kind});
    if (options) words.insert(words.end(), {"--options", options});
    words.insert(words.end(), {scene.string(), file.string()});
    const CommandResult exported = runCommand(words);
    ASSERT_EQ(exported.exitCode, 0) << exported.output;
    const ValidatorResult validation = validateWithKhronos(file.string());
    EXPECT_TRUE(validation.ok()) << validation.output;
}

TEST_P(CharacterSkinExport, EveryVertexKeepsItsJointsPlaceAndFacing)
{
    const Character character = GetParam().make();
    const fs::path scene = root / "character.json";
    std::ofstream(scene) << sceneText(character);
    std::map<std::string, std::string> parentOf;
    for (const Joint& j : character.joints) parentOf[j.name] = j.parent;

    for (const Export& e : kExports) {
        SCOPED_TRACE(std::string(e.kind) + (e.options ? std::string(" ") + e.options : ""));
        const fs::path file = root / (std::string("character-") + std::to_string(&e - kExports) + "." + e.kind);
        exportScene(scene, file, e.options, root / "tmp");
        if (HasFatalFailure()) return;

        // The rigs here are no humanoids, which three-vrm refuses; a .vrm is read as the binary
        // glTF it is.
        fs::path readable = file;
        if (file.extension() == ".vrm") {
            readable = file.string() + ".glb";
            fs::copy_file(file, readable);
        }
        const picojson::value placed = read("skinned_vertices.mjs", readable);
        const picojson::value stored = read("check_scene_readback.mjs", readable);
        if (!placed.is<picojson::object>() || !stored.is<picojson::object>()) continue;

        for (const MeshPart& m : character.meshes) {
            ExpectedMesh expected;
            expected.meshName = m.name + "Shape";
            const std::string first = firstInfluence(parentOf, m.influences);
            const bool turned = file.extension() == ".vrm";
            auto place = [&](const glm::dvec3& p) { return turned ? halfTurned(scenePoint(m, p)) : scenePoint(m, p); };
            for (size_t p = 0; p < m.points.size(); ++p)
                expected.weights[keyOf(place(m.points[p]))].push_back(expectedWeights(m, p, first));
            expected.closed = m.closed;
            expected.centre = place(m.centre);
            expectMesh(placed, stored, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rigs, CharacterSkinExport, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace

// The example avatar with a hair chain at the top of the scene (not under the hips) that the
// body's cluster also uses: the head's vertices are weighted half on the head, half on the hair.
// The .vrm opens in three-vrm with its humanoid bones on the joints of their names, and every
// body vertex is on the joints its weights came from.
TEST_F(CharacterExport, AvatarWithAHairChainAtTheTopOfTheScene)
{
    const fs::path examples = fs::path(TARNWICK_SOURCE_DIR) / "examples";
    picojson::value avatar = readJson(examples / "avatar.json");
    auto& nodes = avatar.get<picojson::object>()["nodes"].get<picojson::array>();
    for (auto& node : nodes) {
        auto& n = node.get<picojson::object>();
        if (n["type"].get<std::string>() != "file") continue;
        auto& file = n["attributes"].get<picojson::object>()["fileTextureName"];
        file = text((examples / file.get<std::string>()).string());
    }
    nodes.insert(nodes.begin(),
                 {picojson::value(picojson::object{
                      {"name", text("HairRoot")}, {"type", text("joint")},
                      {"attributes", picojson::value(picojson::object{{"translate", vec({0, 163, 0})}})}}),
                  picojson::value(picojson::object{
                      {"name", text("Hair1")}, {"type", text("joint")}, {"parent", text("HairRoot")},
                      {"attributes", picojson::value(picojson::object{{"translate", vec({0, 5, 0})}})}})});
    auto& cluster = avatar.get<picojson::object>()["skinClusters"].get<picojson::array>().at(0).get<picojson::object>();
    auto& influenceList = cluster["influences"].get<picojson::array>();
    std::vector<std::string> influences;
    for (const auto& i : influenceList) influences.push_back(i.get<std::string>());
    const size_t head = static_cast<size_t>(std::find(influences.begin(), influences.end(), "Head") - influences.begin());
    ASSERT_LT(head, influences.size());
    influenceList.push_back(text("Hair1"));
    influences.push_back("Hair1");
    size_t onTheHair = 0;
    for (auto& row : cluster["weights"].get<picojson::array>()) {
        auto& w = row.get<picojson::array>();
        const bool headVertex = w.at(head).get<double>() == 1.0;
        if (headVertex) w[head] = num(0.5);
        w.push_back(num(headVertex ? 0.5 : 0.0));
        onTheHair += headVertex ? 1 : 0;
    }
    ASSERT_GT(onTheHair, 0u);
    const fs::path scene = root / "avatar-with-hair.json";
    std::ofstream(scene) << avatar.serialize(true);

    const fs::path vrm = root / "avatar.vrm";
    exportScene(scene, vrm, nullptr, root / "tmp");
    if (HasFatalFailure()) return;

    const picojson::value humanoid = read("vrm_humanoid.mjs", vrm, true);
    ASSERT_TRUE(humanoid.is<picojson::object>() && humanoid.contains("humanBones")) << humanoid.serialize();
    picojson::value container;
    std::uint32_t binLength = 0;
    ASSERT_TRUE(readContainer(vrm, container, binLength));
    const auto& written = container.get("nodes").get<picojson::array>();
    const auto& bones = humanoid.get("humanBones").get<picojson::object>();
    for (const char* bone : {"hips", "spine", "chest", "neck", "head", "leftUpperLeg", "rightUpperLeg", "leftUpperArm",
                             "rightHand"}) {
        ASSERT_TRUE(bones.count(bone)) << bone;
        const auto index = static_cast<size_t>(bones.at(bone).get<double>());
        ASSERT_LT(index, written.size()) << bone;
        std::string jointName(bone);
        jointName[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(jointName[0])));
        EXPECT_EQ(written[index].get("name").get<std::string>(), jointName) << bone;
    }

    ExpectedMesh expected;
    expected.meshName = "BodyShape";
    const picojson::value* body = nullptr;
    for (const auto& node : nodes)
        if (node.get("name").get<std::string>() == "BodyShape") body = &node;
    ASSERT_TRUE(body);
    const auto& points = body->get("geometry").get("points").get<picojson::array>();
    const auto& rows = cluster["weights"].get<picojson::array>();
    MeshPart asScene;
    asScene.influences = influences;
    for (const auto& row : rows) {
        std::vector<double> w;
        for (const auto& v : row.get<picojson::array>()) w.push_back(v.get<double>());
        asScene.weights.push_back(w);
    }
    for (size_t p = 0; p < points.size(); ++p)
        expected.weights[keyOf(halfTurned(vec3Of(points[p])))].push_back(expectedWeights(asScene, p, "Hips"));
    expectMesh(read("skinned_vertices.mjs", vrm), read("check_scene_readback.mjs", vrm), expected);
}
