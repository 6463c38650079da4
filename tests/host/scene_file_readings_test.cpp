// The loader's two readings of a scene file build the same scene: the quick one, which builds
// straight from the text, and the full one, which words every fault and is used whenever the
// quick one gives up. Each row is loaded through both and the two scenes are compared field by
// field, every number by its bits; rows the quick reading must leave to the full one check that
// it does, and that the load then gives the full reading's scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/scene.h"
#include "host/scene_file.h"
#include "scene_text.h"
#include "test_folder.h"

namespace {

namespace fs = std::filesystem;

using tarnwick_test::firstDifference;
using tarnwick_test::sceneText;

// The outcome of one load: whether it succeeded, the error line it wrote, and the string
// sceneText() gave for the scene it built, which is kept so loads made one after another can be
// compared.
struct Loaded {
    bool ok = false;
    std::string error;
    std::string scene;
};

// Loads the text with one chosen reading and records the result. The scene is reset afterwards, so
// the next load starts from an empty scene and cannot be helped or hurt by what this one built.
// The file name "scene.json" is the prefix the tests below expect on every error line.
Loaded load(host::SceneTextReading reading, const std::string& text, const std::string& folder)
{
    Loaded result;
    // The error string is filled only through the pointer. Whatever it holds when the load
    // succeeds is kept as it is and compared between readings.
    result.ok = host::loadSceneTextWith(reading, text, "scene.json", folder, &result.error);
    // The snapshot must be taken before the reset below, or every Loaded would hold the empty
    // scene's text.
    result.scene = sceneText();
    host::resetScene();
    return result;
}

// ---- The rows ----

std::string readFile(const fs::path& path)
{
    // Opening in binary keeps line endings byte for byte, so a file read here and a string literal
    // in the rows reach the loader the same way.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The examples folder, also passed as each example's folder so that their relative texture names
// resolve the way a load from disk would resolve them.
const std::string kExamples = std::string(TARNWICK_SOURCE_DIR) + "/examples";

// A grid shaped as the benchmark writes it: compact text, UVs, two shading groups by face lists.
std::string benchGrid(int side)
{
    std::ostringstream out;
    // Seventeen significant digits let every double written here be read back to the same bits.
    // Both readings are therefore held to exact parsing of long numbers such as 4.1666666666666667
    // (100.0 / 24).
    out.precision(17);
    // The fixed head of the scene: two materials with their shading groups, a parent transform,
    // and a transform moved to x 110 with a z of -0.0.
    out << R"({"format":"tarnwick-scene","version":1,"unit":"cm","nodes":[)"
        << R"({"name":"mat0","type":"lambert","attributes":{"color":[0.37,0.61,0.83]}},{"name":"mat0SG","type":"shadingEngine"},)"
        << R"({"name":"mat1","type":"lambert","attributes":{"color":[0.0,0.5,1]}},{"name":"mat1SG","type":"shadingEngine"},)"
        << R"({"name":"field","type":"transform"},{"name":"tile0","type":"transform","parent":"field","attributes":{"translate":[110.0,0,-0.0]}},)"
        << R"({"name":"tile0Shape","type":"mesh","parent":"tile0","geometry":{"points":[)";
    // The points form a (side+1) by (side+1) grid over 0..100 in x and z, with a wavy height
    // rounded to four decimals. For side 24 that is 625 points.
    for (int j = 0; j <= side; ++j)
        for (int i = 0; i <= side; ++i)
            out << (i || j ? "," : "") << "[" << i * 100.0 / side << ","
                << std::round(5.0 * std::sin(i * 0.37) * std::cos(j * 0.11) * 1e4) / 1e4 << "," << j * 100.0 / side << "]";
    out << R"(],"faceCounts":[)";
    // One four-cornered face for each grid cell: 576 faces for side 24.
    for (int f = 0; f < side * side; ++f) out << (f ? "," : "") << 4;
    // The corner list is built once and written twice, as faceConnects and as uvIds, because there
    // is one UV per point in the same order.
    std::ostringstream connects;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            // Index of the cell's lower-left point in the row-major point list.
            const int a = j * (side + 1) + i;
            // The corners run lower-left, the same corner one row up, its right neighbour, then
            // the right neighbour below. For side 24 and the first cell that gives 0, 25, 26, 1.
            connects << (i || j ? "," : "") << a << "," << a + side + 1 << "," << a + side + 2 << "," << a + 1;
        }
    out << R"(],"faceConnects":[)" << connects.str() << R"(],"uvs":[)";
    // UVs are i/side and j/side rounded to five decimals, so 1/24 is written as 0.04167.
    for (int j = 0; j <= side; ++j)
        for (int i = 0; i <= side; ++i)
            out << (i || j ? "," : "") << "[" << std::round(1e5 * i / side) / 1e5 << "," << std::round(1e5 * j / side) / 1e5
                << "]";
    out << R"(],"uvIds":[)" << connects.str() << R"(]}}],"connections":[["mat0.outColor","mat0SG.surfaceShader"],)"
        << R"(["mat1.outColor","mat1SG.surfaceShader"]],"shadingAssignments":[{"mesh":"tile0Shape","shadingGroup":"mat0SG","faces":[)";
    // The faces are split by index between the two shading groups. With side 24, faces 0..287 go
    // to mat0SG and faces 288..575 go to mat1SG.
    const int faces = side * side;
    for (int f = 0; f < faces / 2; ++f) out << (f ? "," : "") << f;
    out << R"(]},{"mesh":"tile0Shape","shadingGroup":"mat1SG","faces":[)";
    // The comma test starts at faces / 2, so the second list, like the first, has no comma before
    // its first entry.
    for (int f = faces / 2; f < faces; ++f) out << (f > faces / 2 ? "," : "") << f;
    out << "]}]}";
    return out.str();
}

// Two rigs with clashing joint names, metres, a posed and mirrored skeleton, skin weights, a
// blend shape with in-betweens and animation with every tangent.
const std::string kRigs = R"({
  "format": "tarnwick-scene", "version": 1, "unit": "m", "currentTime": 0.25,
  "nodes": [
    {"name": "rigA", "type": "transform"},
    {"name": "hips", "type": "joint", "parent": "rigA", "attributes": {"translate": [0, 95.5, 0], "jointOrient": [0, 0, 0.1]}},
    {"name": "leg", "type": "joint", "parent": "rigA|hips", "attributes": {"translate": [-9.25, -4, 0], "rotate": [0, 0, 3.14159]}},
    {"name": "rigB", "type": "transform", "attributes": {"scale": [-1, 1, 1], "translate": [200, 0, 0]}},
    {"name": "hips", "type": "joint", "parent": "rigB", "attributes": {"translate": [0, 80, 0]}},
    {"name": "leg", "type": "joint", "parent": "rigB|hips", "attributes": {"translate": [9.25, -4, 0]}},
    {"name": "body", "type": "transform", "parent": "rigA"},
    {"name": "bodyShape", "type": "mesh", "parent": "body", "geometry": {
      "points": [[0, 0, 0], [1.5, 0, 0], [1.5, 1.25, 0], [0, 1.25, -0.0], [0.75, 2, 0.1]],
      "faceCounts": [4, 3], "faceConnects": [0, 1, 2, 3, 3, 2, 4],
      "normals": [[0, 0, 1], [0, 0.70710678118654757, 0.70710678118654757]], "normalIds": [0, 0, 0, 0, 1, 1, 1],
      "uvs": [[0, 0], [1, 0], [1, 1], [0, 1]], "uvIds": [0, 1, 2, 3, 3, 2, -1]}},
    {"name": "half", "type": "transform"},
    {"name": "halfShape", "type": "mesh", "parent": "half", "geometry": {
      "points": [[0, 0, 0.5], [1.5, 0, 0.5], [1.5, 1.25, 0.5], [0, 1.25, 0.5], [0.75, 2, 0.6]],
      "faceCounts": [4, 3], "faceConnects": [0, 1, 2, 3, 3, 2, 4]}, "attributes": {"intermediateObject": 1}},
    {"name": "full", "type": "transform"},
    {"name": "fullShape", "type": "mesh", "parent": "full", "geometry": {
      "points": [[0, 0, 1], [1.5, 0, 1], [1.5, 1.25, 1], [0, 1.25, 1], [0.75, 2, 1.2]],
      "faceCounts": [4, 3], "faceConnects": [0, 1, 2, 3, 3, 2, 4]}, "attributes": {"intermediateObject": true}},
    {"name": "skinMat", "type": "lambert", "attributes": {"color": [0.8, 0.5, 0.4], "transparency": [0.1, 0.1, 0.1]}},
    {"name": "skinSG", "type": "shadingEngine"}
  ],
  "connections": [["skinMat.outColor", "skinSG.surfaceShader"]],
  "shadingAssignments": [{"mesh": "bodyShape", "shadingGroup": "skinSG"}],
  "skinClusters": [{"name": "bodySkin", "mesh": "bodyShape", "influences": ["rigA|hips", "rigA|hips|leg", "rigB|hips"],
                    "weights": [[1, 0, 0], [0.5, 0.5, 0], [0.25, 0.5, 0.25], [0, 0, 1], [0.3333333333333333, 0.3333333333333333, 0.33333333333333337]],
                    "attributes": {"envelope": 0.75}}],
  "blendShapes": [{"name": "bodyShapes", "mesh": "bodyShape",
                   "targets": [{"shapes": ["halfShape", "fullShape"], "weights": [0.5, 1], "weight": 0.625},
                               {"shapes": ["fullShape"], "weight": 0}]}],
  "animCurves": [{"name": "hipsUp", "drives": "rigA|hips.translateY", "keys": [[0, 95.5], [0.5, 99, "flat"], [1, 95.5, "step"], [1.5, 94, "linear"]]},
                 {"name": "morph", "drives": "bodyShapes.weight[0]", "keys": [[0, 0], [1, 1]]}],
  "selection": ["rigA", "rigB|hips"]
})";

// Numbers whose double is easy to get wrong: signed zeros (an integer -0 is 0), integers past 2^53
// and past 2^63, many digits, halfway cases, the largest double and subnormals.
const std::string kNumbers = R"({"format": "tarnwick-scene", "nodes": [
  {"name": "n", "type": "transform", "attributes": {"translateX": -0, "translateY": -0.0, "translateZ": 0e5,
    "rotateX": 9007199254740993, "rotateY": 12345678901234567890, "rotateZ": -9223372036854775808,
    "scaleX": 0.30000000000000004, "scaleY": 1.7976931348623157e308, "scaleZ": 2.2250738585072011e-308}},
  {"name": "m", "type": "transform", "attributes": {"translate": [4.9e-324, 123456789.123456789, 9007199254740993.5],
    "rotate": [1e-7, 1E+22, 7.0000000000000001], "scale": [0.1, 12.3456, -98765.4321]}},
  {"name": "mShape", "type": "mesh", "parent": "m", "geometry": {
    "points": [[-0, -0.0, 1e23], [0.1, 0.2, 0.3], [2.5e-5, 1234567.8901234, -0.000001]],
    "faceCounts": [3], "faceConnects": [0, 1, -0],
    "normals": [[0.1, 3.4028234663852886e38, -1e-45]], "normalIds": [0, 0, 0],
    "uvs": [[0.5, 1e-40], [16777217, 0.1]], "uvIds": [0, 1, -1]}}
]})";

// One parameter of the comparison test. The name becomes the test's name through the naming lambda
// below, so it may hold only letters, digits and underscores.
struct Row {
    const char* name;
    std::string text;
    std::string folder;  // for relative texture names
    bool quick;          // whether the quick reading takes the text
};

// The two example files are read from disk when the rows are built, so each row holds the text
// exactly as shipped.
std::vector<Row> rows()
{
    const std::string avatar = readFile(kExamples + "/avatar.json");
    const std::string prop = readFile(kExamples + "/prop.json");
    return {
        {"avatar_example", avatar, kExamples, true},
        {"prop_example", prop, kExamples, true},
        {"bench_grid", benchGrid(24), "", true},
        {"rigs_deformers_curves_metres", kRigs, "", true},
        {"numbers", kNumbers, "", true},
        {"crlf_tabs_and_utf8_text",
         "{\r\n\t\"format\":\t\"tarnwick-scene\" ,\r\n \"nodes\" : [ {\"type\":\"transform\",\"name\":\"arm\"} ,"
         "{ \"name\" : \"note\", \"type\" : \"network\" ,\"addAttributes\":[{\"name\":\"label\",\"type\":\"string\"}],"
         "\"attributes\":{\"label\":\"r\xC3\xB6hre \xE5\xB7\xA6\xE8\x85\x95\"}\t} ] }\r\n",
         "", true},
        {"node_keys_in_any_order",
         R"({"unit": "in", "nodes": [{"attributes": {"rotateY": 0.5, "translate": [1, 2, 3]}, "type": "transform", "name": "a"},
                      {"geometry": {"faceConnects": [0, 1, 2], "faceCounts": [3], "points": [[0,0,0],[1,0,0],[0,1,0]]},
                       "parent": "a", "type": "mesh", "name": "aShape"}],
             "format": "tarnwick-scene"})",
         "", true},
        {"textures_relative_to_the_folder",
         R"({"format": "tarnwick-scene", "nodes": [
              {"name": "f1", "type": "file", "attributes": {"fileTextureName": "textures/../skin.png"}},
              {"name": "f2", "type": "file", "attributes": {"fileTextureName": "/abs/skin.png"}},
              {"name": "f3", "type": "file", "attributes": {"fileTextureName": "sub/dir/./skin.png"}}]})",
         "/scenes/char", true},
        {"added_and_array_attributes",
         R"({"format": "tarnwick-scene", "nodes": [
              {"name": "net", "type": "network", "addAttributes": [{"name": "tag", "type": "string"},
                 {"name": "pair", "type": "compound"}, {"name": "lo", "type": "double", "parent": "pair"},
                 {"name": "hi", "type": "double", "parent": "pair"}, {"name": "list", "type": "int", "array": true}],
               "attributes": {"tag": "vrm", "pair": [0.25, 4], "list": [3, 1, 2], "list[7]": 9}}]})",
         "", true},
        {"curves_in_every_form",
         R"({"format": "tarnwick-scene", "nodes": [{"name": "a", "type": "transform"}],
             "animCurves": [{"keys": [ [ -1.5e1 , 2 ,"flat" ] ,[0,-0.0],
                                       [1e-3, 1.7976931348623157e308, "step"], [2, 3, "linear"]],
                             "drives": "a.translateX", "name": "x", "attributes": {}},
                            {"name": "y", "drives": "a.visibility", "keys": []},
                            {"name": "z", "drives": "a.rotateZ", "keys": [[0.25, 9007199254740993]]}]})",
         "", true},
        // The quick reading leaves these to the full one; the load gives the full one's scene.
        {"object_forms_of_compounds_and_arrays",
         R"({"format": "tarnwick-scene", "nodes": [
              {"name": "red", "type": "lambert", "attributes": {"transparency": {"transparencyR": 0.25}}},
              {"name": "net", "type": "network", "addAttributes": [{"name": "list", "type": "int", "array": true}],
               "attributes": {"list": {"0": 5, "3": 1}}}]})",
         "", true},
        {"duplicate_keys_keep_the_last",
         R"({"format": "tarnwick-scene", "nodes": [{"name": "a", "type": "transform", "name": "b",
              "attributes": {"translateX": 1, "translateX": 2}}], "unit": "mm", "unit": "ft"})",
         "", false},
        {"sections_out_of_order",
         R"({"format": "tarnwick-scene", "selection": ["a"], "connections": [["a.translateX", "b.translateY"]],
             "nodes": [{"name": "a", "type": "transform"}, {"name": "b", "type": "transform"}]})",
         "", false},
        {"unit_after_the_nodes",
         R"({"format": "tarnwick-scene", "nodes": [{"name": "a", "type": "transform"}], "unit": "m", "currentTime": 2})",
         "", false},
        {"a_curve_given_its_keys_twice",
         R"({"format": "tarnwick-scene", "nodes": [{"name": "a", "type": "transform"}],
             "animCurves": [{"name": "x", "drives": "a.translateX", "keys": [[0, 1]], "keys": [[0, 2], [1, 3]]}]})",
         "", false},
        {"escaped_strings", R"({"format": "tarnwick-scene", "nodes": [{"name": "caf\u00e9", "type": "transform"}]})", "",
         false},
        {"numbers_the_parser_rounds_to_zero",
         R"({"format": "tarnwick-scene", "nodes": [{"name": "a", "type": "transform", "attributes": {"translateX": 1e-400}}]})",
         "", false},
        {"whole_numbers_written_with_a_fraction",
         R"({"format": "tarnwick-scene", "nodes": [{"name": "a", "type": "transform"}, {"name": "aShape", "type": "mesh",
              "parent": "a", "geometry": {"points": [[0,0,0],[1,0,0],[0,1,0]], "faceCounts": [3.0], "faceConnects": [0, 1e0, 2]}}]})",
         "", true},
        {"a_mesh_given_as_a_value",
         R"({"format": "tarnwick-scene", "nodes": [{"name": "a", "type": "transform"}, {"name": "aShape", "type": "mesh",
              "parent": "a", "geometry": {"points": [[0,0,0],[1,0,0],[0,1,0]], "faceCounts": [3], "faceConnects": [0,1,2]},
              "attributes": {"inMesh": {"points": [[0,0,0],[2,0,0],[0,2,0]], "faceCounts": [3], "faceConnects": [0,1,2]}}}]})",
         "", false},
    };
}

// googletest looks this up for the Row type, so failure messages show the row's name instead of
// the whole text and folder.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class SceneFileReadings : public ::testing::TestWithParam<Row> {
protected:
    // Each load() resets after itself; this reset also clears whatever the test body may have left
    // when a check stopped it early.
    void TearDown() override { host::resetScene(); }
};

TEST_P(SceneFileReadings, BuildTheSameScene)
{
    // The three loads run in order and each starts from an empty scene, because load() resets
    // after it snapshots.
    const Row& row = GetParam();
    const Loaded full = load(host::SceneTextReading::FullOnly, row.text, row.folder);
    const Loaded quick = load(host::SceneTextReading::QuickOnly, row.text, row.folder);
    const Loaded both = load(host::SceneTextReading::QuickThenFull, row.text, row.folder);
    // For rows flagged quick, both readings must succeed and agree.
    if (row.quick) {
        ASSERT_TRUE(full.ok) << full.error;
        ASSERT_TRUE(quick.ok) << quick.error;
        // An empty answer from firstDifference is taken as no difference between the two texts.
        EXPECT_EQ(firstDifference(quick.scene, full.scene), "");
        // Two empty or nearly empty scenes would compare equal, so the quick scene must also be
        // larger than a hundred characters.
        EXPECT_GT(quick.scene.size(), 100u) << "the scene is not empty";
    } else {
        // For the other rows, the quick reading must refuse the text and write exactly the one
        // fixed line, prefixed with the file name.
        EXPECT_FALSE(quick.ok) << "the quick reading should leave this text to the full one";
        EXPECT_EQ(quick.error, "scene.json: not taken by the quick reading");
    }
    // Whichever reading took it, a load gives the full reading's scene and its answer.
    EXPECT_EQ(both.ok, full.ok);
    // The error lines must match character for character, so a fall-back from the quick reading
    // cannot add to or change the full reading's message.
    EXPECT_EQ(both.error, full.error);
    EXPECT_EQ(firstDifference(both.scene, full.scene), "");
}

// Each instance is named after its row, so a failure reads as, for example,
// Rows/SceneFileReadings.BuildTheSameScene/numbers.
INSTANTIATE_TEST_SUITE_P(Rows, SceneFileReadings, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Text that is not good JSON, or not a good scene, is never taken by the quick reading: the full
// one words the fault. Every row is a good scene with one fault put in.
TEST(SceneFileQuickReading, TakesNoTextWithAFault)
{
    // The base scene the faults are put into: one transform with a translate and one triangle mesh
    // under it.
    const std::string good = R"({"format": "tarnwick-scene", "nodes": [{"name": "a", "type": "transform",
        "attributes": {"translate": [1, 2.5, 3]}}, {"name": "aShape", "type": "mesh", "parent": "a",
        "geometry": {"points": [[0,0,0],[1,0,0],[0,1,0]], "faceCounts": [3], "faceConnects": [0,1,2]}}]})";
    std::string error;
    // The quick reading must take the unchanged text. Otherwise every refusal checked below would
    // prove nothing about the faults.
    ASSERT_TRUE(host::loadSceneTextWith(host::SceneTextReading::QuickOnly, good, "scene.json", "", &error)) << error;
    // Each entry replaces the first occurrence of from with to. Some entries break the JSON (a
    // trailing comma, "02", a vertical tab, which JSON does not count as whitespace). Others are
    // good JSON but a bad scene (a misspelt type, an unknown parent, an index of 3 with only three
    // points, a face of 2 corners).
    const struct {
        const char* from;
        const char* to;
    } faults[] = {
        {"2.5", "2."},          {"2.5", "02"},           {"2.5", ".5"},          {"2.5", "+2"},
        {"2.5", "2.5e"},        {"2.5", "1e999"},        {"2.5", "nan"},         {"2.5", "2.5x"},
        {"2.5", "\"2.5\""},     {"2.5", "true"},         {"2.5", "null"},        {"[1, 2.5, 3]", "[1, 2.5]"},
        {"[1, 2.5, 3]", "[1, 2.5, 3,]"}, {"[[0,0,0],", "[[0,0,0,0],"},
        {"[0,1,2]", "[0,1,3]"},  {"[0,1,2]", "[0,1,2147483648]"}, {"[3]", "[2]"},       {"[3]", "[3.5]"},
        {"\"transform\",", "\"transfrom\","}, {"\"parent\": \"a\"", "\"parent\": \"b\""},
        {"\"format\"", "\"formats\""}, {"tarnwick-scene", "tarnwick-scena"}, {"}}]}", "}}]}x"},
        {"}}]}", "}}]"}, {"\"name\": \"a\"", "\"name\": \"a\x01\""}, {"\"name\": \"a\"", "\"name\": \"a\xC3\""},
        {"\"translate\"", "\"translateW\""}, {"\"geometry\"", "\"type\": \"mesh\", \"geometry\""}, {"faceCounts", "faceCount"},
        {"\"nodes\": [", "\"nodes\": [\v"},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(std::string(f.from) + " -> " + f.to);
        std::string text = good;
        // Every from string must occur in the good text. A row whose from is not found would
        // otherwise test the unchanged scene.
        const size_t at = text.find(f.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::strlen(f.from), f.to);
        std::string quickError;
        // The quick reading must refuse every faulty text, whatever the full reading later makes
        // of it.
        EXPECT_FALSE(host::loadSceneTextWith(host::SceneTextReading::QuickOnly, text, "scene.json", "", &quickError));
        // Whether the full reading takes it or not, a load answers as the full reading does.
        std::string fullError, bothError;
        // The scene is snapshotted right after the full load, because the default load below
        // replaces it.
        const bool full = host::loadSceneTextWith(host::SceneTextReading::FullOnly, text, "scene.json", "", &fullError);
        const std::string fullScene = sceneText();
        // loadSceneText is the default entry point with no reading chosen, and its answer, error
        // line and scene must all equal the full reading's.
        const bool both = host::loadSceneText(text, "scene.json", "", &bothError);
        EXPECT_EQ(both, full);
        EXPECT_EQ(bothError, fullError);
        EXPECT_EQ(sceneText(), fullScene);
    }
    // A plain TEST has no fixture to tear down, so the last load's scene is cleared here.
    host::resetScene();
}

// The quick reading reads a curve's keys straight into the curve; a curve with a fault in its
// keys or its entry is left to the full reading, whose message names the place of the fault.
TEST(SceneFileQuickReading, LeavesEveryFaultyCurveToTheFullReading)
{
    // One good curve comes first, so each row's curve is the second entry and its errors name
    // animCurves[1]. The head ends with ", " and the row adds "]}" to close the array and the
    // document.
    const std::string head = R"({"format": "tarnwick-scene", "nodes": [{"name": "a", "type": "transform"}],
        "animCurves": [{"name": "up", "drives": "a.translateY", "keys": [[0, 1], [1, 2, "step"], [2, 3]]}, )";
    // Each error is matched as the start of the line after "scene.json: ". Rows that give only a
    // place, such as ".drives" or ".attributes.colour", pin the place and leave the wording that
    // follows free.
    const struct {
        const char* curve;
        const char* error;  // the load's whole line
    } rows[] = {
        {R"({"name": "c", "drives": "a.translateX", "keys": [[0, 1], [1]]})",
         "animCurves[1] \"c\".keys[1]: a key is [time, value] or [time, value, tangent], found 1 entries"},
        {R"({"name": "c", "drives": "a.translateX", "keys": [[0, 1, "step", 4]]})",
         "animCurves[1] \"c\".keys[0]: a key is [time, value] or [time, value, tangent], found 4 entries"},
        {R"({"name": "c", "drives": "a.translateX", "keys": [[0, 1], ["1", 2]]})",
         "animCurves[1] \"c\".keys[1][0]: expected a number, found a string"},
        {R"({"name": "c", "drives": "a.translateX", "keys": [[0, null]]})",
         "animCurves[1] \"c\".keys[0][1]: expected a number, found null"},
        {R"({"name": "c", "drives": "a.translateX", "keys": [[0, 1, 2]]})",
         "animCurves[1] \"c\".keys[0][2]: expected a string, found a number"},
        {R"({"name": "c", "drives": "a.translateX", "keys": [[0, 1, "bouncy"]]})",
         "animCurves[1] \"c\".keys[0][2]: unknown tangent \"bouncy\" (linear, step or flat)"},
        {R"({"name": "c", "drives": "a.translateX", "keys": [[0, 1], [2, 2], [1.5, 3]]})",
         "animCurves[1] \"c\".keys[2]: keys must be in ascending time: 1.5 follows 2"},
        {R"({"name": "c", "drives": "a.translateX", "keys": [[0, 1], [0, 2]]})",
         "animCurves[1] \"c\".keys[1]: keys must be in ascending time: 0 follows 0"},
        {R"({"name": "c", "drives": "a.translateX", "keys": {"0": 1}})",
         "animCurves[1] \"c\".keys: expected an array, found an object"},
        {R"({"name": "c", "drives": "a.translateX", "keys": [[0, 1], 5]})",
         "animCurves[1] \"c\".keys[1]: expected an array, found a number"},
        {R"({"name": "c", "drives": "a.translateX", "key": [[0, 1]]})", "animCurves[1] \"c\": unknown key \"key\""},
        {R"({"name": "c", "drives": "a.translateX"})", "animCurves[1] \"c\": missing key \"keys\""},
        {R"({"name": "c", "keys": [[0, 1]]})", "animCurves[1] \"c\": missing key \"drives\""},
        {R"({"drives": "a.translateX", "keys": [[0, 1]]})", "animCurves[1]: missing key \"name\""},
        {R"({"name": "c", "drives": "a.height", "keys": [[0, 1]]})", "animCurves[1] \"c\".drives"},
        {R"({"name": "c", "drives": "a.translateX", "keys": [[0, 1]], "attributes": {"colour": 1}})",
         "animCurves[1] \"c\".attributes.colour"},
        {R"(["c", "a.translateX", [[0, 1]]])", "animCurves[1]: expected an object, found an array"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.curve);
        // For example, the first row gives animCurves [up, {"name": "c", ... "keys": [[0, 1],
        // [1]]}] and the full reading's error naming keys[1].
        const std::string text = head + row.curve + "]}";
        std::string quickError, fullError, error;
        EXPECT_FALSE(host::loadSceneTextWith(host::SceneTextReading::QuickOnly, text, "scene.json", "", &quickError));
        EXPECT_FALSE(host::loadSceneTextWith(host::SceneTextReading::FullOnly, text, "scene.json", "", &fullError));
        // The default load must refuse too, and its line must equal the full reading's, which
        // names the exact key and entry.
        EXPECT_FALSE(host::loadSceneText(text, "scene.json", "", &error));
        EXPECT_EQ(error, fullError);
        EXPECT_EQ(error.rfind(std::string("scene.json: ") + row.error, 0), 0u) << error;
        // The node "a" and the good curve "up" come before the fault, yet a refused file must
        // leave no node behind.
        EXPECT_TRUE(host::currentScene().nodes().empty()) << "a refused file leaves no scene";
    }
    host::resetScene();
}

// When the quick reading gives up late in a large file, the full one starts again from an empty
// scene and the progress told never goes back.
class SceneFileFallback : public tarnwick_test::TestFolder {};

TEST_F(SceneFileFallback, ProgressKeepsRisingAndTheSceneIsBuiltOnce)
{
    // The folder name carries the test file's name, so this test does not share a scratch folder
    // with others.
    makeFolder("tarnwick_scene_file_fallback_" + tarnwick_test::currentTestFileName());
    // A repeated key at the very end makes the quick reading give up after every node.
    std::string text = benchGrid(40);
    // The insert goes before the document's closing brace, so two unit keys end the top-level
    // object. The repeated key makes the quick reading give up only after it has read every node,
    // and the last value, mm, is the one the scene must get.
    text.insert(text.size() - 1, R"(,"unit":"m","unit":"mm")");
    const fs::path file = folder / "late.json";
    // The text is written in binary, so the loader reads the same bytes benchGrid produced.
    std::ofstream(file, std::ios::binary) << text;

    std::vector<double> told;
    std::string error;
    // The progress callback records every fraction it is told and returns true each time.
    ASSERT_TRUE(host::loadSceneFile(file.string(), &error, [&](double f) {
        told.push_back(f);
        return true;
    })) << error;
    // Each fraction must be no less than the one before. The full reading's fresh start after the
    // quick one gave up must not report less progress than was already reported.
    for (size_t i = 1; i < told.size(); ++i) EXPECT_LE(told[i - 1], told[i]) << i;
    // The last fraction reported must be exactly 1.0.
    EXPECT_EQ(told.back(), 1.0);
    // Millimeters shows that the later of the two duplicate unit keys won.
    EXPECT_EQ(host::currentScene().linearUnit, host::LinearUnit::Millimeters);
    // Seven is mat0, mat0SG, mat1, mat1SG, field, tile0 and tile0Shape. A larger count would mean
    // nodes from the abandoned quick reading were kept alongside the full reading's.
    EXPECT_EQ(host::currentScene().nodes().size(), 7u) << "each node made once";
    host::resetScene();
}

}  // namespace
