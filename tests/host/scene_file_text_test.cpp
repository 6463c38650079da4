// Scene-file text the parser must refuse or read in one way only: nesting, bytes that are no UTF-8,
// repeated keys, text after the document, and integers of every size.
#include <gtest/gtest.h>

#include <string>

#include "host/scene.h"
#include "host/scene_file.h"

namespace {

std::string sceneWithNodes(const std::string& nodes)
{
    return R"({"format": "tarnwick-scene", "version": 1, "nodes": )" + nodes + "}";
}

struct RefusedText {
    const char* label;
    std::string text;
    const char* expected;  // the whole one-line message
};

class SceneFileText : public ::testing::TestWithParam<RefusedText> {
protected:
    void SetUp() override { host::resetScene(); }
    void TearDown() override { host::resetScene(); }
};

TEST_P(SceneFileText, IsRefusedWithOneLineAndLeavesAnEmptyScene)
{
    std::string error;
    EXPECT_FALSE(host::loadSceneText(GetParam().text, "s.json", "", &error));
    EXPECT_EQ(error, GetParam().expected);
    EXPECT_EQ(host::currentScene().findNode("a"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SceneFileText,
    ::testing::Values(
        // Far deeper than any scene file: refused before a parser recurses (a stack overflow before),
        // also where a syntax error comes first.
        RefusedText{"objects_nested_60000_deep", std::string(60000, '{') + std::string(60000, '}'),
                    "s.json: line 1: bad JSON: arrays and objects nested deeper than 100 levels"},
        RefusedText{"arrays_nested_60000_deep", sceneWithNodes(std::string(60000, '[') + std::string(60000, ']')),
                    "s.json: line 1: bad JSON: arrays and objects nested deeper than 100 levels"},
        RefusedText{"deep_nesting_after_a_syntax_error", "{,\"x\": " + std::string(60000, '{'),
                    "s.json: line 1: bad JSON: arrays and objects nested deeper than 100 levels"},
        RefusedText{"name_that_is_no_utf8", sceneWithNodes("[{\"name\": \"a\xff\", \"type\": \"transform\"}]"),
                    "s.json: bad JSON: the text is not UTF-8"},
        // A number that no double holds is told with its line and its text, as other bad numbers are.
        RefusedText{"number_no_double_holds", sceneWithNodes("[1e999]"), "s.json: line 1: bad JSON: a number is out of range: 1e999"},
        RefusedText{"negative_number_no_double_holds", sceneWithNodes(R"([{"name": "t", "type": "transform"},
                    {"name": "s", "type": "mesh", "parent": "t", "geometry": {
                     "points": [[0, 0, 0], [-3e400, 0, 0], [0, 1, 0]], "faceCounts": [3], "faceConnects": [0, 1, 2]}}])"),
                    "s.json: line 3: bad JSON: a number is out of range: -3e400"},
        RefusedText{"huge_number_after_one_in_a_string", sceneWithNodes("[{\"name\": \"a\", \"type\": \"transform\",\n"
                                                                        "\"addAttributes\": [{\"name\": \"n1e999\", \"type\": \"double\"}],\n"
                                                                        "\"attributes\": {\"n1e999\": 2.5e+999}}]"),
                    "s.json: line 3: bad JSON: a number is out of range: 2.5e+999"},
        // Integers of more than 64 bits are refused whole, wherever they stand.
        RefusedText{"whole_number_of_more_than_64_bits", sceneWithNodes(R"([{"name": "a", "type": "transform",
                    "attributes": {"translateX": 99999999999999999999}}])"),
                    "s.json: bad JSON: a number is out of range"},
        RefusedText{"whole_number_beyond_an_int", sceneWithNodes(R"([{"name": "a", "type": "transform",
                    "attributes": {"rotateOrder": 9999999999}}])"),
                    "s.json: nodes[0] \"a\".attributes.rotateOrder: the number 9999999999 is out of range"},
        RefusedText{"missing_comma", "{\"format\": \"tarnwick-scene\"\n \"version\": 1}",
                    "s.json: line 2: bad JSON near: \"version\": 1}"}),
    [](const ::testing::TestParamInfo<RefusedText>& info) { return std::string(info.param.label); });

TEST(SceneFileKeys, OfRepeatedKeysTheLastCounts)
{
    host::resetScene();
    std::string error;
    ASSERT_TRUE(host::loadSceneText(R"({"format": "tarnwick-scene", "unit": "km", "unit": "m",
        "nodes": [{"name": "a", "type": "transform", "type": "joint"}]})", "s.json", "", &error))
        << error;
    EXPECT_EQ(host::currentScene().linearUnit, host::LinearUnit::Meters);
    ASSERT_NE(host::currentScene().findNode("a"), nullptr);
    EXPECT_EQ(host::currentScene().findNode("a")->type(), "joint");
    host::resetScene();
}

}  // namespace
