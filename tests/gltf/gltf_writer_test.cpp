/*
 * Exercises the glTF writer from small scenes built with the writer_test helpers: most tests write
 * through Written, which captures the error stream and reads scene.gltf back as JSON, then check
 * keys, indices and the bytes of scene.bin. Key lists are compared in alphabetical order and node
 * indices follow the tree: root 0, then its children in the order added. Tests that lower the
 * process file-size limit restore it and the SIGXFSZ handler before any expectation runs. Each
 * scene is built fresh per row, because damage and writes work on the nodes in place.
 */
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <limits>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gltf/glb.h"
#include "gltf/gltf_writer.h"
#include "gltf/object_register.h"
#include "vertex_weight_maps.h"
#include "writer_test_support.h"

namespace ovo::gltf {
namespace {

namespace fs = std::filesystem;
using writer_test::at;
using writer_test::keysOf;
using writer_test::makeNode;
using writer_test::makeTriangleMesh;
using writer_test::num;
using writer_test::numbers;
using writer_test::sizeOf;
using writer_test::TempFolder;

// Builds Options with only the given integer settings, applied in list order; an empty list gives
// a default Options object.
std::shared_ptr<ovo::Options> options(std::initializer_list<std::pair<const char*, int>> values = {}) {
    auto o = std::make_shared<ovo::Options>();
    for (const auto& [key, value] : values) o->setInt(key, value);
    return o;
}

// Root "root" with one child "cube" holding a two-triangle mesh and one default material, so the
// written nodes are root 0 and cube 1 and the mesh is index 0; withTexcoords decides whether
// TEXCOORD_0 is written.
std::shared_ptr<ovo::Node> oneMeshScene(bool withTexcoords = true) {
    auto root = makeNode("root", "scene.gltf");
    auto node = makeNode("cube", "|cube");
    node->setMesh(makeTriangleMesh("cubeShape", 2, withTexcoords));
    root->addChild(node);
    root->addMaterial(std::make_shared<ovo::Material>());
    return root;
}

// Writes the scene and reads the document back; the file name is scene.gltf in a fresh folder.
struct Written {
    // Each Written gets its own temporary folder, so every write starts in an empty directory.
    TempFolder folder;
    bool result = false;
    // Everything the writer printed to the error stream during writeGltf; empty means no message.
    std::string errors;
    // Stays a default (null) value when no scene.gltf was left behind.
    picojson::value document;

    Written(const std::shared_ptr<ovo::Node>& root, const std::shared_ptr<ovo::Options>& settings) {
        // Capture starts before the call and ends right after it, so only the writer's own output
        // lands in errors.
        testing::internal::CaptureStderr();
        result = writeGltf(folder.file("scene.gltf"), root, settings);
        errors = testing::internal::GetCapturedStderr();
        // Read back only if the file exists, so failing writes still construct a Written whose
        // result and errors can be checked.
        if (fs::exists(folder.path() / "scene.gltf")) document = writer_test::readJson(folder.path() / "scene.gltf");
    }
    // Shortcut for a top-level key of the document read back.
    const picojson::value& operator[](const char* key) const { return at(document, key); }
};

// Epsilon is 1e-15: 1e-16 counts as zero, 2e-15 does not, exactly -1e-15 still counts (the bound
// is inclusive on magnitude), NaN is not reported as large, and a count of 0 or -1 checks nothing
// and yields true.
TEST(IsNearlyZero, MagnitudesAgainstEpsilon) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        std::vector<float> values;
        int count;
        bool expected;
    } rows[] = {{{0, 1e-16f, 0}, 3, true},  {{2e-15f, 0, 0}, 3, false}, {{nan, 0, 0}, 3, true},
                {{-1e-15f}, 1, true},       {{-2e-15f}, 1, false},      {{5}, 0, true},
                {{5}, -1, true}};
    for (const auto& row : rows) EXPECT_EQ(isNearlyZero(row.values.data(), row.count, 1e-15f), row.expected);
}

// Both separators split the path; the directory keeps its trailing separator and the stem drops
// only the last extension, so "scene.v2.gltf" gives "scene.v2" and the dot in "a.b" is not taken
// as one. A name without extension stays whole, and a drive prefix stays in the directory.
TEST(WriterPaths, DirectoryAndStemOfWindowsAndPlainPaths) {
    const struct {
        const char* path;
        const char* directory;
        const char* stem;
    } rows[] = {{"C:\\out\\model.gltf", "C:\\out\\", "model"},
                {"model.gltf", "", "model"},
                {"/tmp/a.b/scene.v2.gltf", "/tmp/a.b/", "scene.v2"},
                {"D:mixed/dir\\name", "D:mixed/dir\\", "name"}};
    for (const auto& row : rows) {
        EXPECT_EQ(getDirectoryPart(row.path), row.directory) << row.path;
        EXPECT_EQ(getFileStem(row.path), row.stem) << row.path;
    }
}

TEST(WriteGltf, DocumentFrameAndSections) {
    auto settings = options();
    settings->setString("generator_name", "Tarnwick");
    settings->setString("generator_version", "ver1.5.4");
    Written w(oneMeshScene(), settings);
    ASSERT_TRUE(w.result) << w.errors;
    EXPECT_EQ(w.errors, "");

    // Generator is the name, a space, then the version.
    EXPECT_EQ(at(w["asset"], "generator").get<std::string>(), "Tarnwick ver1.5.4");
    EXPECT_EQ(at(w["asset"], "version").get<std::string>(), "2.0");
    EXPECT_EQ(keysOf(w["asset"]), (std::vector<std::string>{"generator", "version"}));
    EXPECT_EQ(keysOf(w.document), (std::vector<std::string>{"accessors", "asset", "bufferViews", "buffers",
                                                            "materials", "meshes", "nodes", "scene", "scenes"}));
    // The single scene lists only the root; the root's one child is node 1, which carries mesh 0.
    EXPECT_EQ(num(w["scene"]), 0);
    EXPECT_EQ(numbers(at(at(w["scenes"], 0), "nodes")), std::vector<double>{0});
    EXPECT_EQ(sizeOf(w["nodes"]), 2u);
    EXPECT_EQ(numbers(at(at(w["nodes"], 0), "children")), std::vector<double>{1});
    EXPECT_EQ(num(at(at(w["nodes"], 1), "mesh")), 0);

    const auto& buffer = at(w["buffers"], 0);
    EXPECT_EQ(at(buffer, "uri").get<std::string>(), "scene.bin");
    // byteLength must match the real size of the .bin written beside the document.
    EXPECT_EQ(num(at(buffer, "byteLength")), static_cast<double>(fs::file_size(w.folder.path() / "scene.bin")));
}

// Views must follow each other with no gap and no stride, and their lengths must add up to the
// whole file.
TEST(WriteGltf, BinFileIsTheBufferViewsBackToBack) {
    Written w(oneMeshScene(), options());
    ASSERT_TRUE(w.result);
    const std::string bin = writer_test::readFile(w.folder.path() / "scene.bin");
    const std::vector<uint8_t> bytes(bin.begin(), bin.end());
    // Running sum of earlier view lengths; each view must start exactly there.
    size_t expectedOffset = 0;
    for (size_t i = 0; i < sizeOf(w["bufferViews"]); ++i) {
        const auto& view = at(w["bufferViews"], i);
        EXPECT_EQ(num(at(view, "buffer")), 0);
        EXPECT_EQ(num(at(view, "byteOffset")), static_cast<double>(expectedOffset)) << i;
        EXPECT_FALSE(view.contains("byteStride"));
        expectedOffset += static_cast<size_t>(num(at(view, "byteLength")));
    }
    EXPECT_EQ(expectedOffset, bytes.size());
    // indices of two triangles, then unit normals.
    EXPECT_EQ(writer_test::bytesAs<uint32_t>(bytes, 0, 6), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    // Six uint32 indices take 24 bytes, so the first normal starts at byte 24.
    EXPECT_EQ(writer_test::bytesAs<float>(bytes, 24, 3), (std::vector<float>{0, 0, 1}));
}

// Accessor order for this mesh is indices 0, NORMAL 1, POSITION 2, TEXCOORD_0 3.
TEST(WriteGltf, MeshAccessorAndViewObjects) {
    Written w(oneMeshScene(), options());
    ASSERT_TRUE(w.result);
    const auto& mesh = at(w["meshes"], 0);
    EXPECT_EQ(keysOf(mesh), (std::vector<std::string>{"name", "primitives"}));
    EXPECT_EQ(at(mesh, "name").get<std::string>(), "cubeShape");
    ASSERT_EQ(sizeOf(at(mesh, "primitives")), 1u);
    const auto& primitive = at(at(mesh, "primitives"), 0);
    EXPECT_EQ(keysOf(primitive), (std::vector<std::string>{"attributes", "indices", "material", "mode"}));
    EXPECT_EQ(keysOf(at(primitive, "attributes")), (std::vector<std::string>{"NORMAL", "POSITION", "TEXCOORD_0"}));
    EXPECT_EQ(num(at(primitive, "indices")), 0);
    EXPECT_EQ(num(at(at(primitive, "attributes"), "NORMAL")), 1);
    EXPECT_EQ(num(at(at(primitive, "attributes"), "TEXCOORD_0")), 3);
    // Mode 4 is TRIANGLES in glTF.
    EXPECT_EQ(num(at(primitive, "mode")), 4);
    EXPECT_EQ(num(at(primitive, "material")), 0);

    const auto& indices = at(w["accessors"], 0);
    EXPECT_EQ(keysOf(indices),
              (std::vector<std::string>{"bufferView", "byteOffset", "componentType", "count", "max", "min", "type"}));
    // 5125 is the glTF UNSIGNED_INT component type; six indices 0 to 5 give max 5.
    EXPECT_EQ(num(at(indices, "componentType")), 5125);
    EXPECT_EQ(num(at(indices, "count")), 6);
    EXPECT_EQ(numbers(at(indices, "max")), std::vector<double>{5});
    EXPECT_EQ(at(indices, "type").get<std::string>(), "SCALAR");
    // 34963 marks the index view as an element array buffer and 34962 marks vertex views as array
    // buffers.
    EXPECT_EQ(num(at(at(w["bufferViews"], 0), "target")), 34963);
    EXPECT_EQ(num(at(at(w["bufferViews"], 2), "target")), 34962);
    // Widened floats keep the float's exact value.
    EXPECT_EQ(numbers(at(at(w["accessors"], 3), "max")),
              (std::vector<double>{1.0, static_cast<double>(0.25f)}));
}

TEST(WriteGltf, NodeTransformKeysAreLeftOutNearIdentity) {
    // One off-diagonal entry of 2e-15, beyond the 1e-15 tolerance, so the matrix must still be
    // written.
    glm::mat4 offIdentity(1.0f);
    offIdentity[1][0] = 2e-15f;
    const struct {
        const char* name;
        bool trs;
        glm::vec3 t;
        glm::quat r;
        glm::vec3 s;
        glm::mat4 m;
        std::vector<std::string> keys;
    } rows[] = {
        {"identity TRS", true, {0, 0, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1}, {}, {"name"}},
        {"tiny translation", true, {0, 1e-16f, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1}, {}, {"name"}},
        {"rotation beyond the tolerance", true, {0, 0, 0}, glm::quat(1, 2e-15f, 0, 0), {1, 1, 1}, {},
         {"name", "rotation"}},
        {"all three", true, {1, 2, 3}, glm::quat(0.70710678f, 0, 0.70710678f, 0), {1, 2, 1}, {},
         {"name", "rotation", "scale", "translation"}},
        {"identity matrix", false, {}, {}, {}, glm::mat4(1.0f), {"name"}},
        {"matrix off identity", false, {}, {}, {}, offIdentity, {"matrix", "name"}},
    };
    // Each row checks which transform keys survive: values within the tolerance of identity are
    // dropped, anything beyond it keeps its key.
    for (const auto& row : rows) {
        auto root = makeNode("root", "");
        auto node = makeNode("n", "|n");
        if (row.trs) {
            node->getTransform()->setTRS(row.t, row.r, row.s);
        } else {
            node->getTransform()->setMatrix(row.m);
        }
        root->addChild(node);
        // The root carries a mesh only so the scene has buffer data; a scene without any fails the
        // write.
        root->setMesh(makeTriangleMesh("data", 1, false));  // something for the buffer
        Written w(root, options());
        ASSERT_TRUE(w.result) << row.name << w.errors;
        // Node 1 is the child whose transform the row set.
        const auto& written = at(w["nodes"], 1);
        EXPECT_EQ(keysOf(written), row.keys) << row.name;
        if (written.contains("rotation")) {
            EXPECT_EQ(sizeOf(at(written, "rotation")), 4u);
        }
        if (written.contains("matrix")) {
            EXPECT_EQ(sizeOf(at(written, "matrix")), 16u);
        }
    }
}

// glm is column-major and m[3] is the fourth column, so the translation 4, 5, 6 must come out as
// elements 12 to 14, matching glTF's column order.
TEST(WriteGltf, MatrixIsWrittenWholeInMemoryOrder) {
    auto root = makeNode("root", "");
    root->setMesh(makeTriangleMesh("data", 1, false));
    glm::mat4 m(1.0f);
    m[3] = glm::vec4(4, 5, 6, 1);
    root->getTransform()->setMatrix(m);
    Written w(root, options());
    ASSERT_TRUE(w.result);
    EXPECT_EQ(numbers(at(at(w["nodes"], 0), "matrix")),
              (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}));
    EXPECT_EQ(num(at(at(w["nodes"], 0), "mesh")), 0);
    EXPECT_EQ(keysOf(at(w["nodes"], 0)), (std::vector<std::string>{"matrix", "mesh", "name"}));
}

// Both Draco buffer modes (1 and 2) declare the extension as used and required, VRM only as used,
// and preload textures in both lists; lists are sorted and absent rather than empty when nothing
// applies.
TEST(WriteGltf, ExtensionListsFollowTheSettings) {
    const struct {
        int buffer, vrm, preload;
        std::vector<std::string> used, required;
    } rows[] = {
        {0, 0, 0, {}, {}},
        {1, 1, 1, {"KHR_draco_mesh_compression", "MVL_preloadUri", "VRM"}, {"KHR_draco_mesh_compression", "MVL_preloadUri"}},
        {2, 0, 0, {"KHR_draco_mesh_compression"}, {"KHR_draco_mesh_compression"}},
        {0, 1, 0, {"VRM"}, {}},
        {0, 0, 1, {"MVL_preloadUri"}, {"MVL_preloadUri"}},
    };
    for (const auto& row : rows) {
        Written w(oneMeshScene(), options({{"output_buffer", row.buffer}, {"vrm_export", row.vrm},
                                           {"make_preload_texture", row.preload}}));
        ASSERT_TRUE(w.result) << w.errors;
        auto strings = [&](const char* key) {
            std::vector<std::string> list;
            if (w.document.contains(key)) {
                for (const auto& v : w.document.get(key).get<picojson::array>()) list.push_back(v.get<std::string>());
            }
            return list;
        };
        EXPECT_EQ(strings("extensionsUsed"), row.used) << row.buffer << row.vrm << row.preload;
        EXPECT_EQ(strings("extensionsRequired"), row.required) << row.buffer << row.vrm << row.preload;
        // With nothing to declare the key is left out entirely, not written as an empty array.
        EXPECT_EQ(w.document.contains("extensionsUsed"), !row.used.empty());
    }
}

// The space is added only when a version is given: an empty name with "v2" gives " v2", and no
// settings at all give an empty generator.
TEST(WriteGltf, GeneratorText) {
    const struct {
        const char* name;
        const char* version;
        const char* expected;
    } rows[] = {{"Tarnwick", "", "Tarnwick"}, {"Tarnwick", "ver1.5.4", "Tarnwick ver1.5.4"}, {"", "v2", " v2"},
                {nullptr, nullptr, ""}};
    for (const auto& row : rows) {
        auto settings = options();
        if (row.name) settings->setString("generator_name", row.name);
        if (row.version) settings->setString("generator_version", row.version);
        Written w(oneMeshScene(), settings);
        EXPECT_EQ(at(w["asset"], "generator").get<std::string>(), row.expected);
    }
}

// Output mode 2 declares Draco at document level but still writes the primitive uncompressed, with
// accessors keeping their buffer views.
TEST(WriteGltf, PlainBuffersWithDracoDeclaredCarryNoExtension) {
    Written w(oneMeshScene(), options({{"output_buffer", 2}}));
    ASSERT_TRUE(w.result);
    const auto& primitive = at(at(at(w["meshes"], 0), "primitives"), 0);
    EXPECT_FALSE(primitive.contains("extensions"));
    EXPECT_TRUE(at(w["accessors"], 1).contains("bufferView"));
}

// Draco attribute ids are numbered in order POSITION, TEXCOORD_0, NORMAL, JOINTS_0, WEIGHTS_0,
// skipping absent ones: with texcoords and skin NORMAL is 2, without either it is 1. The rows list
// them alphabetically, as the extension object is read back.
TEST(WriteGltf, DracoPrimitiveNamesItsStreamAndFixedIds) {
    const struct {
        bool texcoords, skinned;
        std::vector<std::pair<std::string, double>> ids;
    } rows[] = {
        {true, true, {{"JOINTS_0", 3}, {"NORMAL", 2}, {"POSITION", 0}, {"TEXCOORD_0", 1}, {"WEIGHTS_0", 4}}},
        {false, false, {{"NORMAL", 1}, {"POSITION", 0}}},
    };
    for (const auto& row : rows) {
        auto root = oneMeshScene(row.texcoords);
        auto meshNode = root->getChildren()[0];
        // Adds a one-joint skin and weights every vertex fully to that joint, so JOINTS_0 and
        // WEIGHTS_0 are written.
        if (row.skinned) {
            auto joint = makeNode("joint", "|joint");
            root->addChild(joint);
            auto skin = std::make_shared<ovo::Skin>();
            skin->name = "joint";
            skin->joints = {joint};
            skin->inverseBindMatrices = {glm::mat4(1.0f)};
            root->addSkin(skin);
            auto weights = std::make_shared<ovo::SkinWeight>();
            weights->jointNames = {"|joint"};
            weights->vertexWeights = tarnwick_test::weightsFromMaps(meshNode->getMesh()->positions.size(), {{"|joint", 1.0f}});
            meshNode->getMesh()->skinWeight = weights;
        }
        Written w(root, options({{"output_buffer", 1}}));
        ASSERT_TRUE(w.result) << w.errors;
        const auto& primitive = at(at(at(w["meshes"], 0), "primitives"), 0);
        const auto& draco = at(at(primitive, "extensions"), "KHR_draco_mesh_compression");
        std::vector<std::pair<std::string, double>> ids;
        for (const auto& [name, id] : at(draco, "attributes").get<picojson::object>()) ids.emplace_back(name, num(id));
        EXPECT_EQ(ids, row.ids);
        const size_t view = static_cast<size_t>(num(at(draco, "bufferView")));
        // The compressed stream is the last buffer view written.
        EXPECT_EQ(view, sizeOf(w["bufferViews"]) - 1);
        // Every accessor of the compressed primitive holds no view and no offset.
        for (const auto& [name, index] : at(primitive, "attributes").get<picojson::object>()) {
            const auto& accessor = at(w["accessors"], static_cast<size_t>(num(index)));
            EXPECT_FALSE(accessor.contains("bufferView")) << name;
            EXPECT_FALSE(accessor.contains("byteOffset")) << name;
        }
        const auto& indices = at(w["accessors"], static_cast<size_t>(num(at(primitive, "indices"))));
        EXPECT_FALSE(indices.contains("bufferView"));
        EXPECT_FALSE(indices.contains("byteOffset"));
    }
}

// Two targets each move vertex 0 by one along z; weights 0 and 0.5, names "smile" and "blink".
TEST(WriteGltf, MorphTargetsGiveTargetsWeightsAndNames) {
    auto root = oneMeshScene(false);
    auto mesh = root->getChildren()[0]->getMesh();
    auto morph = std::make_shared<ovo::MorphTargets>();
    for (int t = 0; t < 2; ++t) {
        auto target = std::make_shared<ovo::MorphTarget>();
        target->positions = mesh->positions;
        target->positions[0].z += 1.0f;
        target->normals = mesh->normals;
        morph->targets.push_back(target);
        morph->weights.push_back(0.5f * t);
        morph->names.push_back(t == 0 ? "smile" : "blink");
    }
    mesh->morphTargets = morph;
    Written w(root, options());
    ASSERT_TRUE(w.result);
    const auto& written = at(w["meshes"], 0);
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"extras", "name", "primitives", "weights"}));
    EXPECT_EQ(numbers(at(written, "weights")), (std::vector<double>{0, 0.5}));
    const auto& names = at(at(written, "extras"), "targetNames");
    EXPECT_EQ(at(names, 0).get<std::string>(), "smile");
    EXPECT_EQ(at(names, 1).get<std::string>(), "blink");
    const auto& targets = at(at(at(written, "primitives"), 0), "targets");
    ASSERT_EQ(sizeOf(targets), 2u);
    // Without texcoords the base accessors are indices 0, NORMAL 1, POSITION 2; target 0 then
    // takes 3 and 4 and target 1 takes 5 and 6, each with NORMAL before POSITION.
    EXPECT_EQ(num(at(at(targets, 1), "NORMAL")), 5);
    EXPECT_EQ(num(at(at(targets, 1), "POSITION")), 6);
    EXPECT_EQ(keysOf(at(targets, 0)), (std::vector<std::string>{"NORMAL", "POSITION"}));
}

// One mesh skinned to a two-joint skeleton, with a rotation animation of the second joint.
std::shared_ptr<ovo::Node> skinnedAnimatedScene() {
    // Nodes come out as root 0, cube 1, hip 2, leg 3, since hip is added after the mesh node.
    auto root = oneMeshScene(false);
    auto joint = makeNode("hip", "|hip");
    auto leg = makeNode("leg", "|hip|leg");
    joint->addChild(leg);
    root->addChild(joint);
    auto skin = std::make_shared<ovo::Skin>();
    skin->name = "hip";
    skin->joints = {joint, leg};
    skin->inverseBindMatrices = {glm::mat4(1.0f), glm::mat4(1.0f)};
    root->addSkin(skin);
    auto weights = std::make_shared<ovo::SkinWeight>();
    weights->jointNames = {"|hip|leg"};
    // Six weights, one per position of the two triangles, all on the leg joint.
    weights->vertexWeights = tarnwick_test::weightsFromMaps(6, {{"|hip|leg", 1.0f}});
    root->getChildren()[0]->getMesh()->skinWeight = weights;

    auto keys = std::make_shared<ovo::AnimationCurve>();
    // Curve "k" holds the key times; x, y, z at zero and w at one make the rotation identity at
    // both keys.
    keys->values = {0, 1};
    auto path = std::make_shared<ovo::AnimationPath>();
    path->name = "rotation";
    path->setCurve("k", keys);
    for (const char* c : {"x", "y", "z"}) {
        auto zero = std::make_shared<ovo::AnimationCurve>();
        zero->values = {0, 0};
        path->setCurve(c, zero);
    }
    auto one = std::make_shared<ovo::AnimationCurve>();
    one->values = {1, 1};
    path->setCurve("w", one);
    auto instruction = std::make_shared<ovo::AnimationInstruction>();
    instruction->paths = {path};
    // The animation drives the leg, node 3 in the written document.
    instruction->targets = {leg};
    auto animation = std::make_shared<ovo::Animation>();
    animation->name = "Skin:hip";
    animation->instructions = {instruction};
    root->addAnimation(animation);

    return root;
}

TEST(WriteGltf, SkinsAndAnimations) {
    auto root = skinnedAnimatedScene();
    Written w(root, options());
    ASSERT_TRUE(w.result) << w.errors;
    const auto& writtenSkin = at(w["skins"], 0);
    // The skeleton is the first joint, hip, node 2.
    EXPECT_EQ(keysOf(writtenSkin), (std::vector<std::string>{"inverseBindMatrices", "joints", "name", "skeleton"}));
    EXPECT_EQ(numbers(at(writtenSkin, "joints")), (std::vector<double>{2, 3}));
    EXPECT_EQ(num(at(writtenSkin, "skeleton")), 2);
    // The inverse bind matrices are written first, so they take accessor 0 and view 0.
    EXPECT_EQ(num(at(writtenSkin, "inverseBindMatrices")), 0);
    EXPECT_EQ(num(at(at(w["nodes"], 1), "skin")), 0);
    const auto& attributes = at(at(at(at(w["meshes"], 0), "primitives"), 0), "attributes");
    EXPECT_EQ(keysOf(attributes), (std::vector<std::string>{"JOINTS_0", "NORMAL", "POSITION", "WEIGHTS_0"}));
    const auto& imb = at(w["accessors"], 0);
    // Neither min nor a buffer target is written for this accessor and its view.
    EXPECT_FALSE(imb.contains("min"));
    EXPECT_FALSE(at(w["bufferViews"], 0).contains("target"));

    const auto& writtenAnimation = at(w["animations"], 0);
    EXPECT_EQ(at(writtenAnimation, "name").get<std::string>(), "Skin:hip");
    const auto& channel = at(at(writtenAnimation, "channels"), 0);
    EXPECT_EQ(num(at(channel, "sampler")), 0);
    EXPECT_EQ(num(at(at(channel, "target"), "node")), 3);
    EXPECT_EQ(at(at(channel, "target"), "path").get<std::string>(), "rotation");
    const auto& sampler = at(at(writtenAnimation, "samplers"), 0);
    EXPECT_EQ(at(sampler, "interpolation").get<std::string>(), "LINEAR");
    // Key times and values are consecutive accessors, times first.
    EXPECT_EQ(num(at(sampler, "output")), num(at(sampler, "input")) + 1);
}

// The jointless skin added first is dropped, so the second skin becomes index 0 and the mesh node
// must refer to 0, not 1.
TEST(WriteGltf, SkinWithoutJointsIsLeftOutAndLaterSkinsRenumbered) {
    auto root = oneMeshScene(false);
    auto joint = makeNode("j", "|j");
    root->addChild(joint);
    auto empty = std::make_shared<ovo::Skin>();
    empty->name = "empty";
    auto skin = std::make_shared<ovo::Skin>();
    skin->name = "j";
    skin->joints = {joint};
    skin->inverseBindMatrices = {glm::mat4(1.0f)};
    root->addSkin(empty);
    root->addSkin(skin);
    auto weights = std::make_shared<ovo::SkinWeight>();
    weights->jointNames = {"|j"};
    weights->vertexWeights = tarnwick_test::weightsFromMaps(6, {{"|j", 1.0f}});
    root->getChildren()[0]->getMesh()->skinWeight = weights;

    Written w(root, options());
    ASSERT_TRUE(w.result);
    ASSERT_EQ(sizeOf(w["skins"]), 1u);
    EXPECT_EQ(at(at(w["skins"], 0), "name").get<std::string>(), "j");
    EXPECT_EQ(num(at(at(w["nodes"], 1), "skin")), 0);
}

TEST(WriteGltf, NoSkinsOrAnimationsMeansNoSuchKeys) {
    Written w(oneMeshScene(), options());
    EXPECT_FALSE(w.document.contains("skins"));
    EXPECT_FALSE(w.document.contains("animations"));
    EXPECT_TRUE(w.document.contains("materials"));
}

// With no mesh the document is still written, with empty arrays, but no .bin exists and the call
// reports failure without any message.
TEST(WriteGltf, SceneWithoutDataWritesTheDocumentButFails) {
    auto root = makeNode("root", "");
    root->addChild(makeNode("empty", "|empty"));
    Written w(root, options());
    EXPECT_FALSE(w.result);
    EXPECT_EQ(w.errors, "");
    EXPECT_TRUE(fs::exists(w.folder.path() / "scene.gltf"));
    EXPECT_FALSE(fs::exists(w.folder.path() / "scene.bin"));
    EXPECT_EQ(sizeOf(w["buffers"]), 0u);
    EXPECT_EQ(sizeOf(w["meshes"]), 0u);
    EXPECT_EQ(sizeOf(w["accessors"]), 0u);
}

// Writing twice from the same scene objects must give byte-identical output apart from the
// buffer's file name.
TEST(WriteGltf, SameSceneTwiceGivesIdenticalFiles) {
    auto root = skinnedAnimatedScene();
    TempFolder folder;
    ASSERT_TRUE(writeGltf(folder.file("a.gltf"), root, options()));
    ASSERT_TRUE(writeGltf(folder.file("b.gltf"), root, options()));
    std::string a = writer_test::readFile(folder.path() / "a.gltf");
    std::string b = writer_test::readFile(folder.path() / "b.gltf");
    // The documents differ only in the buffer's file name.
    const auto at = b.find("b.bin");
    ASSERT_NE(at, std::string::npos);
    b.replace(at, 5, "a.bin");
    EXPECT_EQ(a, b);
    EXPECT_EQ(writer_test::readFile(folder.path() / "a.bin"), writer_test::readFile(folder.path() / "b.bin"));
}

// The export packs its container from the document as it is in memory, beside the .bin it wrote;
// the container must be the one the packer makes from the written .gltf read back.
TEST(WriteGltf, TheDocumentKeptInMemoryPacksAsTheFileReadBack) {
    // The morph name holds a slash and quotes and the weight is one third, so escaping and number
    // text must survive the read back identically.
    auto morphed = oneMeshScene(false);
    auto morph = std::make_shared<ovo::MorphTargets>();
    auto target = std::make_shared<ovo::MorphTarget>();
    target->positions = morphed->getChildren()[0]->getMesh()->positions;
    target->positions[0].x += 0.1f;
    morph->targets.push_back(target);
    morph->weights.push_back(1.0f / 3.0f);
    morph->names.push_back("smile / frown \"wide\"");
    morphed->getChildren()[0]->getMesh()->morphTargets = morph;
    const struct {
        const char* name;
        std::shared_ptr<ovo::Node> root;
    } rows[] = {{"one mesh", oneMeshScene()}, {"skinned and animated", skinnedAnimatedScene()}, {"morphed", morphed}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder written;
        TempFolder kept;
        ASSERT_TRUE(writeGltf(written.file("scene.gltf"), row.root, options()));
        picojson::value document;
        // Writes only the buffer and hands back the document in memory.
        ASSERT_TRUE(writeGltfForContainer(kept.file("scene.gltf"), row.root, options(), document));
        ASSERT_TRUE(document.is<picojson::object>());
        // Only the buffer file is written for the container; the document text would only be read back.
        EXPECT_FALSE(fs::exists(kept.path() / "scene.gltf"));
        EXPECT_EQ(writer_test::readFile(kept.path() / "scene.bin"), writer_test::readFile(written.path() / "scene.bin"));
        ASSERT_TRUE(convertGltfToGlb(written.file("scene.gltf"), written.file("scene.glb")));
        ASSERT_TRUE(convertGltfDocumentToGlb(document, kept.file("scene.gltf"), kept.file("scene.glb")));
        const std::string readBack = writer_test::readFile(written.path() / "scene.glb");
        // Guards against two equally empty containers passing the comparison.
        EXPECT_GT(readBack.size(), 100u);
        EXPECT_EQ(writer_test::readFile(kept.path() / "scene.glb"), readBack);
    }
}

// The parent folders do not exist, so writing the buffer fails; the out document must stay null
// and the message must name the bin output.
TEST(WriteGltf, AFailedWriteForAContainerKeepsNoDocument) {
    TempFolder folder;
    picojson::value kept;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writeGltfForContainer((folder.path() / "no" / "such" / "scene.gltf").string(), oneMeshScene(), options(), kept));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(kept.is<picojson::null>());
    EXPECT_NE(errors.find("Couldn't write bin outputfile"), std::string::npos) << errors;
}

TEST(WriteGltf, PrettyTextWithCrLfLineBreaksOrCompact) {
    TempFolder prettyFolder, compactFolder;
    ASSERT_TRUE(writeGltfFiles(prettyFolder.file("scene.gltf"), oneMeshScene(), options(), true));
    ASSERT_TRUE(writeGltfFiles(compactFolder.file("scene.gltf"), oneMeshScene(), options(), false));
    const std::string pretty = writer_test::readFile(prettyFolder.path() / "scene.gltf");
    const std::string compact = writer_test::readFile(compactFolder.path() / "scene.gltf");
    // Pretty text indents keys by two spaces after each line break.
    EXPECT_NE(pretty.find("\r\n  \"accessors\""), std::string::npos);
    EXPECT_EQ(pretty.find("\r\r"), std::string::npos);
    // Every line feed must be preceded by a carriage return; together with the check for "\r\r"
    // this means each break is exactly CR LF.
    for (size_t i = pretty.find('\n'); i != std::string::npos; i = pretty.find('\n', i + 1)) {
        ASSERT_EQ(pretty[i - 1], '\r') << i;
    }
    EXPECT_EQ(compact.find('\n'), std::string::npos);
    // Both forms must parse to the same document.
    EXPECT_EQ(writer_test::parseJson(pretty).serialize(), writer_test::parseJson(compact).serialize());
}

// A change that leaves a scene unwritable, and what the one error line must name.
struct SceneDamage {
    // Row label used in failure messages.
    const char* name;
    // Changes the scene in place; the row's fresh scene is unusable afterwards.
    std::function<void(ovo::Node& root)> damage;
    // Text the single error line must contain.
    const char* mentions;
};

// Writes the scene with the damage done: the write fails with one error line that names what
// the row mentions, and leaves no file. Returns the error text.
std::string expectOneLineAndNoFile(const std::shared_ptr<ovo::Node>& root, const SceneDamage& row) {
    // The damage runs before the write, on the caller's fresh scene.
    row.damage(*root);
    Written w(root, options());
    EXPECT_FALSE(w.result) << row.name;
    EXPECT_THAT(w.errors, testing::HasSubstr(row.mentions)) << row.name;
    // Exactly one line feed means one message, not a cascade.
    EXPECT_EQ(std::count(w.errors.begin(), w.errors.end(), '\n'), 1) << row.name << ": " << w.errors;
    // The folder must be empty: neither the document nor the buffer file may be left.
    EXPECT_TRUE(fs::is_empty(w.folder.path())) << row.name;
    return w.errors;
}

TEST(WriteGltf, NumbersThatAreNotFiniteFailWithOneLineAndNoFile) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each row makes one value infinite or NaN; the message must name the field and its owner, and
    // for a vertex also its index and all three components.
    const SceneDamage rows[] = {
        {"translation", [&](ovo::Node& r) {
             r.getChildren()[0]->getTransform()->setTRS({nan, 0, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1});
         }, "translation of node \"cube\""},
        {"scale", [&](ovo::Node& r) {
             r.getChildren()[0]->getTransform()->setTRS({0, 0, 0}, glm::quat(1, 0, 0, 0), {1, inf, 1});
         }, "scale of node \"cube\""},
        {"matrix", [&](ovo::Node& r) {
             glm::mat4 m(1.0f);
             m[3][0] = inf;
             r.getTransform()->setMatrix(m);
         }, "matrix of node \"root\""},
        {"position bound", [&](ovo::Node& r) { r.getChildren()[0]->getMesh()->positions[0].y = -inf; },
         "position 0 of mesh \"cubeShape\": (0, -inf, 0)"},
        {"base colour", [&](ovo::Node& r) { r.getMaterials()[0]->setFloat("BaseColor.G", nan); },
         "baseColorFactor of material \"defaultMaterial\""},
        {"metallic", [&](ovo::Node& r) { r.getMaterials()[0]->setFloat("metallicFactor", inf); },
         "metallicFactor of material"},
        {"emission", [&](ovo::Node& r) { r.getMaterials()[0]->setFloat("Emission.B", -inf); },
         "emissiveFactor"},
    };
    for (const auto& row : rows) {
        // A new scene per row, since damage changes it in place.
        const std::string errors = expectOneLineAndNoFile(oneMeshScene(), row);
        // Every message here starts with "Error: ".
        EXPECT_THAT(errors, testing::StartsWith("Error: ")) << row.name;
    }
}

TEST(WriteGltf, JointsAndTargetsOutsideTheTreeFailWithOneLineAndNoFile) {
    // The added joint and target nodes are never put into the tree, and removing "k" leaves the
    // rotation path without key times.
    const SceneDamage rows[] = {
        {"joint", [](ovo::Node& r) { r.getSkins()[0]->joints.push_back(makeNode("toe", "|hip|leg|toe")); },
         "Joint \"|hip|leg|toe\" of skin \"hip\""},
        {"animation target", [](ovo::Node& r) {
             r.getAnimations()[0]->instructions[0]->targets.push_back(makeNode("gone", "|gone"));
         }, "Target \"|gone\" of animation \"Skin:hip\""},
        {"key times", [](ovo::Node& r) { r.getAnimations()[0]->instructions[0]->paths[0]->curves.erase("k"); },
         "has no curve \"k\""},
    };
    for (const auto& row : rows) expectOneLineAndNoFile(skinnedAnimatedScene(), row);
}

TEST(WriteGltf, UnwritableDocumentGivesItsMessage) {
    TempFolder folder;
    // The subfolder "missing" is never created, so the document cannot be opened.
    const std::string path = folder.file("missing/scene.gltf");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writeGltf(path, oneMeshScene(), options()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Couldn't write glTF outputfile : " + path + ": No such file or directory\n");
    // Nothing, not even a buffer file, is left in the folder.
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(WriteGltf, DocumentThatCannotBeWrittenWholeIsNotLeft) {
    TempFolder folder;
    const std::string path = folder.file("scene.gltf");
    // A file-size limit makes every write past it fail, as a full disk does.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes a write beyond the limit fail with "File too large" instead of ending
    // the process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 400;  // above the message, which the captured error stream must hold, below the document
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    const bool written = writeGltf(path, oneMeshScene(), options());
    const std::string errors = testing::internal::GetCapturedStderr();
    // Limit and handler are restored right after capture, before any expectation, so test output
    // and later tests are not limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(errors, "Couldn't write glTF outputfile : " + path + ": File too large\n");
    // A half-written document is not left behind, nor a temporary file.
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(WriteGltf, UnwritableBinGivesItsMessageAndKeepsTheEarlierDocument) {
    TempFolder folder;
    // A directory at the buffer's name makes opening it fail with "Is a directory".
    fs::create_directory(folder.path() / "scene.bin");  // a folder where the buffer file should go
    const std::string path = folder.file("scene.gltf");
    { std::ofstream(path) << "earlier"; }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writeGltf(path, oneMeshScene(), options()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Couldn't write bin outputfile :" + folder.file("scene.bin") + ": Is a directory\n");
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "earlier");
    // Only the directory and the earlier document remain; no temporary file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

// A folder path longer than the 255 characters of the platform's path splitter: the .bin file still
// goes next to the .gltf file, not into a folder named by a cut-off prefix of the path.
TEST(WriteGltf, BufferFileGoesNextToTheDocumentInAFolderOfAnyLength) {
    TempFolder folder;
    fs::path deep = folder.path();
    // Appends 40-character folders named by a, b, c and so on until the path is over 300
    // characters.
    for (int i = 0; deep.string().size() <= 300; ++i) deep /= std::string(40, char('a' + i));
    fs::create_directories(deep);
    // Snapshot of every path under the temporary folder, to compare before and after the write.
    auto entries = [&] {
        std::set<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder.path())) found.insert(entry.path().string());
        return found;
    };
    const auto before = entries();
    const std::string path = (deep / "scene.gltf").string();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(writeGltf(path, oneMeshScene(), options()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const auto document = writer_test::readJson(path);
    // The buffer is named relative to the document, just its file name.
    EXPECT_EQ(at(at(document, "buffers"), 0).get("uri").get<std::string>(), "scene.bin");
    ASSERT_TRUE(fs::is_regular_file(deep / "scene.bin"));
    EXPECT_EQ(double(fs::file_size(deep / "scene.bin")), at(at(document, "buffers"), 0).get("byteLength").get<double>());
    auto expected = before;
    expected.insert(path);
    expected.insert((deep / "scene.bin").string());
    // Exactly the document and its buffer are new; nothing appears in a folder named by a
    // shortened path.
    EXPECT_EQ(entries(), expected) << "nothing is written outside the document's folder";
}

TEST(WriteGltf, NullRootOrOptionsDoNotThrow) {
    TempFolder folder;
    testing::internal::CaptureStderr();
    // A null root still writes a document with no nodes and a scene with an empty node list, but
    // reports failure.
    EXPECT_FALSE(writeGltf(folder.file("a.gltf"), nullptr, options()));
    // Null options are taken as defaults and the write succeeds.
    EXPECT_TRUE(writeGltf(folder.file("b.gltf"), oneMeshScene(), nullptr));
    // Whatever was printed is discarded; only the return values and files are checked.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(sizeOf(at(writer_test::readJson(folder.path() / "a.gltf"), "nodes")), 0u);
    EXPECT_EQ(sizeOf(at(at(writer_test::readJson(folder.path() / "a.gltf"), "scenes"), 0).get("nodes")), 0u);
}

}  // namespace
}  // namespace ovo::gltf
