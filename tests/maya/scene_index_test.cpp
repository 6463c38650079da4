// The scene index of the per-mesh mode: entries, nesting, the diagonal and the file on disk.
#include <cfloat>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "maya/scene_index.h"
#include "model/bound.h"
#include "model/node.h"

namespace {

// Builds a node carrying a name, a path and a box from min to max.
std::shared_ptr<ovo::Node> node(const std::string& name, const std::string& path, glm::vec3 min, glm::vec3 max)
{
    auto n = std::make_shared<ovo::Node>();
    n->setName(name);
    n->setPath(path);
    n->setBound(std::make_shared<ovo::Bound>(min, max));
    return n;
}

// Returns entry i of the top-level "scenes" array; at() throws when i is out of range.
const picojson::object& entryAt(const picojson::value& index, size_t i)
{
    return index.get("scenes").get<picojson::array>().at(i).get<picojson::object>();
}

TEST(SceneIndex, LeafEntryHoldsNamePathAndBox)
{
    const auto leaf = node("pCube1", "_pCube1_1/pCubeShape1.gltf", {-1, -2, -3}, {1, 2, 3});
    const picojson::value index = makeSceneIndex({leaf});
    EXPECT_EQ(index.get("scene").get<double>(), 0.0);
    const picojson::object& entry = entryAt(index, 0);
    // A leaf has exactly four keys (name, path, min and max) and no children or childradius.
    EXPECT_EQ(entry.size(), 4u);
    EXPECT_EQ(entry.at("name").get<std::string>(), "pCube1");
    EXPECT_EQ(entry.at("path").get<std::string>(), "_pCube1_1/pCubeShape1.gltf");
    EXPECT_EQ(entry.at("min").serialize(), "[-1,-2,-3]");
    EXPECT_EQ(entry.at("max").serialize(), "[1,2,3]");
}

TEST(SceneIndex, ParentNestsChildrenInOrderWithItsDiagonal)
{
    auto parent = node("group1", "|group1", {0, 0, 0}, {3, 4, 0});
    parent->addChild(node("a", "|group1|a", {0, 0, 0}, {1, 1, 1}));
    parent->addChild(node("b", "|group1|b", {0, 0, 0}, {2, 2, 2}));
    // The second child is passed as well, so b appears nested under group1 and again as a second
    // top-level entry.
    const picojson::value index = makeSceneIndex({parent, parent->getChildren()[1]});

    const picojson::object& entry = entryAt(index, 0);
    // The childradius is the diagonal of the parent's box from (0,0,0) to (3,4,0): sqrt(9 + 16 +
    // 0) = 5.
    EXPECT_DOUBLE_EQ(entry.at("childradius").get<double>(), 5.0);
    const picojson::array& children = entry.at("children").get<picojson::array>();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0].get("name").get<std::string>(), "a");
    EXPECT_EQ(children[1].get("name").get<std::string>(), "b");
    EXPECT_EQ(entryAt(index, 1).at("name").get<std::string>(), "b");  // listed again at the top

    const std::string text = index.serialize(true);
    // Checks the key order in the serialised text: childradius before children, and scene before
    // scenes.
    EXPECT_LT(text.find("\"childradius\""), text.find("\"children\""));
    EXPECT_LT(text.find("\"scene\""), text.find("\"scenes\""));
}

TEST(SceneIndex, DiagonalSpansAllThreeAxes)
{
    auto parent = node("p", "|p", {0, 0, 0}, {2, 3, 6});
    parent->addChild(node("c", "|p|c", {0, 0, 0}, {1, 1, 1}));
    // The diagonal of (0,0,0) to (2,3,6) is sqrt(4 + 9 + 36) = 7, so every axis counts.
    EXPECT_FLOAT_EQ(static_cast<float>(entryAt(makeSceneIndex({parent}), 0).at("childradius").get<double>()), 7.0f);
}

TEST(SceneIndex, EmptyListGivesEmptyScenes)
{
    const picojson::value index = makeSceneIndex({});
    EXPECT_TRUE(index.get("scenes").get<picojson::array>().empty());
}

TEST(SceneIndex, NodeWithoutBoxTakesItsSubtreesBoxAndStaysValidJson)
{
    // group1 has no box of its own, so its entry takes the box of its child a.
    auto group = std::make_shared<ovo::Node>();
    group->setName("group1");
    group->setPath("|group1");
    group->addChild(node("a", "|group1|a", {-1, 0, 0}, {1, 2, 0}));
    auto lonely = std::make_shared<ovo::Node>();
    lonely->setName("joint1");
    lonely->setPath("|joint1");
    // The joint's only child has no box either, so the joint's subtree has none.
    lonely->addChild(std::make_shared<ovo::Node>());

    const picojson::value index = makeSceneIndex({group, lonely});
    EXPECT_EQ(entryAt(index, 0).at("min").serialize(), "[-1,0,0]");
    EXPECT_EQ(entryAt(index, 0).at("max").serialize(), "[1,2,0]");

    // Nothing below the joint has a box: the empty box, whose diagonal is not finite, still
    // serialises to numbers that a JSON reader takes.
    const std::string text = index.serialize(true);
    picojson::value reread;
    // parse returns an empty error string on success.
    EXPECT_TRUE(picojson::parse(reread, text).empty());
    EXPECT_EQ(text.find("inf"), std::string::npos);
    EXPECT_EQ(text.find("nan"), std::string::npos);
}

TEST(SceneIndex, WritesPrettyPrintedFile)
{
    // The file name is fixed, and the file is removed after the check.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "tarnwick-scene-index-test.json";
    ASSERT_TRUE(writeSceneIndex(file.string(), makeSceneIndex({node("n", "|n", {0, 0, 0}, {1, 1, 1})})));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // A prefix test: the file starts with the scene key at a two-space indent, followed by the
    // scenes array.
    EXPECT_EQ(text.str().rfind("{\n  \"scene\": 0,\n  \"scenes\": [", 0), 0u) << text.str();
    std::filesystem::remove(file);
    // Writing into a folder that does not exist must report failure.
    EXPECT_FALSE(writeSceneIndex("/nonexistent/folder/index.json", makeSceneIndex({})));
}

}  // namespace
