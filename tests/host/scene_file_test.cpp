// Scene files: what a good file makes, the one-line error for each kind of fault, and the examples.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "host/scene.h"
#include "host/scene_file.h"

namespace {

namespace fs = std::filesystem;

// A small, complete scene; the fault rows below are made from it by text replacement so that each
// one carries exactly one fault.
const std::string kGoodScene = R"({
  "format": "tarnwick-scene",
  "version": 1,
  "unit": "m",
  "currentTime": 0.5,
  "nodes": [
    {"name": "root", "type": "transform", "attributes": {"translate": [1, 2, 3], "rotateY": 0.5}},
    {"name": "quad", "type": "transform", "parent": "root"},
    {"name": "quadShape", "type": "mesh", "parent": "quad", "geometry": {
      "points": [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]],
      "faceCounts": [3, 3], "faceConnects": [0, 1, 2, 0, 2, 3],
      "uvs": [[0, 0], [1, 0], [1, 1]], "uvIds": [0, 1, 2, 0, 2, -1]}},
    {"name": "target", "type": "transform"},
    {"name": "targetShape", "type": "mesh", "parent": "target", "geometry": {
      "points": [[0, 0, 1], [1, 0, 1], [1, 1, 1], [0, 1, 1]],
      "faceCounts": [4], "faceConnects": [0, 1, 2, 3]},
      "attributes": {"intermediateObject": true}},
    {"name": "hip", "type": "joint", "attributes": {"translate": [0, 1, 0]}},
    {"name": "knee", "type": "joint", "parent": "hip", "attributes": {"translateY": -0.5}},
    {"name": "red", "type": "lambert", "attributes": {"ambientColor": [1, 0, 0], "transparency": {"transparencyR": 0.25}}},
    {"name": "tex", "type": "file", "attributes": {"fileTextureName": "textures/red.png", "wrapU": false, "filter": 0}},
    {"name": "redSG", "type": "shadingEngine"},
    {"name": "extra", "type": "network", "addAttributes": [{"name": "graph", "type": "string"}],
     "attributes": {"graph": "stingray"}}
  ],
  "connections": [["tex.outColor", "red.color"], ["red.outColor", "redSG.surfaceShader"]],
  "shadingAssignments": [{"mesh": "quadShape", "shadingGroup": "redSG", "faces": [1]}],
  "skinClusters": [{"name": "skin", "mesh": "quadShape", "influences": ["hip", "knee"],
                    "weights": [[1, 0], [1, 0], [0.5, 0.5], [0, 1]]}],
  "blendShapes": [{"name": "shapes", "mesh": "targetShape", "targets": [{"shapes": ["quadShape"], "weight": 0.25}],
                   "attributes": {"envelope": 0.5}}],
  "animCurves": [{"name": "hipUp", "drives": "hip.translateY", "keys": [[0, 1], [1, 3, "step"], [2, 5]]}],
  "selection": ["quad", "red"]
})";

// Every test here starts from an empty scene and leaves an empty scene, so tests can run in any
// order.
class SceneFile : public ::testing::Test {
protected:
    void SetUp() override { host::resetScene(); }
    void TearDown() override { host::resetScene(); }
};

TEST_F(SceneFile, LoadsEverySection)
{
    std::string error;
    // "/scenes" is the folder that relative texture names are resolved from. The folder need not
    // exist for a load from text.
    ASSERT_TRUE(host::loadSceneText(kGoodScene, "good.json", "/scenes", &error)) << error;
    host::Scene& scene = host::currentScene();

    EXPECT_EQ(scene.linearUnit, host::LinearUnit::Meters);
    EXPECT_DOUBLE_EQ(scene.currentTime, 0.5);
    // The translate array [1, 2, 3] is stored per axis, so translateZ reads 3.
    EXPECT_DOUBLE_EQ(host::getAttrNumber("root.translateZ"), 3.0);
    EXPECT_DOUBLE_EQ(host::getAttrNumber("root.rotateY"), 0.5);
    EXPECT_EQ(host::node("quad")->parent(), host::node("root").get());
    // The JSON true given for intermediateObject reads back as the number 1.
    EXPECT_DOUBLE_EQ(host::getAttrNumber("targetShape.intermediateObject"), 1.0);
    // A three-part array given for ambientColor sets its parts in order, so the R part is the
    // first entry.
    EXPECT_DOUBLE_EQ(host::getAttrNumber("red.ambientColorR"), 1.0);
    // The object form of a compound sets only the parts it names, here transparencyR.
    EXPECT_DOUBLE_EQ(host::getAttrNumber("red.transparencyR"), 0.25);
    // A JSON false reads back as 0.
    EXPECT_DOUBLE_EQ(host::getAttrNumber("tex.wrapU"), 0.0);
    // The network node's string attribute exists only because the file declared it under
    // addAttributes.
    EXPECT_EQ(std::get<std::string>(host::getAttr("extra.graph")), "stingray");

    // A relative texture name is taken from the scene file's folder.
    EXPECT_EQ(std::get<std::string>(host::getAttr("tex.fileTextureName")), "/scenes/textures/red.png");

    // Each connection pair is source then destination, so tex drives red.color and red drives the
    // shading group's surfaceShader.
    EXPECT_EQ(scene.sourceOf(host::plug("red.color")).node, host::node("tex"));
    EXPECT_EQ(scene.sourceOf(host::plug("redSG.surfaceShader")).node, host::node("red"));

    // quadShape has two triangles, and the assignment lists only face 1.
    const host::NodePtr quadShape = host::node("quadShape");
    ASSERT_EQ(quadShape->faceShadingGroup.size(), 2u);
    // A face left out of every assignment holds -1. The assigned face holds some index of zero or
    // more, whose exact value the test does not pin.
    EXPECT_EQ(quadShape->faceShadingGroup[0], -1);
    EXPECT_GE(quadShape->faceShadingGroup[1], 0);

    EXPECT_EQ(host::node("skin")->type(), "skinCluster");
    EXPECT_EQ(host::node("shapes")->type(), "blendShape");
    EXPECT_DOUBLE_EQ(host::getAttrNumber("shapes.envelope"), 0.5);
    // The first target's weight from the file appears as the blend shape's weight[0].
    EXPECT_DOUBLE_EQ(host::getAttrNumber("shapes.weight[0]"), 0.25);

    // The curve drives the joint at the current time (0.5 s, halfway along the linear span).
    EXPECT_EQ(host::node("hipUp")->keys.size(), 3u);
    // With keys (0, 1) and (1, 3), the value at 0.5 is 1 + 0.5 × (3 − 1) = 2. The step tangent on
    // the key at time 1 must not hold the span that ends at that key.
    EXPECT_NEAR(host::getAttrNumber("hip.translateY"), 2.0, 1e-9);

    // The selection keeps the file's order as well as its members.
    ASSERT_EQ(scene.selection.size(), 2u);
    EXPECT_EQ(scene.selection[0], host::node("quad"));
    EXPECT_EQ(scene.selection[1], host::node("red"));
}

TEST_F(SceneFile, LoadingReplacesTheSceneBefore)
{
    // A node made before the load, which must be gone afterwards.
    host::createTransform("leftOver");
    std::string error;
    // A document holding only the format key is a complete, empty scene and loads without error.
    ASSERT_TRUE(host::loadSceneText(R"({"format": "tarnwick-scene"})", "empty.json", "", &error)) << error;
    EXPECT_TRUE(host::currentScene().nodes().empty());
}

struct FaultRow {
    const char* what;       // the kind of fault
    std::string from, to;   // the replacement in the good scene that makes it
    const char* place;      // expected in the error line
    const char* message;    // expected in the error line
};

// Builds the faulty text by replacing the first occurrence of from with to. An empty result marks
// a row whose from is no longer in the good scene. The "not an object" row uses the whole good
// scene as from, so its text becomes just [1, 2, 3].
std::string withFault(const FaultRow& row)
{
    std::string text = kGoodScene;
    const size_t at = text.find(row.from);
    if (at == std::string::npos) return std::string();
    text.replace(at, row.from.size(), row.to);
    return text;
}

// The fixture's resets also run for each fault row, so each row loads into an empty scene.
class SceneFileFaults : public SceneFile, public ::testing::WithParamInterface<FaultRow> {};

TEST_P(SceneFileFaults, GiveOneLineNamingFilePlaceAndFault)
{
    const FaultRow& row = GetParam();
    const std::string text = withFault(row);
    // A stale row would otherwise fail with confusing messages, or pass by loading the good scene.
    ASSERT_FALSE(text.empty()) << "the row's replacement text is not in the scene: " << row.from;

    std::string error;
    EXPECT_FALSE(host::loadSceneText(text, "bad.json", "/scenes", &error));
    // rfind at position 0 tests that the line starts with the file name and a colon.
    EXPECT_EQ(error.rfind("bad.json: ", 0), 0u) << error;
    EXPECT_NE(error.find(row.place), std::string::npos) << error;
    EXPECT_NE(error.find(row.message), std::string::npos) << error;
    // The error must be a single line, so it fits one log or status line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // The load must refuse the whole file even when the fault comes after many good nodes.
    EXPECT_TRUE(host::currentScene().nodes().empty()) << "a faulty file must leave no half-made scene";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SceneFileFaults,
    ::testing::Values(
        // Bad JSON
        FaultRow{"missing comma", R"("version": 1,)", R"("version": 1)", "line 4", "bad JSON"},
        FaultRow{"unclosed document", "\"selection\": [\"quad\", \"red\"]\n}", "\"selection\": [\"quad\"", "line",
                 "bad JSON"},
        FaultRow{"not an object", kGoodScene, "[1, 2, 3]", "the document", "expected an object"},
        FaultRow{"wrong format", R"("format": "tarnwick-scene")", R"("format": "gltf")", "the document",
                 "not a scene file"},
        FaultRow{"future version", R"("version": 1)", R"("version": 7)", "version", "version 7 is not known"},
        FaultRow{"misspelt key", R"("connections":)", R"("conections":)", "the document", "unknown key \"conections\""},
        FaultRow{"unknown unit", R"("unit": "m")", R"("unit": "parsec")", "unit", "unknown unit"},
        FaultRow{"unknown unit lists the units", R"("unit": "m")", R"("unit": "parsec")", "unit",
                 "unknown unit \"parsec\" (mm, cm, m, km, in, ft, yd or mi)"},
        FaultRow{"unknown attribute type lists the types", R"({"name": "graph", "type": "string"})",
                 R"({"name": "graph", "type": "text"})", "addAttributes[0].type",
                 "unknown attribute type \"text\" (bool, int, double, string, matrix, mesh, compound or message)"},
        // Nodes
        FaultRow{"unknown node kind", R"("type": "lambert")", R"("type": "lambertian")", "nodes[7] \"red\".type",
                 "unknown node type \"lambertian\""},
        FaultRow{"node without a name", R"({"name": "redSG", "type": "shadingEngine"})", R"({"type": "shadingEngine"})",
                 "nodes[9]", "missing key \"name\""},
        FaultRow{"parent defined later", R"("parent": "hip")", R"("parent": "nobody")", "nodes[6] \"knee\".parent",
                 "parent \"nobody\" is not a node defined before it"},
        FaultRow{"mesh without geometry", R"("name": "quadShape", "type": "mesh", "parent": "quad", "geometry")",
                 R"("name": "quadShape", "type": "mesh", "parent": "quad", "shape")", "nodes[2] \"quadShape\"",
                 "unknown key \"shape\""},
        FaultRow{"wrong value kind", R"("wrapU": false)", R"("wrapU": "no")", "nodes[8] \"tex\".attributes.wrapU",
                 "expected true or false"},
        FaultRow{"compound of the wrong size", R"("ambientColor": [1, 0, 0])", R"("ambientColor": [1, 0])",
                 "nodes[7] \"red\".attributes.ambientColor", "has 3 parts, found 2"},
        FaultRow{"no such attribute", R"("rotateY": 0.5)", R"("rotateW": 0.5)", "nodes[0] \"root\".attributes.rotateW",
                 "rotateW"},
        FaultRow{"computed attribute", R"("rotateY": 0.5)", R"("worldMatrix[0]": [1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1])",
                 "nodes[0] \"root\".attributes.worldMatrix[0]", "computed"},
        FaultRow{"duplicate name", R"({"name": "redSG", "type": "shadingEngine"})",
                 R"({"name": "red", "type": "shadingEngine"})", "nodes[9] \"red\"", "red"},
        // Geometry: wrong array sizes and out-of-range indices
        FaultRow{"short point", "[[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]", "[[0, 0, 0], [1, 0], [1, 1, 0], [0, 1, 0]]",
                 "nodes[2] \"quadShape\".geometry.points[1]", "expected 3 numbers, found 2"},
        FaultRow{"corner count mismatch", R"("faceConnects": [0, 1, 2, 0, 2, 3])", R"("faceConnects": [0, 1, 2, 0, 2])",
                 "nodes[2] \"quadShape\".geometry.faceConnects", "has 5 entries, but the faces have 6 corners"},
        FaultRow{"vertex index out of range", R"("faceConnects": [0, 1, 2, 0, 2, 3])",
                 R"("faceConnects": [0, 1, 2, 0, 2, 9])", "nodes[2] \"quadShape\".geometry.faceConnects[5]",
                 "index 9 is out of range: there are 4 points"},
        FaultRow{"negative vertex index", R"("faceConnects": [0, 1, 2, 0, 2, 3])",
                 R"("faceConnects": [0, -1, 2, 0, 2, 3])", "geometry.faceConnects[1]", "index -1 is out of range"},
        FaultRow{"degenerate face", R"("faceCounts": [3, 3])", R"("faceCounts": [2, 4])",
                 "geometry.faceCounts[0]", "at least 3 corners"},
        FaultRow{"uv index out of range", R"("uvIds": [0, 1, 2, 0, 2, -1])", R"("uvIds": [0, 1, 2, 0, 2, 3])",
                 "geometry.uvIds[5]", "index 3 is out of range: there are 3 UVs"},
        FaultRow{"uvs without ids", R"(, "uvIds": [0, 1, 2, 0, 2, -1])", "", "nodes[2] \"quadShape\".geometry",
                 "\"uvs\" and \"uvIds\" come together"},
        FaultRow{"uv beyond float range", "[[0, 0], [1, 0], [1, 1]]", "[[0, 0], [1e300, 0], [1, 1]]",
                 "geometry.uvs[1][0]", "out of range"},
        FaultRow{"infinite point", "[[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]",
                 "[[0, 0, 0], [1e999, 0, 0], [1, 1, 0], [0, 1, 0]]", "bad JSON", "a number is out of range"},
        FaultRow{"fractional index", R"("faceConnects": [0, 1, 2, 0, 2, 3])", R"("faceConnects": [0, 1, 2.5, 0, 2, 3])",
                 "geometry.faceConnects[2]", "expected a whole number"},
        // Connections
        FaultRow{"dangling connection", R"(["tex.outColor", "red.color"])", R"(["tex2.outColor", "red.color"])",
                 "connections[0][0]", "tex2"},
        FaultRow{"connection to no plug", R"(["tex.outColor", "red.color"])", R"(["tex.outColor", "red.colour"])",
                 "connections[0][1]", "colour"},
        FaultRow{"connection of three", R"(["red.outColor", "redSG.surfaceShader"])",
                 R"(["red.outColor", "redSG.surfaceShader", "x.y"])", "connections[1]", "found 3 entries"},
        // Sections over nodes
        FaultRow{"face out of range", R"("faces": [1])", R"("faces": [2])", "shadingAssignments[0].faces[0]",
                 "face 2 is out of range"},
        FaultRow{"assignment to a shader", R"("shadingGroup": "redSG")", R"("shadingGroup": "red")",
                 "shadingAssignments[0].shadingGroup", "not a shadingEngine"},
        FaultRow{"weights row count", "[[1, 0], [1, 0], [0.5, 0.5], [0, 1]]", "[[1, 0], [1, 0], [0.5, 0.5]]",
                 "skinClusters[0] \"skin\".weights", "has 3 rows, but \"quadShape\" has 4 points"},
        FaultRow{"weights row size", "[[1, 0], [1, 0], [0.5, 0.5], [0, 1]]", "[[1, 0], [1, 0], [0.5, 0.5], [1]]",
                 "skinClusters[0] \"skin\".weights[3]", "has 1 weights, but there are 2 influences"},
        FaultRow{"influence that is a shader", R"("influences": ["hip", "knee"])", R"("influences": ["hip", "red"])",
                 "skinClusters[0] \"skin\".influences[1]", "not a joint or transform"},
        FaultRow{"skin over a transform", R"("name": "skin", "mesh": "quadShape")", R"("name": "skin", "mesh": "quad")",
                 "skinClusters[0] \"skin\".mesh", "not a mesh"},
        FaultRow{"target of another size", "[0, 1, 1]]", "[0, 1, 1], [2, 2, 2]]",
                 "blendShapes[0] \"shapes\".targets[0].shapes[0]", "\"quadShape\" has 4 points, but \"targetShape\" has 5"},
        FaultRow{"in-between weights", R"("weight": 0.25})", R"("weight": 0.25, "weights": [0.5, 1]})",
                 "blendShapes[0] \"shapes\".targets[0].weights", "has 2 weights for 1 shapes"},
        FaultRow{"keys out of order", "[[0, 1], [1, 3, \"step\"], [2, 5]]", "[[0, 1], [2, 3, \"step\"], [1, 5]]",
                 "animCurves[0] \"hipUp\".keys[2]", "ascending time"},
        FaultRow{"unknown tangent", R"([1, 3, "step"])", R"([1, 3, "bouncy"])", "animCurves[0] \"hipUp\".keys[1][2]",
                 "unknown tangent"},
        FaultRow{"unknown tangent lists the tangents", R"([1, 3, "step"])", R"([1, 3, "bouncy"])",
                 "animCurves[0] \"hipUp\".keys[1][2]", "unknown tangent \"bouncy\" (linear, step or flat)"},
        FaultRow{"curve on no plug", R"("drives": "hip.translateY")", R"("drives": "hip.height")",
                 "animCurves[0] \"hipUp\".drives", "height"},
        FaultRow{"selection of nothing", R"("selection": ["quad", "red"])", R"("selection": ["quad", "blue"])",
                 "selection[1]", "\"blue\" is not a node"}),
    [](const ::testing::TestParamInfo<FaultRow>& info) {
        std::string name;
        // Every character that is not a letter or digit becomes an underscore, so "missing comma"
        // names the instance missing_comma. googletest requires names of this form, and the rows'
        // what strings differ, so the names stay distinct.
        for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST_F(SceneFile, FileErrorsNameTheFile)
{
    // The process id keeps concurrent runs from sharing the folder, which is removed at the end.
    const fs::path folder = fs::temp_directory_path() / ("tarnwick_scene_file_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // One path that does not exist and one that is a folder. Both errors must begin with the path
    // as given.
    struct Row {
        fs::path path;
        const char* message;
    } rows[] = {{folder / "missing.json", "cannot be opened"}, {folder, "is a folder"}};
    for (const Row& row : rows) {
        std::string error;
        EXPECT_FALSE(host::loadSceneFile(row.path.string(), &error));
        EXPECT_EQ(error.rfind(row.path.string() + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(row.message), std::string::npos) << error;
    }

    // A file on disk: relative textures are taken from its folder.
    const fs::path file = folder / "scene.json";
    // The good scene is written to disk so its texture name resolves against the file's own
    // folder, not a folder passed in.
    std::ofstream(file) << kGoodScene;
    std::string error;
    ASSERT_TRUE(host::loadSceneFile(file.string(), &error)) << error;
    // The expected path is normalized and uses forward slashes, so the check does not depend on
    // how the temporary folder path is spelled.
    EXPECT_EQ(std::get<std::string>(host::getAttr("tex.fileTextureName")),
              (folder / "textures" / "red.png").lexically_normal().generic_string());
    fs::remove_all(folder);
}

// A relative path is looked for from the current folder, which the message names: a user who
// started from somewhere else sees where the file was looked for.
TEST_F(SceneFile, FileNotFoundNamesTheFolderLookedIn)
{
    // The expected folder for each relative path is the current folder joined with the path's
    // directory part. A path with ".." is normalized, so the message names the real folder looked
    // in.
    const fs::path current = fs::current_path();
    struct Row {
        std::string path;
        fs::path folder;
    } rows[] = {{"no-such-scene.json", current}, {"scenes/stick.json", current / "scenes"},
                {"../elsewhere/stick.json", (current / ".." / "elsewhere").lexically_normal()}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        std::string error;
        EXPECT_FALSE(host::loadSceneFile(row.path, &error));
        // The error must start with the path exactly as the caller gave it, followed by the
        // cannot-be-opened wording.
        EXPECT_EQ(error.rfind(row.path + ": cannot be opened", 0), 0u) << error;
        // The folder is expected inside the message, followed by a closing parenthesis.
        EXPECT_NE(error.find("looked for in " + row.folder.string() + ")"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST_F(SceneFile, EveryExampleLoads)
{
    const fs::path examples = fs::path(TARNWICK_SOURCE_DIR) / "examples";
    int loaded = 0;
    // Only .json entries count. Each must load and must yield at least one node.
    for (const fs::directory_entry& entry : fs::directory_iterator(examples)) {
        if (entry.path().extension() != ".json") continue;
        std::string error;
        EXPECT_TRUE(host::loadSceneFile(entry.path().string(), &error)) << error;
        EXPECT_FALSE(host::currentScene().nodes().empty()) << entry.path();
        ++loaded;
    }
    // At least two examples must have been found, so an empty or misplaced examples folder cannot
    // pass unnoticed.
    EXPECT_GE(loaded, 2);
}

TEST_F(SceneFile, ExampleTexturesArePresent)
{
    const fs::path examples = fs::path(TARNWICK_SOURCE_DIR) / "examples";
    // For each example, the file nodes' texture names come back resolved against the examples
    // folder and must name files that exist.
    for (const char* scene : {"prop.json", "avatar.json"}) {
        std::string error;
        ASSERT_TRUE(host::loadSceneFile((examples / scene).string(), &error)) << error;
        int textures = 0;
        for (const host::NodePtr& node : host::currentScene().nodes()) {
            if (node->type() != "file") continue;
            const std::string name = std::get<std::string>(host::getAttr(node->name() + ".fileTextureName"));
            EXPECT_TRUE(fs::is_regular_file(name)) << scene << ": " << name;
            ++textures;
        }
        // Each of the two examples must hold at least three file nodes.
        EXPECT_GE(textures, 3) << scene;
    }
}

}  // namespace

namespace {

// What later exports rely on in the avatar example: a rig named as humanoid rigs are, deformers
// connected straight to the shapes they deform, and animation that starts at the bind pose.
TEST_F(SceneFile, AvatarExampleHoldsARiggedHumanoid)
{
    std::string error;
    ASSERT_TRUE(host::loadSceneFile((fs::path(TARNWICK_SOURCE_DIR) / "examples" / "avatar.json").string(), &error))
        << error;
    host::Scene& scene = host::currentScene();

    // Every listed name must exist and be a joint.
    for (const char* joint : {"Hips", "Spine", "Chest", "Neck", "Head", "LeftUpperLeg", "LeftLowerLeg", "LeftFoot",
                              "RightUpperArm", "RightLowerArm", "RightHand", "LeftShoulder", "RightToes"})
        EXPECT_EQ(host::node(joint)->type(), "joint") << joint;
    // Parent checks compare node addresses, so the hierarchy must link these exact nodes.
    EXPECT_EQ(host::node("Head")->parent(), host::node("Neck").get());
    EXPECT_EQ(host::node("LeftHand")->parent(), host::node("LeftLowerArm").get());

    // The visible shapes are fed directly by their deformers through inMesh.
    EXPECT_EQ(scene.sourceOf(host::plug("BodyShape.inMesh")).node->type(), "skinCluster");
    EXPECT_EQ(scene.sourceOf(host::plug("FaceShape.inMesh")).node->type(), "blendShape");

    int curves = 0;
    // rfind at position 0 counts every node whose type starts with "animCurve", whatever its
    // suffix.
    for (const host::NodePtr& node : scene.nodes()) curves += node->type().rfind("animCurve", 0) == 0;
    EXPECT_GE(curves, 4);
    // The blink curve drives the second weight of the face blend shape.
    EXPECT_EQ(scene.sourceOf(host::plug("FaceBlendShape.weight[1]")).node, host::node("FaceBlendShape_Blink"));

    // At the current time the curves hold the bind pose, so the skinned body shows its input shape.
    const auto shown = scene.meshOutput(host::node("BodyShape"));
    const auto input = scene.meshOutput(host::node("BodyShapeOrig"));
    ASSERT_TRUE(shown && input);
    // Equal point counts are required first, so the per-point loop cannot index past the input's
    // points.
    ASSERT_EQ(shown->points.size(), input->points.size());
    for (size_t i = 0; i < shown->points.size(); ++i)
        for (int k = 0; k < 3; ++k) ASSERT_NEAR(shown->points[i][k], input->points[i][k], 1e-6) << "point " << i;

    // Later on, the curves move the rig.
    scene.currentTime = 0.25;
    const auto moved = scene.meshOutput(host::node("BodyShape"));
    double largest = 0;
    for (size_t i = 0; i < moved->points.size(); ++i)
        for (int k = 0; k < 3; ++k) largest = std::max(largest, std::abs(moved->points[i][k] - input->points[i][k]));
    // Some coordinate of some point must move by more than 1.0 from the input shape.
    EXPECT_GT(largest, 1.0);
}

TEST_F(SceneFile, PropExampleHasSeveralMaterialsAndTexturedShaders)
{
    std::string error;
    ASSERT_TRUE(host::loadSceneFile((fs::path(TARNWICK_SOURCE_DIR) / "examples" / "prop.json").string(), &error))
        << error;
    host::Scene& scene = host::currentScene();
    // The test counts shading groups by node type and requires at least five.
    int groups = 0;
    for (const host::NodePtr& node : scene.nodes()) groups += node->type() == "shadingEngine";
    EXPECT_GE(groups, 5);
    // These three shader inputs must each be driven by a node of the named type.
    EXPECT_EQ(scene.sourceOf(host::plug("wood.color")).node->type(), "file");
    EXPECT_EQ(scene.sourceOf(host::plug("paint.baseColor")).node->type(), "file");
    EXPECT_EQ(scene.sourceOf(host::plug("paint.normalCamera")).node->type(), "bump2d");
    // One mesh with two materials.
    const std::vector<int>& faces = host::node("crateShape")->faceShadingGroup;
    ASSERT_EQ(faces.size(), 6u);
    // Its first and last faces must sit in different shading groups, which is what makes it one
    // mesh with two materials.
    EXPECT_NE(faces.front(), faces.back());
}

}  // namespace
