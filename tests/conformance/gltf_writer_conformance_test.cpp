// Representative scenes written by the glTF writer and checked by the Khronos validator: zero errors.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <picojson.h>
#include <stb/stb_image_write.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "gltf/gltf_writer.h"
#include "gltf_validator.h"
#include "model/scene.h"
#include "run_command.h"
#include "test_folder.h"
#include "vertex_weight_maps.h"

namespace fs = std::filesystem;

namespace writer_conformance {
namespace {

// Nodes get a name and the '|' path that skins and weight maps use to refer to them.
std::shared_ptr<ovo::Node> node(const std::string& name, const std::string& path) {
    auto n = std::make_shared<ovo::Node>();
    n->setName(name);
    n->setPath(path);
    return n;
}

// A prepared grid in the XY plane from origin: one vertex per grid point, normals of length 0.95
// facing +z as mesh preparation leaves them, texture coordinates over the unit square.
std::shared_ptr<ovo::Mesh> grid(const std::string& name, int columns, int rows, glm::vec2 size, glm::vec2 origin,
                                int material = 0) {
    // columns and rows count cells, so a grid has (columns + 1) × (rows + 1) vertices. grid(...,
    // 1, 4, ...) gives 2 × 5 = 10 vertices and 4 cells of two triangles, 24 indices, the counts
    // SecondReaderSeesTheSameScene expects.
    auto mesh = std::make_shared<ovo::Mesh>();
    mesh->name = name;
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c <= columns; ++c) {
            const float u = static_cast<float>(c) / columns;
            const float v = static_cast<float>(r) / rows;
            mesh->positions.push_back({origin.x + u * size.x, origin.y + v * size.y, 0.0f});
            mesh->normals.push_back({0.0f, 0.0f, 0.95f});
            mesh->texcoords.push_back({u, 1.0f - v});
        }
    }
    const int stride = columns + 1;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int a = r * stride + c;
            // Each cell splits along its diagonal into a, a+1, a+stride+1 and a, a+stride+1,
            // a+stride; every face takes the one material id passed in.
            for (int i : {a, a + 1, a + stride + 1, a, a + stride + 1, a + stride}) mesh->positionIndices.push_back(i);
            mesh->faceVertexCounts.insert(mesh->faceVertexCounts.end(), {3, 3});
            mesh->faceMaterialIds.insert(mesh->faceMaterialIds.end(), {material, material});
        }
    }
    // Normals and texture coordinates reuse the position indices, one of each per vertex.
    mesh->normalIndices = mesh->positionIndices;
    mesh->texcoordIndices = mesh->positionIndices;
    return mesh;
}

std::shared_ptr<ovo::Material> material(const std::string& name, glm::vec4 colour) {
    auto m = std::make_shared<ovo::Material>();
    m->name = name;
    m->setFloat("BaseColor.R", colour.r);
    m->setFloat("BaseColor.G", colour.g);
    m->setFloat("BaseColor.B", colour.b);
    m->setFloat("BaseColor.A", colour.a);
    // Apart from base colour, every material gets the same metallic, roughness and red emission
    // values.
    m->setFloat("metallicFactor", 0.25f);
    m->setFloat("roughnessFactor", 0.75f);
    m->setFloat("Emission.R", 0.1f);
    return m;
}

std::shared_ptr<ovo::AnimationCurve> curve(std::vector<float> values, int interpolation = 0) {
    auto c = std::make_shared<ovo::AnimationCurve>();
    c->values = std::move(values);
    c->interpolation = interpolation;
    return c;
}

std::shared_ptr<ovo::AnimationPath> path(const std::string& name, const std::vector<float>& keys,
                                         const std::vector<std::pair<const char*, std::vector<float>>>& components,
                                         int interpolation = 0) {
    auto p = std::make_shared<ovo::AnimationPath>();
    p->name = name;
    // Key times go into the curve named k and take the path's interpolation; each component curve
    // keeps the default 0 whatever was passed.
    p->setCurve("k", curve(keys, interpolation));
    for (const auto& [component, values] : components) p->setCurve(component, curve(values));
    return p;
}

// The scene as @gltf-transform/core reads it, parsed from the summary script's JSON line.
picojson::value readWithGltfTransform(const fs::path& file) {
    // The script gets the tools folder and the file. stderr is merged into the output, so any
    // error text makes the JSON parse below fail and is printed with the failure.
    const std::string command = "node " +
                                tarnwick_test::shellQuote(std::string(TARNWICK_SOURCE_DIR) +
                                                          "/tests/conformance/gltf_transform_summary.mjs") +
                                " " + tarnwick_test::shellQuote(TARNWICK_TOOLS_DIR) + " " +
                                tarnwick_test::shellQuote(file.string()) + " 2>&1";
    const std::string output = tarnwick_test::runCommand(command, "").second;
    picojson::value summary;
    const std::string error = picojson::parse(summary, output);
    // EXPECT rather than ASSERT, so the caller gets the value either way and must check that it is
    // an object before reading it.
    EXPECT_TRUE(error.empty() && summary.is<picojson::object>()) << output;
    return summary;
}

// Strings come back bare and any other value as JSON text, so a number or null still compares and
// shows in a failure.
std::string text(const picojson::value& v) { return v.is<std::string>() ? v.get<std::string>() : v.serialize(); }

class WriterConformance : public tarnwick_test::TestFolder {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder name holds the process id and the test's name, so each test writes into its
        // own folder.
        makeFolder("tarnwick_writer_conformance_" + std::to_string(::getpid()) + "_" + info->name());
        root = node("root", (folder / "scene.gltf").string());
        settings = std::make_shared<ovo::Options>();
        settings->setString("generator_name", "Tarnwick");
        settings->setString("generator_version", "ver1.5.4");
    }
    // Writes the scene and has the Khronos validator read it back.
    void writeAndValidate(const std::string& name = "scene.gltf") {
        const std::string file = (folder / name).string();
        // A failed ASSERT here returns only from this helper; the calling test goes on with
        // whatever follows it.
        ASSERT_TRUE(ovo::gltf::writeGltf(file, root, settings));
        const auto report = tarnwick_test::validateWithKhronos(file);
        EXPECT_TRUE(report.ok()) << report.output;
    }

    void writePng(const std::string& name, int width, int height, unsigned seed) {
        // Bytes follow a pattern shifted by seed, three channels per pixel, rows width × 3 bytes
        // apart; stbi_write_png returns 0 on failure.
        std::vector<unsigned char> pixels(static_cast<size_t>(width * height * 3));
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i * 37 + seed) & 0xFF);
        ASSERT_TRUE(stbi_write_png((folder / name).string().c_str(), width, height, 3, pixels.data(), width * 3));
    }

    // A texture of a PNG written into the folder.
    std::shared_ptr<ovo::Texture> pngTexture(const std::string& name, int width, int height, unsigned seed) {
        writePng(name, width, height, seed);
        auto texture = std::make_shared<ovo::Texture>();
        // The './' URI is relative, so it resolves against the folder scene.gltf is written into.
        texture->uri = "./" + name;
        return texture;
    }

    std::shared_ptr<ovo::Node> root;
    std::shared_ptr<ovo::Options> settings;
};

TEST_F(WriterConformance, HierarchyOfTrsAndMatrixNodes) {
    root->addMaterial(material("lambert1", {0.8f, 0.8f, 0.8f, 1.0f}));
    auto group = node("group1", "|group1");
    // group1 combines a translation, a 0.5 rad rotation about the (1, 1, 0) diagonal and a
    // non-uniform scale. Its child is given as one matrix, and locator keeps an untouched
    // transform and has no mesh.
    group->getTransform()->setTRS({10, 0, -5}, glm::angleAxis(0.5f, glm::normalize(glm::vec3(1, 1, 0))), {1, 2, 1});
    auto matrixChild = node("pPlane1", "|group1|pPlane1");
    matrixChild->getTransform()->setMatrix(glm::translate(glm::mat4(1.0f), {0, 3, 0}) *
                                           glm::rotate(glm::mat4(1.0f), 1.0f, {0, 0, 1}));
    // A 2 × 2 cell grid of size 4 from (-2, -2) is centred on the node's origin.
    matrixChild->setMesh(grid("pPlaneShape1", 2, 2, {4, 4}, {-2, -2}));
    auto leaf = node("pPlane2", "|group1|pPlane1|pPlane2");
    leaf->getTransform()->setTRS({0, 0, 1}, glm::quat(1, 0, 0, 0), {0.5f, 0.5f, 0.5f});
    leaf->setMesh(grid("pPlaneShape2", 1, 1, {1, 1}, {0, 0}));
    auto identity = node("locator", "|locator");
    matrixChild->addChild(leaf);
    group->addChild(matrixChild);
    root->addChild(group);
    root->addChild(identity);
    writeAndValidate();
}

TEST_F(WriterConformance, MultiPartMeshWithBaseColourAndNormalTextures) {
    auto skinBase = pngTexture("skin.png", 8, 8, 1);
    // Filter and wrap fields get non-zero values on different textures.
    skinBase->minFilter = 1;
    skinBase->magFilter = 1;
    auto skinNormal = pngTexture("skin_normal.png", 4, 4, 2);
    skinNormal->wrapU = 1;
    auto cloth = pngTexture("cloth.png", 16, 4, 3);
    cloth->wrapV = 2;
    // A texture whose file is marked as absent, used as the cloth material's emission.
    auto absent = std::make_shared<ovo::Texture>();
    absent->uri = "./absent.png";
    absent->exists = false;

    auto skin = material("skinMat", {1, 0.9f, 0.8f, 1});
    skin->setTexture("BaseColor", skinBase);
    skin->setTexture("Normal", skinNormal);
    auto clothMaterial = material("clothMat", {0.2f, 0.3f, 0.9f, 0.5f});
    clothMaterial->setTexture("BaseColor", cloth);
    clothMaterial->setTexture("Emission", absent);
    root->addMaterial(skin);
    root->addMaterial(clothMaterial);

    // Two parts of one mesh, one node per material, as splitting by material leaves them.
    auto body = node("body", "|body");
    body->getTransform()->setTRS({0, 1, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1});
    // Both parts share the node name body and the mesh name bodyShape and differ only in path. The
    // second grid starts at x = 3, where the 3-wide first one ends, and uses material id 1.
    auto part1 = node("body", "|body|bodyShape_1");
    part1->setMesh(grid("bodyShape", 3, 2, {3, 2}, {0, 0}, 0));
    auto part2 = node("body", "|body|bodyShape_2");
    part2->setMesh(grid("bodyShape", 2, 2, {2, 2}, {3, 0}, 1));
    body->addChild(part1);
    body->addChild(part2);
    root->addChild(body);
    writeAndValidate();
}

// Three joints up the y axis and a vertical strip skinned to them by height.
void addSkinnedStrip(ovo::Node& root) {
    auto hip = node("hip", "|hip");
    auto spine = node("spine", "|hip|spine");
    auto head = node("head", "|hip|spine|head");
    hip->getTransform()->setTRS({0, 0, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1});
    spine->getTransform()->setTRS({0, 2, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1});
    head->getTransform()->setTRS({0, 2, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1});
    spine->addChild(head);
    hip->addChild(spine);

    // A 1 × 4 cell strip, 1 wide and 4 high from x = -0.5, has vertex rows at y = 0, 1, 2, 3 and
    // 4.
    auto mesh = grid("stripShape", 1, 4, {1, 4}, {-0.5f, 0});
    auto weights = std::make_shared<ovo::SkinWeight>();
    weights->name = "skinCluster1";
    weights->jointNames = {"|hip", "|hip|spine", "|hip|spine|head"};
    std::vector<tarnwick_test::WeightMap> maps;
    for (const auto& p : mesh->positions) {
        std::map<std::string, float> influences;
        const float h = p.y / 2.0f;  // 0 at the hip, 1 at the spine, 2 at the head
        // Weights blend linearly between the two nearest joints, so each map sums to 1. y = 1
        // gives h = 0.5: hip and spine 0.5 each. y = 3 gives spine and head 0.5 each. y = 4 gives
        // spine 0 and head 1.
        if (h <= 1.0f) {
            influences["|hip"] = 1.0f - h;
            influences["|hip|spine"] = h;
        } else {
            influences["|hip|spine"] = 2.0f - h;
            influences["|hip|spine|head"] = h - 1.0f;
        }
        maps.push_back(influences);
    }
    weights->vertexWeights = tarnwick_test::weightsFromMaps(maps);
    mesh->skinWeight = weights;
    auto strip = node("strip", "|strip");
    strip->setMesh(mesh);

    auto skin = std::make_shared<ovo::Skin>();
    skin->name = "hip";
    // Joint order matches jointNames. The inverse bind matrices undo each joint's world
    // translation of y = 0, 2 and 4, the sums of the TRS translations above.
    skin->joints = {hip, spine, head};
    skin->skinWeights = {weights};
    for (float y : {0.0f, 2.0f, 4.0f}) {
        skin->inverseBindMatrices.push_back(glm::inverse(glm::translate(glm::mat4(1.0f), {0, y, 0})));
    }
    // strip is added before hip, so root's children begin strip, hip; SecondReaderSeesTheSameScene
    // checks the node order this gives.
    root.addChild(strip);
    root.addChild(hip);
    root.addSkin(skin);
}

TEST_F(WriterConformance, SkinnedMeshWithItsSkin) {
    root->addMaterial(material("lambert1", {0.5f, 0.5f, 0.5f, 1}));
    addSkinnedStrip(*root);
    writeAndValidate();
}

// A grid with two targets: one lifts the middle row, one bends the normals.
void addMorphedFace(ovo::Node& root) {
    // A 2 × 2 cell grid of size 2 has 9 vertices in rows y = 0, 1 and 2. These are exact floats,
    // so the == 1.0f test finds the middle row.
    auto mesh = grid("faceShape", 2, 2, {2, 2}, {0, 0});
    auto morph = std::make_shared<ovo::MorphTargets>();
    auto lift = std::make_shared<ovo::MorphTarget>();
    // Each target starts as a copy of the whole base positions and normals; lift changes only the
    // z of the middle row.
    lift->positions = mesh->positions;
    for (auto& p : lift->positions) {
        if (p.y == 1.0f) p.z += 0.5f;
    }
    lift->normals = mesh->normals;
    auto tilt = std::make_shared<ovo::MorphTarget>();
    tilt->positions = mesh->positions;
    // Vertex 4 is row 1, column 1, the centre point; every normal of this target tilts toward +x
    // at length 0.95.
    tilt->positions[4].x += 0.25f;
    tilt->normals.assign(mesh->normals.size(), glm::normalize(glm::vec3(0.3f, 0, 1)) * 0.95f);
    morph->targets = {lift, tilt};
    // One default weight per target; SecondReaderSeesTheSameScene reads [0,0.5] back.
    morph->weights = {0.0f, 0.5f};
    morph->names = {"smile", "tilt"};
    mesh->morphTargets = morph;
    auto face = node("face", "|face");
    face->setMesh(mesh);
    root.addChild(face);
}

TEST_F(WriterConformance, MeshWithTwoMorphTargets) {
    root->addMaterial(material("lambert1", {0.5f, 0.5f, 0.5f, 1}));
    addMorphedFace(*root);
    writeAndValidate();
}

TEST_F(WriterConformance, AnimationWithTranslationRotationScaleAndWeights) {
    root->addMaterial(material("lambert1", {0.5f, 0.5f, 0.5f, 1}));
    addMorphedFace(*root);
    auto mover = node("mover", "|mover");
    mover->setMesh(grid("moverShape", 1, 1, {1, 1}, {0, 0}));
    mover->getTransform()->setTRS({0, 0, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1});
    root->addChild(mover);

    const std::vector<float> keys = {0.0f, 0.5f, 1.0f};
    // The rotation values are quaternion components of turns of 1 and 2 rad about y, starting from
    // the identity (w = 1).
    const glm::quat half = glm::angleAxis(1.0f, glm::vec3(0, 1, 0));
    const glm::quat full = glm::angleAxis(2.0f, glm::vec3(0, 1, 0));
    auto transform = std::make_shared<ovo::AnimationInstruction>();
    // Each path has three keys per component; scale alone passes interpolation 1, and only its key
    // curve gets it.
    transform->paths = {
        path("translation", keys, {{"x", {0, 1, 2}}, {"y", {0, 0, 1}}, {"z", {0, -1, 0}}}),
        path("rotation", keys,
             {{"x", {0, half.x, full.x}}, {"y", {0, half.y, full.y}}, {"z", {0, half.z, full.z}},
              {"w", {1, half.w, full.w}}}),
        path("scale", keys, {{"x", {1, 2, 1}}, {"y", {1, 2, 1}}, {"z", {1, 1, 1}}}, 1),
    };
    transform->targets = {mover};
    auto transformAnimation = std::make_shared<ovo::Animation>();
    transformAnimation->name = "Transform:mover";
    transformAnimation->instructions = {transform};

    // Weights key-major: both targets' weights for each key.
    auto morph = std::make_shared<ovo::AnimationInstruction>();
    // Three keys × two targets gives six values: (0, 0) at 0, (0.5, 0.25) at 0.5, (1, 1) at 1.
    morph->paths = {path("weights", keys, {{"w", {0, 0, 0.5f, 0.25f, 1, 1}}})};
    // face is root's first child because addMorphedFace ran before mover was added.
    morph->targets = {root->getChildren()[0]};
    auto morphAnimation = std::make_shared<ovo::Animation>();
    morphAnimation->name = "Morph:face";
    morphAnimation->instructions = {morph};

    root->addAnimation(transformAnimation);
    root->addAnimation(morphAnimation);
    writeAndValidate();
}

TEST_F(WriterConformance, DracoCompressedTexturedAndSkinnedMeshes) {
    auto albedo = pngTexture("albedo.png", 4, 4, 5);
    auto m = material("albedoMat", {1, 1, 1, 1});
    m->setTexture("BaseColor", albedo);
    root->addMaterial(m);
    auto plane = node("plane", "|plane");
    plane->setMesh(grid("planeShape", 4, 4, {4, 4}, {0, 0}));
    root->addChild(plane);
    addSkinnedStrip(*root);
    // output_buffer is the only setting changed from the other tests; the textured plane and the
    // skinned strip are both written with it.
    settings->setInt("output_buffer", 1);
    writeAndValidate();
}

TEST_F(WriterConformance, SecondReaderSeesTheSameScene) {
    auto base = pngTexture("skin.png", 8, 8, 1);
    auto m = material("skinMat", {1, 1, 1, 1});
    m->setTexture("BaseColor", base);
    m->setTexture("Normal", base);
    root->addMaterial(m);
    addSkinnedStrip(*root);
    addMorphedFace(*root);
    // face is root's last child, since addMorphedFace added it after strip and hip.
    auto face = root->getChildren().back();
    auto weights = std::make_shared<ovo::AnimationInstruction>();
    // Two keys, each holding both targets' weights: (0, 0), then (1, 1).
    weights->paths = {path("weights", {0, 1}, {{"w", {0, 0, 1, 1}}})};
    weights->targets = {face};
    auto animation = std::make_shared<ovo::Animation>();
    animation->name = "Morph:face";
    animation->instructions = {weights};
    root->addAnimation(animation);
    writeAndValidate();

    const auto summary = readWithGltfTransform(folder / "scene.gltf");
    // A failed parse was already reported by readWithGltfTransform; returning here avoids reading
    // fields of a non-object.
    if (!summary.is<picojson::object>()) return;
    const auto& nodes = summary.get("nodes").get<picojson::array>();
    ASSERT_EQ(nodes.size(), 6u);  // root, strip, hip, spine, head, face
    EXPECT_EQ(text(nodes[0].get("name")), "root");
    // root's three direct children are strip, hip and face.
    EXPECT_EQ(nodes[0].get("children").get<double>(), 3);
    EXPECT_EQ(text(nodes[3].get("name")), "spine");
    EXPECT_EQ(nodes[3].get("translation").serialize(), "[0,2,0]");

    const auto& primitives = summary.get("primitives").get<picojson::array>();
    ASSERT_EQ(primitives.size(), 2u);
    EXPECT_EQ(primitives[0].get("vertices").get<double>(), 10);  // 2 x 5 grid points
    EXPECT_EQ(primitives[0].get("indices").get<double>(), 24);
    // The first position is the strip grid's origin, (-0.5, 0, 0).
    EXPECT_EQ(primitives[0].get("firstPosition").serialize(), "[-0.5,0,0]");
    EXPECT_TRUE(primitives[0].get("skinned").get<bool>());
    EXPECT_EQ(text(primitives[0].get("material")), "skinMat");
    // The second primitive is the face, with both morph targets and the default weights set in
    // addMorphedFace.
    EXPECT_EQ(primitives[1].get("targets").get<double>(), 2);
    EXPECT_EQ(summary.get("meshes").get(1).get("weights").serialize(), "[0,0.5]");

    // Joint names come back in the skin's order, and the animation has a single weights channel on
    // face.
    EXPECT_EQ(summary.get("skins").serialize(), R"([["hip","spine","head"]])");
    EXPECT_EQ(summary.get("animations").serialize(), R"([{"channels":["face.weights"],"name":"Morph:face"}])");
    const auto& materials = summary.get("materials");
    ASSERT_EQ(materials.get<picojson::array>().size(), 1u);
    EXPECT_EQ(text(materials.get(0).get("name")), "skinMat");
    // Both texture slots of the single material point at the same ./skin.png.
    EXPECT_EQ(text(materials.get(0).get("baseColorTexture")), "./skin.png");
    EXPECT_EQ(text(materials.get(0).get("normalTexture")), "./skin.png");
}

TEST_F(WriterConformance, PlainBuffersWithDracoDeclared) {
    root->addMaterial(material("lambert1", {0.5f, 0.5f, 0.5f, 1}));
    auto plane = node("plane", "|plane");
    plane->setMesh(grid("planeShape", 2, 2, {2, 2}, {0, 0}));
    root->addChild(plane);
    // The same plane, written with output_buffer set to 2.
    settings->setInt("output_buffer", 2);
    writeAndValidate();
}

}  // namespace
}  // namespace writer_conformance
