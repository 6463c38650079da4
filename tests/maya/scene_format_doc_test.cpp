// Scenes written from docs/scene-format.md alone: its example and the shader connections it
// describes load and export as it says.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "gltf_validator.h"

namespace fs = std::filesystem;
using namespace tarnwick_test;

namespace {

// Returns the body of the first fenced json block in docs/scene-format.md, or an empty string when
// there is no opening fence; an unreadable file reads as empty text and so also gives an empty
// string.
std::string documentExample()
{
    std::ifstream in(fs::path(TARNWICK_SOURCE_DIR) / "docs" / "scene-format.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string doc = text.str();
    // The offset 8 is the length of the opening fence with its newline: a fence at 100 puts the
    // body at 108, and a closing fence at 150 gives a body of 150 - 100 - 8 = 42 characters.
    const size_t start = doc.find("```json\n");
    if (start == std::string::npos) return std::string();
    // With no closing fence, end is npos, the length becomes huge, and substr takes the rest of
    // the document.
    const size_t end = doc.find("```", start + 8);
    return doc.substr(start + 8, end - start - 8);
}

// Each test gets its own scratch folder, named by process id and test name, so concurrent runs do
// not share files. Its tmp subfolder is passed to the exporter as TMPDIR.
class SceneFormatDocument : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("tarnwick-scene-doc-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything a former run with the same process id and test name left behind before
        // the folders are made.
        fs::remove_all(folder);
        fs::create_directories(folder / "tmp");
    }
    void TearDown() override { fs::remove_all(folder); }

    // Exports the scene text as .glb with plain buffers and returns the document.
    picojson::value exportScene(const std::string& text)
    {
        // The scene is written to disk first, because the exporter reads it from a path.
        std::ofstream(folder / "scene.json") << text;
        const fs::path glb = folder / "scene.glb";
        // TMPDIR points into the fixture folder, so whatever the exporter puts in its temporary
        // folder is removed with the fixture.
        const CommandResult r = runCommand({"env", "TMPDIR=" + (folder / "tmp").string(), binaryPath("tarnwick-export-kind"),
                                            "--kind", "glb", "--options", "output_buffer=0;",
                                            (folder / "scene.json").string(), glb.string()});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // Any line carrying ": warning: " fails the test, so a documented scene must export
        // without warnings.
        EXPECT_EQ(r.output.find(": warning: "), std::string::npos) << r.output;
        // These checks use EXPECT and not ASSERT, so a failed export still returns a value. The
        // callers' ASSERT on "materials" stops the test there.
        const ValidatorResult check = validateWithKhronos(glb.string());
        EXPECT_TRUE(check.ok()) << check.output;
        picojson::value json;
        std::uint32_t binLength = 0;
        // Fills json with the document read from the .glb container.
        EXPECT_TRUE(readContainer(glb, json, binLength)) << glb;
        return json;
    }

    fs::path folder;
};

TEST_F(SceneFormatDocument, TheExampleExportsItsBoxWithItsRedMaterial)
{
    const std::string example = documentExample();
    // Stops here if the document has no json example, rather than exporting an empty scene.
    ASSERT_FALSE(example.empty());
    const picojson::value json = exportScene(example);
    ASSERT_TRUE(json.contains("materials"));
    const picojson::array& materials = json.get("materials").get<picojson::array>();
    ASSERT_EQ(materials.size(), 1u);
    // The colour components are compared exactly, since 1.0 and 0.0 are held exactly as doubles.
    const picojson::array& color = materials[0].get("pbrMetallicRoughness").get("baseColorFactor").get<picojson::array>();
    EXPECT_EQ(color[0].get<double>(), 1.0);
    EXPECT_EQ(color[1].get<double>(), 0.0);
    EXPECT_EQ(materials[0].get("name").to_str(), "red");
}

// The shader table: a file on a Lambert's color is the base colour texture, a file through a
// bump node is the normal map, the transparency value gives alpha; a standard surface's
// baseColor texture and transmission likewise.
TEST_F(SceneFormatDocument, ShaderPlugsGiveTheTexturesAndAlphaItDescribes)
{
    const std::string wood = (fs::path(TARNWICK_SOURCE_DIR) / "examples" / "textures" / "wood.png").string();
    // Both file nodes read this image, so the test stops at once if it is missing.
    ASSERT_TRUE(fs::exists(wood)) << wood;
    // One 10 by 10 quad with a UV on each corner. Both meshes use it.
    const std::string geometry = R"("geometry": {"points": [[0,0,0],[10,0,0],[10,10,0],[0,10,0]], "faceCounts": [4],
        "faceConnects": [0,1,2,3], "uvs": [[0,0],[1,0],[1,1],[0,1]], "uvIds": [0,1,2,3]})";
    // A glass lambert with transparency 0.25 and a metal standard surface with transmission 0.5.
    // Each shading group is assigned to one mesh, and b sits 20 units along x.
    const std::string scene = R"({"format": "tarnwick-scene", "nodes": [
        {"name": "a", "type": "transform"}, {"name": "aShape", "type": "mesh", "parent": "a", )" + geometry + R"(},
        {"name": "b", "type": "transform", "attributes": {"translate": [20, 0, 0]}},
        {"name": "bShape", "type": "mesh", "parent": "b", )" + geometry + R"(},
        {"name": "glass", "type": "lambert", "attributes": {"transparency": [0.25, 0.25, 0.25]}},
        {"name": "glassSG", "type": "shadingEngine"},
        {"name": "metal", "type": "standardSurface", "attributes": {"transmission": 0.5}},
        {"name": "metalSG", "type": "shadingEngine"},
        {"name": "woodFile", "type": "file", "attributes": {"fileTextureName": ")" + wood + R"("}},
        {"name": "bumpFile", "type": "file", "attributes": {"fileTextureName": ")" + wood + R"("}},
        {"name": "bump", "type": "bump2d"}],
      "connections": [["glass.outColor", "glassSG.surfaceShader"], ["metal.outColor", "metalSG.surfaceShader"],
        ["woodFile.outColor", "glass.color"], ["bumpFile.outAlpha", "bump.bumpValue"], ["bump.outNormal", "glass.normalCamera"],
        ["woodFile.outColor", "metal.baseColor"]],
      "shadingAssignments": [{"mesh": "aShape", "shadingGroup": "glassSG"}, {"mesh": "bShape", "shadingGroup": "metalSG"}]})";
    const picojson::value json = exportScene(scene);
    ASSERT_TRUE(json.contains("materials"));
    std::map<std::string, picojson::value> byName;
    // Materials are looked up by name, so their order in the output does not matter.
    for (const picojson::value& m : json.get("materials").get<picojson::array>()) byName[m.get("name").to_str()] = m;
    ASSERT_TRUE(byName.count("glass") && byName.count("metal")) << json.serialize();

    const picojson::value& glass = byName["glass"];
    EXPECT_TRUE(glass.get("pbrMetallicRoughness").contains("baseColorTexture")) << glass.serialize();
    EXPECT_TRUE(glass.contains("normalTexture")) << glass.serialize();
    EXPECT_EQ(glass.get("alphaMode").to_str(), "BLEND");
    // The transparency of 0.25 is expected to come out as alpha 1 - 0.25 = 0.75 in the fourth base
    // colour component.
    EXPECT_DOUBLE_EQ(glass.get("pbrMetallicRoughness").get("baseColorFactor").get<picojson::array>()[3].get<double>(), 0.75);

    const picojson::value& metal = byName["metal"];
    EXPECT_TRUE(metal.get("pbrMetallicRoughness").contains("baseColorTexture")) << metal.serialize();
    EXPECT_EQ(metal.get("alphaMode").to_str(), "BLEND");
    // Transmission of 0.5 is expected to come out as alpha 0.5.
    EXPECT_DOUBLE_EQ(metal.get("pbrMetallicRoughness").get("baseColorFactor").get<picojson::array>()[3].get<double>(), 0.5);
}

// A file's one-number alpha cannot feed the three-number transparency: the loader says so.
TEST_F(SceneFormatDocument, AlphaIntoTransparencyIsRefusedAsTheDocumentSays)
{
    // A file's one-number outAlpha is wired into the lambert's three-number transparency.
    std::ofstream(folder / "scene.json") << R"({"format": "tarnwick-scene", "nodes": [
        {"name": "m", "type": "lambert"}, {"name": "f", "type": "file"}],
        "connections": [["f.outAlpha", "m.transparency"]]})";
    const CommandResult r = runCommand({binaryPath("tarnwick-export-kind"), "--kind", "glb", (folder / "scene.json").string(),
                                        (folder / "scene.glb").string()});
    // Exit code 2 is expected, with a message naming connections[0], the entry at fault, and no
    // .glb written.
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("connections[0]"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(folder / "scene.glb"));
}

// The reader commands of "Checking a written file", run as written from a folder laid out like the
// clone (tools/ and the outputs they name in out/): each reads its files and accepts them.
TEST_F(SceneFormatDocument, TheReaderCommandsItShowsRunAsWritten)
{
    // Gathers the commands of the document's indented code blocks that start with node tools/.
    std::ifstream in(fs::path(TARNWICK_SOURCE_DIR) / "docs" / "scene-format.md");
    std::vector<std::string> commands;
    for (std::string line; std::getline(in, line);) {
        // rfind with position 0 only matches at the start, so this is a prefix test.
        if (line.rfind("    node tools/", 0) != 0) continue;
        // Drops the four-space indent and any trailing "  #" comment. For "    node a  # c", "  #"
        // is found at 10, and substr(4, 6) gives "node a".
        std::string command = line.substr(4, line.find("  #") == std::string::npos ? std::string::npos : line.find("  #") - 4);
        // Trims trailing spaces left on lines that have no comment.
        command.erase(command.find_last_not_of(' ') + 1);
        commands.push_back(command);
    }
    // Fewer than three commands means the document's layout no longer matches this parser.
    ASSERT_GE(commands.size(), 3u) << "the document's reader commands were not found";

    // The symlink and the out folder make relative paths such as tools/... and out/... resolve as
    // they would from the clone's root.
    fs::create_directory_symlink(TARNWICK_TOOLS_DIR, folder / "tools");
    fs::create_directories(folder / "out");
    const std::string examples = (fs::path(TARNWICK_SOURCE_DIR) / "examples").string();
    const std::string temporary = "TMPDIR=" + (folder / "tmp").string();
    // Produces the three files the reader commands name: avatar.vrm, prop.glb and prop.gltf. The
    // first export to fail stops the test.
    for (const std::vector<std::string>& exportCommand :
         {std::vector<std::string>{"env", temporary, binaryPath("tarnwick"), examples + "/avatar.json", (folder / "out" / "avatar.vrm").string()},
          std::vector<std::string>{"env", temporary, binaryPath("tarnwick-export-kind"), "--kind", "glb", examples + "/prop.json",
                                   (folder / "out" / "prop.glb").string()},
          std::vector<std::string>{"env", temporary, binaryPath("tarnwick-export-kind"), "--kind", "gltf", examples + "/prop.json",
                                   (folder / "out" / "prop.gltf").string()}}) {
        const CommandResult r = runCommand(exportCommand);
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        // Runs through the shell from the scratch folder, with the folder quoted and stderr merged
        // into the output. Stdin comes from /dev/null, so a command that waits for input ends at
        // once.
        const auto [status, output] = tarnwick_test::runCommand("cd " + shellQuote(folder.string()) + " && " + command + " 2>&1 </dev/null");
        EXPECT_EQ(status, 0) << output;
        // Every reader must print something, as well as exit with status 0.
        EXPECT_FALSE(output.empty());
    }
}

}  // namespace
