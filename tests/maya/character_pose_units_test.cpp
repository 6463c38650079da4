// Characters exported through the runner at any pose and in any length unit: a hard-edged cube
// that is skinned or blend-shaped keeps its vertex count and its face normals whatever the current
// time; every length in a file (vertices, node and joint translations, inverse bind matrices,
// animated translations) is in the scene's interface unit, so skeleton and mesh fit; and a mesh
// deformed by both a skin cluster and a blend shape says which one it leaves out. Every file goes
// through the Khronos validator and is read back.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <picojson.h>

#include <host/scene.h>
#include <host/scene_file.h>

#include "e2e_support.h"
#include "export_fixture.h"
#include "gltf_validator.h"

namespace fs = std::filesystem;
using namespace tarnwick_test;

namespace {

// ---- reading a written container back ----

struct Glb {
    picojson::value json;
    std::string bin;

    const picojson::array& list(const picojson::value& v, const char* key) const
    {
        static const picojson::array none;
        return v.contains(key) && v.get(key).is<picojson::array>() ? v.get(key).get<picojson::array>() : none;
    }
    const picojson::array& list(const char* key) const { return list(json, key); }

    // Every element of an accessor, its components as floats (integer components as they are).
    std::vector<std::vector<float>> accessor(size_t index) const
    {
        const picojson::value& a = list("accessors").at(index);
        const picojson::value& view = list("bufferViews").at(static_cast<size_t>(a.get("bufferView").get<double>()));
        static const std::map<std::string, size_t> widths = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}, {"MAT4", 16}};
        const size_t width = widths.at(a.get("type").get<std::string>());
        const int type = static_cast<int>(a.get("componentType").get<double>());
        const size_t size = type == 5126 || type == 5125 ? 4 : type == 5123 ? 2 : 1;
        const size_t count = static_cast<size_t>(a.get("count").get<double>());
        const size_t offset = static_cast<size_t>((view.contains("byteOffset") ? view.get("byteOffset").get<double>() : 0) +
                                                  (a.contains("byteOffset") ? a.get("byteOffset").get<double>() : 0));
        const size_t stride =
            view.contains("byteStride") ? static_cast<size_t>(view.get("byteStride").get<double>()) : width * size;
        std::vector<std::vector<float>> elements(count, std::vector<float>(width));
        for (size_t e = 0; e < count; ++e)
            for (size_t c = 0; c < width; ++c) {
                const char* at = bin.data() + offset + e * stride + c * size;
                if (offset + e * stride + (c + 1) * size > bin.size()) {
                    ADD_FAILURE() << "accessor " << index << " runs past the BIN chunk";
                    return {};
                }
                if (type == 5126) {
                    float f;
                    std::memcpy(&f, at, 4);
                    elements[e][c] = f;
                } else if (type == 5125) {
                    std::uint32_t u;
                    std::memcpy(&u, at, 4);
                    elements[e][c] = static_cast<float>(u);
                } else if (type == 5123) {
                    std::uint16_t u;
                    std::memcpy(&u, at, 2);
                    elements[e][c] = static_cast<float>(u);
                } else {
                    elements[e][c] = static_cast<float>(static_cast<unsigned char>(*at));
                }
            }
        return elements;
    }

    glm::vec3 vec3(const picojson::value& node, const char* key, glm::vec3 otherwise) const
    {
        if (!node.contains(key)) return otherwise;
        const auto& a = node.get(key).get<picojson::array>();
        return glm::vec3(a.at(0).get<double>(), a.at(1).get<double>(), a.at(2).get<double>());
    }

    glm::mat4 local(size_t node) const
    {
        const picojson::value& n = list("nodes").at(node);
        if (n.contains("matrix")) {
            glm::mat4 m;
            const auto& a = n.get("matrix").get<picojson::array>();
            for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = static_cast<float>(a.at(static_cast<size_t>(i)).get<double>());
            return m;
        }
        glm::quat q(1, 0, 0, 0);
        if (n.contains("rotation")) {
            const auto& r = n.get("rotation").get<picojson::array>();
            q = glm::quat(static_cast<float>(r.at(3).get<double>()), static_cast<float>(r.at(0).get<double>()),
                          static_cast<float>(r.at(1).get<double>()), static_cast<float>(r.at(2).get<double>()));
        }
        return glm::translate(glm::mat4(1.0f), vec3(n, "translation", glm::vec3(0.0f))) * glm::mat4_cast(q) *
               glm::scale(glm::mat4(1.0f), vec3(n, "scale", glm::vec3(1.0f)));
    }

    std::vector<glm::mat4> worlds() const
    {
        const size_t count = list("nodes").size();
        std::vector<long> parent(count, -1);
        for (size_t i = 0; i < count; ++i)
            for (const auto& c : list(list("nodes")[i], "children")) parent[static_cast<size_t>(c.get<double>())] = static_cast<long>(i);
        std::vector<glm::mat4> result(count);
        for (size_t i = 0; i < count; ++i) {
            glm::mat4 m = local(i);
            for (long p = parent[i]; p >= 0; p = parent[static_cast<size_t>(p)]) m = local(static_cast<size_t>(p)) * m;
            result[i] = m;
        }
        return result;
    }

    long nodeNamed(const std::string& name) const
    {
        const auto& nodes = list("nodes");
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].contains("name") && nodes[i].get("name").get<std::string>() == name) return static_cast<long>(i);
        return -1;
    }
};

bool readGlb(const fs::path& file, Glb& glb)
{
    std::uint32_t binLength = 0;
    if (!readContainer(file, glb.json, binLength)) return false;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::uint32_t jsonLength = 0;
    std::memcpy(&jsonLength, bytes.data() + 12, 4);
    const size_t bin = 20 + jsonLength + 8;
    if (binLength > 0 && bin + binLength <= bytes.size()) glb.bin = bytes.substr(bin, binLength);
    return true;
}

// One vertex of a written mesh primitive, in the space of the node that holds the mesh.
struct WrittenVertex {
    glm::vec3 position, normal;
    std::vector<std::pair<int, float>> joints;  // joint slot, weight (non-zero weights only)
};

struct WrittenPrimitive {
    std::vector<WrittenVertex> vertices;
    std::vector<std::vector<glm::vec3>> targetNormals;  // per morph target, per vertex
};

// The primitives of the mesh named `meshName` (the written mesh's name), with the node that uses it.
std::vector<WrittenPrimitive> primitivesOf(const Glb& glb, const std::string& meshName, long* nodeIndex = nullptr)
{
    std::vector<WrittenPrimitive> result;
    const auto& meshes = glb.list("meshes");
    for (size_t m = 0; m < meshes.size(); ++m) {
        if (!meshes[m].contains("name") || meshes[m].get("name").get<std::string>() != meshName) continue;
        if (nodeIndex) {
            const auto& nodes = glb.list("nodes");
            for (size_t n = 0; n < nodes.size(); ++n)
                if (nodes[n].contains("mesh") && static_cast<size_t>(nodes[n].get("mesh").get<double>()) == m)
                    *nodeIndex = static_cast<long>(n);
        }
        for (const auto& primitive : glb.list(meshes[m], "primitives")) {
            const picojson::value& attributes = primitive.get("attributes");
            auto read = [&](const char* name) {
                return attributes.contains(name) ? glb.accessor(static_cast<size_t>(attributes.get(name).get<double>()))
                                                 : std::vector<std::vector<float>>();
            };
            const auto positions = read("POSITION"), normals = read("NORMAL"), joints = read("JOINTS_0"),
                       weights = read("WEIGHTS_0");
            WrittenPrimitive p;
            for (size_t v = 0; v < positions.size(); ++v) {
                WrittenVertex w;
                w.position = glm::vec3(positions[v][0], positions[v][1], positions[v][2]);
                if (v < normals.size()) w.normal = glm::vec3(normals[v][0], normals[v][1], normals[v][2]);
                if (v < joints.size() && v < weights.size())
                    for (int k = 0; k < 4; ++k)
                        if (weights[v][static_cast<size_t>(k)] != 0.0f)
                            w.joints.emplace_back(static_cast<int>(joints[v][static_cast<size_t>(k)]), weights[v][static_cast<size_t>(k)]);
                p.vertices.push_back(w);
            }
            for (const auto& target : glb.list(primitive, "targets")) {
                std::vector<glm::vec3> deltas;
                if (target.contains("NORMAL"))
                    for (const auto& d : glb.accessor(static_cast<size_t>(target.get("NORMAL").get<double>())))
                        deltas.emplace_back(d[0], d[1], d[2]);
                p.targetNormals.push_back(deltas);
            }
            result.push_back(p);
        }
    }
    return result;
}

glm::vec3 hostPoint(const host::Double3& p, double factor)
{
    return glm::vec3(static_cast<float>(p[0] * factor), static_cast<float>(p[1] * factor), static_cast<float>(p[2] * factor));
}

// ---- scene files ----

std::string number(double v)
{
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
}

std::string vec(double x, double y, double z) { return "[" + number(x) + ", " + number(y) + ", " + number(z) + "]"; }

// A hard-edged box: eight points, six quads, and one normal per face corner (24), each the normal
// of its face, as the host hands out the normals of a box whose edges are all hard.
std::string hardBoxGeometry(const glm::dvec3& lo, const glm::dvec3& hi)
{
    std::string points;
    for (int i = 0; i < 8; ++i)
        points += std::string(i ? ", " : "") + vec((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    const char* normals[6] = {"[0, 0, -1]", "[0, 0, 1]", "[0, -1, 0]", "[0, 1, 0]", "[-1, 0, 0]", "[1, 0, 0]"};
    std::string normalList, ids;
    for (int f = 0; f < 6; ++f)
        for (int c = 0; c < 4; ++c) {
            normalList += std::string(f || c ? ", " : "") + normals[f];
            ids += std::string(f || c ? ", " : "") + std::to_string(f * 4 + c);
        }
    return "{\"points\": [" + points + "], \"faceCounts\": [4, 4, 4, 4, 4, 4], " +
           "\"faceConnects\": [0, 2, 3, 1, 4, 5, 7, 6, 0, 1, 5, 4, 2, 6, 7, 3, 0, 4, 6, 2, 1, 3, 7, 5], " +
           "\"normals\": [" + normalList + "], \"normalIds\": [" + ids + "]}";
}

void writeText(const fs::path& file, const std::string& text)
{
    std::ofstream out(file);
    out << text;
}

// ---- the end-to-end fixture ----

class CharacterPoseExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string name = std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) + "-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        root = fs::temp_directory_path() / ("tarnwick-pose-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(root);
        fs::create_directories(root / "tmp");
        fs::create_directories(root / "cwd");
    }
    void TearDown() override
    {
        if (!std::getenv("TARNWICK_KEEP_TEST_FILES")) fs::remove_all(root);
        host::resetScene();
    }

    // Exports a scene file through the runner (.vrm, the module's translator) or through the
    // exporter of the output's kind (.glb), and validates what it wrote.
    CommandResult exportFile(const fs::path& scene, const fs::path& output, const std::string& options)
    {
        std::vector<std::string> words = {"env", "-C", (root / "cwd").string(), "TMPDIR=" + (root / "tmp").string()};
        if (output.extension() == ".vrm") {
            words.push_back(binaryPath("tarnwick"));
        } else {
            words.insert(words.end(), {binaryPath("tarnwick-export-kind"), "--kind", output.extension().string().substr(1)});
        }
        if (!options.empty()) words.insert(words.end(), {"--options", options});
        words.insert(words.end(), {scene.string(), output.string()});
        CommandResult result = runCommand(words);
        EXPECT_EQ(result.exitCode, 0) << output << "\n" << result.output;
        if (result.exitCode == 0) {
            const ValidatorResult validation = validateWithKhronos(output.string());
            EXPECT_TRUE(validation.ok()) << output << "\n" << validation.output;
        }
        return result;
    }

    // Both conformance readers (three.js, with three-vrm for .vrm, and glTF-Transform) take the file.
    void expectReadersAccept(const fs::path& file)
    {
        const std::string command = "node " + shellQuote(std::string(TARNWICK_TOOLS_DIR) + "/check_scene_readback.mjs") +
                                    " " + shellQuote(file.string()) + " " + shellQuote((root / "readback.json").string()) +
                                    " 2> " + shellQuote((root / "readback.txt").string()) + " </dev/null";
        const int status = std::system(command.c_str());
        std::ifstream in(root / "readback.txt");
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(status, 0) << file << ": " << text.str();
    }

    fs::path root;
};

// ---- 1. a hard-edged box keeps its normals at any pose ----

struct PoseRow {
    const char* name;
    bool skinned;         // a skin cluster (the joint Tip turns the box about its centre) or a blend shape
    double time;          // the scene's current time: 0 is the bind pose / base shape
    const char* output;   // file name; the extension picks the exporter
    const char* options;
    glm::vec3 lo, hi;     // the box the written vertices must lie on, in the mesh node's space
};

std::string poseScene(const PoseRow& row)
{
    std::string nodes = "{\"name\": \"Box\", \"type\": \"transform\"},"
                        "{\"name\": \"BoxShape\", \"type\": \"mesh\", \"parent\": \"Box\", \"geometry\": " +
                        hardBoxGeometry({-10, 0, -10}, {10, 20, 10}) + "}";
    std::string deformers, curves;
    if (row.skinned) {
        nodes = "{\"name\": \"Root\", \"type\": \"joint\"},"
                "{\"name\": \"Tip\", \"type\": \"joint\", \"parent\": \"Root\", \"attributes\": {\"translate\": [0, 10, 0]}}," +
                nodes;
        std::string weights;
        for (int v = 0; v < 8; ++v) weights += std::string(v ? ", " : "") + "[0, 1]";
        deformers = "\"skinClusters\": [{\"name\": \"BoxSkin\", \"mesh\": \"BoxShape\", \"influences\": [\"Root\", \"Tip\"], "
                    "\"weights\": [" + weights + "]}],";
        curves = "{\"name\": \"TipTurn\", \"drives\": \"Tip.rotateZ\", \"keys\": [[0, 0], [1, " + number(M_PI / 2) + "]]}";
    } else {
        nodes += ",{\"name\": \"Tall\", \"type\": \"transform\"},"
                 "{\"name\": \"TallShape\", \"type\": \"mesh\", \"parent\": \"Tall\", \"attributes\": {\"intermediateObject\": true}, "
                 "\"geometry\": " + hardBoxGeometry({-10, 0, -10}, {10, 30, 10}) + "}";
        deformers = "\"blendShapes\": [{\"name\": \"BoxBlend\", \"mesh\": \"BoxShape\", \"targets\": [{\"shapes\": [\"TallShape\"]}]}],";
        curves = "{\"name\": \"BoxGrow\", \"drives\": \"BoxBlend.weight[0]\", \"keys\": [[0, 0], [1, 1]]}";
    }
    return "{\"format\": \"tarnwick-scene\", \"unit\": \"cm\", \"currentTime\": " + number(row.time) + ", \"nodes\": [" + nodes +
           "], " + deformers + " \"animCurves\": [" + curves + "]}";
}

void PrintTo(const PoseRow& row, std::ostream* os) { *os << row.name; }

class PosedBox : public CharacterPoseExport, public ::testing::WithParamInterface<PoseRow> {};

// Each written vertex lies on the box, and its normal is the normal of the box face it lies on:
// the hard edges survive, and no normal is a smoothed one (which would point across a corner).
TEST_P(PosedBox, KeepsItsVertexCountAndFaceNormals)
{
    const PoseRow& row = GetParam();
    const fs::path scene = root / "box.json";
    writeText(scene, poseScene(row));
    const fs::path output = root / row.output;
    exportFile(scene, output, row.options);
    Glb glb;
    ASSERT_TRUE(readGlb(output, glb)) << output;
    long node = -1;
    const std::vector<WrittenPrimitive> primitives = primitivesOf(glb, "BoxShape", &node);
    ASSERT_EQ(primitives.size(), 1u) << output;
    ASSERT_GE(node, 0);
    const glm::mat4 world = glb.worlds()[static_cast<size_t>(node)];
    const WrittenPrimitive& p = primitives[0];
    EXPECT_EQ(p.vertices.size(), 24u) << "a hard-edged box has four vertices per face, at any pose";
    const float tolerance = 1e-3f;
    for (size_t v = 0; v < p.vertices.size(); ++v) {
        const glm::vec3 position = glm::vec3(world * glm::vec4(p.vertices[v].position, 1.0f));
        const glm::vec3 normal = glm::normalize(glm::mat3(world) * p.vertices[v].normal);
        int axis = 0;
        for (int c = 1; c < 3; ++c)
            if (std::abs(normal[c]) > std::abs(normal[axis])) axis = c;
        EXPECT_NEAR(std::abs(normal[axis]), 1.0f, 1e-4f) << "vertex " << v << " normal " << normal.x << " " << normal.y << " "
                                                         << normal.z << " is no face normal";
        const float face = normal[axis] > 0 ? row.hi[axis] : row.lo[axis];
        EXPECT_NEAR(position[axis], face, tolerance) << "vertex " << v << " does not lie on the face its normal names";
        for (int c = 0; c < 3; ++c) {
            EXPECT_GE(position[c], row.lo[c] - tolerance) << "vertex " << v;
            EXPECT_LE(position[c], row.hi[c] + tolerance) << "vertex " << v;
        }
    }
    // A target that only stretches the box changes no normal.
    for (const auto& deltas : p.targetNormals)
        for (size_t v = 0; v < deltas.size(); ++v)
            EXPECT_LT(glm::length(deltas[v]), 1e-4f) << "morph-target normal delta of vertex " << v;
}

const glm::vec3 kBoxLo(-10, 0, -10), kBoxHi(10, 20, 10), kTallHi(10, 30, 10);

INSTANTIATE_TEST_SUITE_P(
    Rows, PosedBox,
    ::testing::Values(
        PoseRow{"SkinnedGlbAtBindPose", true, 0.0, "box.glb", "output_buffer=0;", kBoxLo, kBoxHi},
        PoseRow{"SkinnedGlbPosed", true, 1.0, "box.glb", "output_buffer=0;", kBoxLo, kBoxHi},
        PoseRow{"SkinnedGlbHalfTurned", true, 0.5, "box.glb", "output_buffer=0;", kBoxLo, kBoxHi},
        PoseRow{"SkinnedVrmAtBindPose", true, 0.0, "box.vrm", "", kBoxLo, kBoxHi},
        // Turned a quarter about its centre, the box covers itself again.
        PoseRow{"SkinnedVrmPosed", true, 1.0, "box.vrm", "", kBoxLo, kBoxHi},
        PoseRow{"SkinnedWorldSpacePosed", true, 1.0, "box.glb", "output_buffer=0;transform_space=0;", kBoxLo, kBoxHi},
        PoseRow{"BlendShapedGlbAtBaseShape", false, 0.0, "box.glb", "output_buffer=0;", kBoxLo, kBoxHi},
        PoseRow{"BlendShapedGlbPosed", false, 1.0, "box.glb", "output_buffer=0;", kBoxLo, kBoxHi},
        PoseRow{"BlendShapedVrmPosed", false, 1.0, "box.vrm", "", kBoxLo, kBoxHi},
        // World space takes the shape as it stands: stretched to the target.
        PoseRow{"BlendShapedWorldSpacePosed", false, 1.0, "box.glb", "output_buffer=0;transform_space=0;", kBoxLo, kTallHi}),
    [](const ::testing::TestParamInfo<PoseRow>& info) { return std::string(info.param.name); });

// ---- the example avatar, posed ----

struct AvatarRow {
    const char* name;
    const char* output;
    const char* options;
};

void PrintTo(const AvatarRow& row, std::ostream* os) { *os << row.name; }

class PosedAvatar : public CharacterPoseExport, public ::testing::WithParamInterface<AvatarRow> {};

// The avatar at currentTime 0.25 (its keyed joints and blend-shape weight moved) gives the same
// vertices as at time 0: 192 in the body's first part. A .glb reads the bind shape, so its
// positions and normals are those of time 0 too.
TEST_P(PosedAvatar, ExportsTheSameVerticesAsAtTimeZero)
{
    const AvatarRow& row = GetParam();
    const fs::path examples = fs::path(TARNWICK_SOURCE_DIR) / "examples";
    fs::copy(examples / "textures", root / "textures", fs::copy_options::recursive);
    std::ifstream in(examples / "avatar.json");
    std::stringstream text;
    text << in.rdbuf();
    picojson::value avatar;
    ASSERT_TRUE(picojson::parse(avatar, text.str()).empty());
    std::map<double, Glb> files;
    for (double time : {0.0, 0.25}) {
        avatar.get<picojson::object>()["currentTime"] = picojson::value(time);
        const fs::path scene = root / ("avatar-" + std::to_string(time) + ".json");
        writeText(scene, avatar.serialize());
        const fs::path output = root / (std::to_string(time) + row.output);
        exportFile(scene, output, row.options);
        ASSERT_TRUE(readGlb(output, files[time])) << output;
    }
    for (const char* mesh : {"BodyShape", "FaceShape"}) {
        const auto atZero = primitivesOf(files[0.0], mesh);
        const auto posed = primitivesOf(files[0.25], mesh);
        ASSERT_EQ(atZero.size(), posed.size()) << mesh;
        for (size_t p = 0; p < atZero.size(); ++p)
            EXPECT_EQ(posed[p].vertices.size(), atZero[p].vertices.size()) << mesh << " part " << p;
        if (std::string(row.output).find(".glb") == std::string::npos) continue;
        for (size_t p = 0; p < atZero.size() && p < posed.size(); ++p)
            for (size_t v = 0; v < atZero[p].vertices.size() && v < posed[p].vertices.size(); ++v) {
                EXPECT_LT(glm::length(posed[p].vertices[v].position - atZero[p].vertices[v].position), 1e-5f) << mesh << " " << v;
                EXPECT_LT(glm::length(posed[p].vertices[v].normal - atZero[p].vertices[v].normal), 1e-5f) << mesh << " " << v;
            }
    }
    const auto body = primitivesOf(files[0.25], "BodyShape");
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body[0].vertices.size(), 192u);
}

INSTANTIATE_TEST_SUITE_P(Rows, PosedAvatar,
                         ::testing::Values(AvatarRow{"Vrm", ".vrm", ""},
                                           AvatarRow{"GlbWithAnimation", ".glb", "output_animations=1;output_buffer=0;"}),
                         [](const ::testing::TestParamInfo<AvatarRow>& info) { return std::string(info.param.name); });

// A target given without normals of its own is soft all over while the base box is hard: its
// normals are laid out per vertex, the base's per corner. Read back, each vertex's normal plus its
// morph-target delta is the target's own normal at that vertex, not one of another vertex.
TEST_F(CharacterPoseExport, TargetNormalsFollowTheBaseLayout)
{
    std::string text = poseScene(PoseRow{"", false, 0.0, "", "", kBoxLo, kBoxHi});
    const std::string hardTall = hardBoxGeometry({-10, 0, -10}, {10, 30, 10});
    const std::string softTall = hardTall.substr(0, hardTall.find(", \"normals\"")) + "}";
    text.replace(text.find(hardTall), hardTall.size(), softTall);
    const fs::path scene = root / "soft-target.json";
    writeText(scene, text);
    const fs::path output = root / "soft-target.glb";
    exportFile(scene, output, "output_buffer=0;");
    expectReadersAccept(output);
    Glb glb;
    ASSERT_TRUE(readGlb(output, glb)) << output;
    const auto primitives = primitivesOf(glb, "BoxShape");
    ASSERT_EQ(primitives.size(), 1u);
    ASSERT_EQ(primitives[0].targetNormals.size(), 1u);
    ASSERT_EQ(primitives[0].targetNormals[0].size(), primitives[0].vertices.size());

    std::string error;
    ASSERT_TRUE(host::loadSceneFile(scene.string(), &error)) << error;
    const auto base = host::currentScene().meshOutput(host::node("BoxShape"));
    const auto tall = host::currentScene().meshOutput(host::node("TallShape"));
    ASSERT_EQ(tall->normalIds, tall->faceConnects) << "the host gives the target one smooth normal per vertex";
    for (size_t v = 0; v < primitives[0].vertices.size(); ++v) {
        const WrittenVertex& written = primitives[0].vertices[v];
        size_t point = 0;
        for (size_t i = 1; i < base->points.size(); ++i)
            if (glm::length(hostPoint(base->points[i], 1.0) - written.position) <
                glm::length(hostPoint(base->points[point], 1.0) - written.position))
                point = i;
        const host::Float3& n = tall->normals[point];
        const glm::vec3 expected = glm::normalize(glm::vec3(n[0], n[1], n[2]));
        const glm::vec3 targetNormal = written.normal + primitives[0].targetNormals[0][v];
        EXPECT_LT(glm::length(glm::normalize(targetNormal) - expected), 1e-3f)
            << "vertex " << v << " at point " << point << ": target normal " << targetNormal.x << " " << targetNormal.y << " "
            << targetNormal.z;
    }
}

// ---- 2. one length unit in a file ----

struct UnitRow {
    const char* name;
    const char* unit;
    double perCentimetre;  // interface units in one centimetre
    double time;
    const char* output;
};

// An arm (shoulder, elbow, wrist below the hips) with a box mesh along it, weighted to shoulder
// and elbow, the shoulder keyed to turn a quarter and the hips keyed to rise; and a hat, a plain
// mesh whose node is translated.
std::string armScene(const UnitRow& row)
{
    std::string points;
    const double xs[3] = {20, 50, 80};
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 4; ++k)
            points += std::string(s || k ? ", " : "") + vec(xs[s], (k & 1) ? 145 : 135, (k & 2) ? 5 : -5);
    // Slice s holds points 4s .. 4s+3: (y, z) = (135, -5), (145, -5), (135, 5), (145, 5).
    std::string faces, counts;
    auto quad = [&](int a, int b, int c, int d) {
        faces += std::string(faces.empty() ? "" : ", ") + std::to_string(a) + ", " + std::to_string(b) + ", " +
                 std::to_string(c) + ", " + std::to_string(d);
        counts += std::string(counts.empty() ? "" : ", ") + "4";
    };
    for (int s = 0; s < 2; ++s) {
        const int a = 4 * s, b = 4 * (s + 1);
        quad(a + 0, b + 0, b + 1, a + 1);  // z = -5
        quad(a + 2, a + 3, b + 3, b + 2);  // z = 5
        quad(a + 0, a + 2, b + 2, b + 0);  // y = 135
        quad(a + 1, b + 1, b + 3, a + 3);  // y = 145
    }
    quad(0, 1, 3, 2);
    quad(8, 10, 11, 9);
    std::string weights;
    const char* slice[3] = {"[1, 0]", "[0.5, 0.5]", "[0, 1]"};
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 4; ++k) weights += std::string(s || k ? ", " : "") + slice[s];
    return std::string("{\"format\": \"tarnwick-scene\", \"unit\": \"") + row.unit + "\", \"currentTime\": " + number(row.time) +
           ", \"nodes\": ["
           "{\"name\": \"Hips\", \"type\": \"joint\", \"attributes\": {\"translate\": [0, 100, 0]}},"
           "{\"name\": \"Shoulder\", \"type\": \"joint\", \"parent\": \"Hips\", \"attributes\": {\"translate\": [20, 40, 0]}},"
           "{\"name\": \"Elbow\", \"type\": \"joint\", \"parent\": \"Shoulder\", \"attributes\": {\"translate\": [30, 0, 0]}},"
           "{\"name\": \"Wrist\", \"type\": \"joint\", \"parent\": \"Elbow\", \"attributes\": {\"translate\": [30, 0, 0]}},"
           "{\"name\": \"Arm\", \"type\": \"transform\"},"
           "{\"name\": \"ArmShape\", \"type\": \"mesh\", \"parent\": \"Arm\", \"geometry\": {\"points\": [" + points +
           "], \"faceCounts\": [" + counts + "], \"faceConnects\": [" + faces + "]}},"
           "{\"name\": \"Hat\", \"type\": \"transform\", \"attributes\": {\"translate\": [0, 170, 0]}},"
           "{\"name\": \"HatShape\", \"type\": \"mesh\", \"parent\": \"Hat\", \"geometry\": " +
           hardBoxGeometry({-5, -5, -5}, {5, 5, 5}) +
           "}],"
           "\"skinClusters\": [{\"name\": \"ArmSkin\", \"mesh\": \"ArmShape\", \"influences\": [\"Shoulder\", \"Elbow\"], "
           "\"weights\": [" + weights + "]}],"
           "\"animCurves\": ["
           "{\"name\": \"ShoulderTurn\", \"drives\": \"Shoulder.rotateZ\", \"keys\": [[0, 0], [1, " + number(M_PI / 2) + "]]},"
           "{\"name\": \"HipsRise\", \"drives\": \"Hips.translateY\", \"keys\": [[0, 100], [1, 110]]}]}";
}

void PrintTo(const UnitRow& row, std::ostream* os) { *os << row.name; }

class LengthUnits : public CharacterPoseExport, public ::testing::WithParamInterface<UnitRow> {};

// Read back, the joints stand where the scene has them and the skinned vertices land where the
// scene's skin puts them at the current pose, all in the scene's unit: a skeleton of another size
// than its mesh would throw the arm's vertices far off.
TEST_P(LengthUnits, SkeletonAndMeshShareTheInterfaceUnit)
{
    const UnitRow& row = GetParam();
    const fs::path scene = root / "arm.json";
    writeText(scene, armScene(row));
    const fs::path output = root / row.output;
    const bool vrm = output.extension() == ".vrm";
    exportFile(scene, output, vrm ? "" : "output_buffer=0;output_animations=1;");
    // three-vrm takes only a .vrm with a humanoid, which a bare arm has not.
    if (!vrm) expectReadersAccept(output);
    Glb glb;
    ASSERT_TRUE(readGlb(output, glb)) << output;
    std::string error;
    ASSERT_TRUE(host::loadSceneFile(scene.string(), &error)) << error;
    host::Scene& hostScene = host::currentScene();
    const double f = row.perCentimetre;
    const float tolerance = static_cast<float>(0.01 * f);  // a tenth of a millimetre
    // Where the file holds a scene point: a .vrm holds the scene turned half about Y, as VRM 0.x
    // avatars face -Z.
    auto filePoint = [&](const host::Double3& p) {
        const glm::vec3 q = hostPoint(p, f);
        return vrm ? glm::vec3(-q.x, q.y, -q.z) : q;
    };
    const std::vector<glm::mat4> worlds = glb.worlds();

    // The wrist influences nothing, so it is not written; the hat is a plain mesh node.
    for (const char* joint : {"Hips", "Shoulder", "Elbow", "Hat"}) {
        const long n = glb.nodeNamed(joint);
        ASSERT_GE(n, 0) << joint;
        const host::Matrix w = hostScene.worldMatrix(*host::node(joint));
        const glm::vec3 expected = filePoint({w[12], w[13], w[14]});
        EXPECT_LT(glm::length(glm::vec3(worlds[static_cast<size_t>(n)][3]) - expected), tolerance)
            << joint << " stands at " << glm::vec3(worlds[static_cast<size_t>(n)][3]).x << " "
            << glm::vec3(worlds[static_cast<size_t>(n)][3]).y << ", the scene has it at " << expected.x << " " << expected.y;
    }

    // The arm, skinned with the file's own joints and inverse bind matrices.
    long armNode = -1;
    const auto arm = primitivesOf(glb, "ArmShape", &armNode);
    ASSERT_EQ(arm.size(), 1u);
    const picojson::value& skin = glb.list("skins").at(static_cast<size_t>(glb.list("nodes").at(static_cast<size_t>(armNode)).get("skin").get<double>()));
    const auto inverseBinds = glb.accessor(static_cast<size_t>(skin.get("inverseBindMatrices").get<double>()));
    std::vector<glm::mat4> skinning;
    const auto& jointList = glb.list(skin, "joints");
    for (size_t j = 0; j < jointList.size(); ++j) {
        glm::mat4 inverseBind;
        for (int i = 0; i < 16; ++i) inverseBind[i / 4][i % 4] = inverseBinds.at(j)[static_cast<size_t>(i)];
        skinning.push_back(worlds[static_cast<size_t>(jointList[j].get<double>())] * inverseBind);
    }
    const std::shared_ptr<const host::MeshGeometry> bindShape = hostScene.meshOutput(host::node("ArmShapeOrig"));
    const std::shared_ptr<const host::MeshGeometry> posedShape = hostScene.meshOutput(host::node("ArmShape"));
    const std::vector<host::Double3>& bindPoints = bindShape->points;
    const std::vector<host::Double3>& posedPoints = posedShape->points;
    ASSERT_EQ(arm[0].vertices.size(), 12u) << "the arm's smooth vertices, each once";
    for (const WrittenVertex& v : arm[0].vertices) {
        glm::vec4 skinned(0.0f);
        for (const auto& [slot, weight] : v.joints) skinned += weight * (skinning.at(static_cast<size_t>(slot)) * glm::vec4(v.position, 1.0f));
        // The scene point this vertex came from: the bind point (a .glb writes the bind shape) or
        // the posed point (a .vrm writes the shape as it stands).
        const auto& written = vrm ? posedPoints : bindPoints;
        size_t best = 0;
        for (size_t i = 1; i < written.size(); ++i)
            if (glm::length(filePoint(written[i]) - v.position) < glm::length(filePoint(written[best]) - v.position)) best = i;
        EXPECT_LT(glm::length(filePoint(written[best]) - v.position), tolerance) << "vertex not in the scene's unit";
        EXPECT_LT(glm::length(glm::vec3(skinned) - filePoint(posedPoints[best])), tolerance)
            << "posed vertex " << best << " lands at " << skinned.x << " " << skinned.y << " " << skinned.z << ", the scene has it at "
            << filePoint(posedPoints[best]).x << " " << filePoint(posedPoints[best]).y;
    }

    // The hips' keyed rise, in the same unit.
    if (vrm) return;
    const long hips = glb.nodeNamed("Hips");
    bool found = false;
    for (const auto& animation : glb.list("animations"))
        for (const auto& channel : glb.list(animation, "channels")) {
            const picojson::value& target = channel.get("target");
            if (static_cast<long>(target.get("node").get<double>()) != hips || target.get("path").get<std::string>() != "translation")
                continue;
            found = true;
            const picojson::value& sampler =
                glb.list(animation, "samplers").at(static_cast<size_t>(channel.get("sampler").get<double>()));
            const auto values = glb.accessor(static_cast<size_t>(sampler.get("output").get<double>()));
            ASSERT_EQ(values.size(), 2u);
            EXPECT_NEAR(values[0][1], 100 * f, tolerance);
            EXPECT_NEAR(values[1][1], 110 * f, tolerance);
            EXPECT_NEAR(values[1][0], 0.0, tolerance);
        }
    EXPECT_TRUE(found) << "no translation channel for the hips";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LengthUnits,
    ::testing::Values(UnitRow{"CentimetresGlbAtBindPose", "cm", 1.0, 0.0, "arm.glb"},
                      UnitRow{"CentimetresGlbPosed", "cm", 1.0, 1.0, "arm.glb"},
                      UnitRow{"MetresGlbAtBindPose", "m", 0.01, 0.0, "arm.glb"},
                      UnitRow{"MetresGlbPosed", "m", 0.01, 1.0, "arm.glb"},
                      UnitRow{"MetresVrmPosed", "m", 0.01, 1.0, "arm.vrm"},
                      UnitRow{"MillimetresGlbPosed", "mm", 10.0, 1.0, "arm.glb"},
                      UnitRow{"InchesGlbHalfPosed", "in", 1.0 / 2.54, 0.5, "arm.glb"},
                      UnitRow{"InchesVrmAtBindPose", "in", 1.0 / 2.54, 0.0, "arm.vrm"}),
    [](const ::testing::TestParamInfo<UnitRow>& info) { return std::string(info.param.name); });

// ---- 3. a mesh deformed by both a skin cluster and a blend shape ----

struct BothRow {
    const char* name;
    bool withBlendShape;
    const char* output;
    const char* options;
    const char* warning;  // the part of the one warning line after the mesh's name; empty: none
};

void PrintTo(const BothRow& row, std::ostream* os) { *os << row.name; }

class BothDeformers : public CharacterPoseExport, public ::testing::WithParamInterface<BothRow> {};

// The scene file puts a blend shape on top of the box's skin cluster: only the blend shape feeds
// "inMesh", so the skin is left out, and the export says so once, naming both.
TEST_P(BothDeformers, SayWhichOneIsLeftOut)
{
    const BothRow& row = GetParam();
    PoseRow box{"", true, 0.0, "", "", kBoxLo, kBoxHi};
    std::string text = poseScene(box);
    if (row.withBlendShape) {
        const std::string target = ",{\"name\": \"Tall\", \"type\": \"transform\"},"
                                   "{\"name\": \"TallShape\", \"type\": \"mesh\", \"parent\": \"Tall\", \"attributes\": "
                                   "{\"intermediateObject\": true}, \"geometry\": " +
                                   hardBoxGeometry({-10, 0, -10}, {10, 30, 10}) + "}";
        text.insert(text.find("], \"skinClusters\""), target);
        text.insert(text.find("\"animCurves\""),
                    "\"blendShapes\": [{\"name\": \"BoxBlend\", \"mesh\": \"BoxShape\", \"targets\": [{\"shapes\": [\"TallShape\"]}]}], ");
    }
    const fs::path scene = root / "both.json";
    writeText(scene, text);
    const fs::path output = root / row.output;
    const CommandResult result = exportFile(scene, output, row.options);
    size_t lines = 0;
    std::istringstream out(result.output);
    for (std::string line; std::getline(out, line);)
        if (line.find("both a skin cluster and a blend shape") != std::string::npos) {
            ++lines;
            EXPECT_EQ(line, std::string("Warning: BoxShape is deformed by both a skin cluster and a blend shape; ") + row.warning);
        }
    EXPECT_EQ(lines, std::string(row.warning).empty() ? 0u : 1u) << result.output;

    // What the file holds: the blend shape's targets, and no skin once the blend shape sits on top.
    Glb glb;
    ASSERT_TRUE(readGlb(output, glb)) << output;
    const auto primitives = primitivesOf(glb, "BoxShape");
    ASSERT_EQ(primitives.size(), 1u);
    EXPECT_EQ(primitives[0].targetNormals.size(), row.withBlendShape ? 1u : 0u);
    const bool skinWanted = std::string(row.options).find("output_animations=0") == std::string::npos;
    EXPECT_EQ(glb.list("skins").size(), !row.withBlendShape && skinWanted ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BothDeformers,
    ::testing::Values(
        BothRow{"BlendShapeOverSkinGlb", true, "both.glb", "output_buffer=0;",
                "only BoxBlend, connected directly to its inMesh, is exported, and the skin cluster BoxSkin is left out."},
        BothRow{"BlendShapeOverSkinVrm", true, "both.vrm", "",
                "only BoxBlend, connected directly to its inMesh, is exported, and the skin cluster BoxSkin is left out."},
        // Without animation a .glb reads no skin at all, so nothing is lost to the chain.
        BothRow{"BlendShapeOverSkinGlbWithoutAnimation", true, "both.glb", "output_buffer=0;output_animations=0;", ""},
        BothRow{"SkinAloneGlb", false, "both.glb", "output_buffer=0;", ""}),
    [](const ::testing::TestParamInfo<BothRow>& info) { return std::string(info.param.name); });

// The other order, which a scene file cannot build: the skin cluster on top of the blend shape.
// The skin is read and the blend shape's targets are left out, with one warning naming it.
class SkinOverBlendShape : public ExportTest {};

TEST_F(SkinOverBlendShape, WarnsThatTheBlendShapeIsLeftOut)
{
    auto rootJoint = host::createJoint("Root");
    auto shape = host::createMesh("BoxShape", host::createTransform("Box"), cubeGeometry(10));
    auto target = host::createMesh("TallShape", host::createTransform("Tall"), cubeGeometry(15));
    host::setAttr("TallShape.intermediateObject", 1.0);
    host::BlendTarget t;
    t.shapes = {target};
    host::createBlendShape("BoxBlend", shape, {t});
    host::createSkinCluster("BoxSkin", shape, {rootJoint}, std::vector<std::vector<double>>(8, {1.0}));

    ASSERT_EQ(exportScene(kExportGlb, "box.glb", "output_animations=1;output_buffer=0;"), MStatus::kSuccess) << errors;
    EXPECT_EQ(errors, "Warning: BoxShape is deformed by both a skin cluster and a blend shape; only BoxSkin, connected "
                      "directly to its inMesh, is exported, and the blend shape BoxBlend is left out.\n");
    const fs::path file = out / "box.glb";
    const ValidatorResult validation = validateWithKhronos(file.string());
    EXPECT_TRUE(validation.ok()) << validation.output;
    Glb glb;
    ASSERT_TRUE(readGlb(file, glb));
    EXPECT_EQ(glb.list("skins").size(), 1u);
    const auto primitives = primitivesOf(glb, "BoxShape");
    ASSERT_EQ(primitives.size(), 1u);
    EXPECT_TRUE(primitives[0].targetNormals.empty());
}

}  // namespace
