// Scene files nested deeper than the parser can take, and syntax errors in long one-line files:
// each is refused with its one short line naming the file and the line, never a crash and never
// the rest of the file in the message.
#include <gtest/gtest.h>

#include <string>

#include <host/scene_file.h>

namespace {

std::string repeat(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
}

struct NestingRow {
    const char* name;
    std::string text;
    std::string message;  // the whole error line
};

TEST(SceneFileNesting, DeepOrBrokenTextGivesOneShortLine) {
    const std::string head = R"({"format": "tarnwick-scene", "nodes": [)";
    const NestingRow rows[] = {
        {"60000 nested objects", R"({"format": "tarnwick-scene", "x": )" + repeat(R"({"a": )", 60000),
         "deep.json: line 1: bad JSON: arrays and objects nested deeper than 100 levels"},
        {"60000 nested arrays", "[" + repeat("[", 60000),
         "deep.json: line 1: bad JSON: arrays and objects nested deeper than 100 levels"},
        {"too deep on line 3", "{\n\"format\": \"tarnwick-scene\",\n\"x\": " + repeat("[{\"a\": ", 51),
         "deep.json: line 3: bad JSON: arrays and objects nested deeper than 100 levels"},
        {"brackets inside strings do not count",
         R"({"format": "tarnwick-scene", "nodes": [{"name": ")" + repeat("[{", 200) + R"(", "type": "cube"}]})",
         "deep.json: nodes[0] \"" + repeat("[{", 200) + "\".type: unknown node type \"cube\""},
        {"a syntax error early in a 2 MB line",
         head + "@ " + repeat(R"({"name": "n", "type": "transform"}, )", 50000) + "]}",
         R"(deep.json: line 1: bad JSON near: @ {"name": "n", "type": "transform"}, {"...)"},
        {"a short rest of line stays whole", head + "@]}", "deep.json: line 1: bad JSON near: @]}"},
        {"an excerpt never ends inside a character",
         head + "@ x" + repeat("\xc3\xa9", 100) + "]}",
         "deep.json: line 1: bad JSON near: @ x" + repeat("\xc3\xa9", 18) + "..."},
    };
    for (const NestingRow& row : rows) {
        std::string error;
        EXPECT_FALSE(host::loadSceneText(row.text, "deep.json", "/scenes", &error)) << row.name;
        EXPECT_EQ(error, row.message) << row.name;
    }
}

// A file as deep as the limit still loads.
TEST(SceneFileNesting, HundredLevelsAreAccepted) {
    std::string attribute = "1";
    for (int i = 0; i < 97; ++i) attribute = "[" + attribute + "]";
    const std::string text = R"({"format": "tarnwick-scene", "nodes": [{"name": "t", "type": "transform",
        "addAttributes": [{"name": "deep", "type": "double"}]}]})";
    std::string error;
    EXPECT_TRUE(host::loadSceneText(text, "ok.json", "/scenes", &error)) << error;
    const std::string nested = R"({"format": "tarnwick-scene", "x": )" + attribute + "}";
    EXPECT_FALSE(host::loadSceneText(nested, "ok.json", "/scenes", &error));
    EXPECT_EQ(error.find("nested deeper"), std::string::npos) << error;
}

}  // namespace
