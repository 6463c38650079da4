// The example scenes exported end to end: .vrm through the runner and the module it loads, .glb
// and .gltf through the exporter of each kind as a command, in both access modes and, for plain
// glTF, in the per-mesh mode. Every written file goes through the Khronos validator.
#include <algorithm>
#include <functional>
#include <sstream>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include <host/scene.h>
#include <host/scene_file.h>

#include "e2e_support.h"
#include "gltf_validator.h"
#include "test_folder.h"

namespace fs = std::filesystem;
using namespace tarnwick_test;

namespace {

// Only .json files directly inside the examples folder count, not those in its subfolders. A
// missing folder gives an empty list rather than an error. Sorting fixes the order of the
// instances, because directory_iterator visits entries in no set order.
std::vector<fs::path> exampleScenes()
{
    std::vector<fs::path> scenes;
    const fs::path folder = fs::path(TARNWICK_SOURCE_DIR) / "examples";
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".json") scenes.push_back(entry.path());
    std::sort(scenes.begin(), scenes.end());
    return scenes;
}

// The name of a top-level transform with a mesh somewhere below it, for a selection export.
std::string firstMeshGroup(const fs::path& scene)
{
    std::string error;
    // Loading replaces the host's current scene in this test process, not in the command that is
    // run. A scene that fails to load gives an empty name: the runner test asserts against that,
    // while the other tests pass the name straight to --select.
    if (!host::loadSceneFile(scene.string(), &error)) return std::string();
    // The lambda is held in a std::function so that it can call itself through the captured
    // reference. It searches depth first and stops at the first node whose type is "mesh".
    std::function<bool(const host::Node&)> hasMesh = [&](const host::Node& n) {
        if (n.type() == "mesh") return true;
        for (const host::NodePtr& c : n.children())
            if (hasMesh(*c)) return true;
        return false;
    };
    // Only direct children of the world are tried, in their child order, and the first transform
    // with a mesh anywhere below wins. A transform holding a group that holds a mesh qualifies,
    // but a mesh lying directly under the world does not.
    for (const host::NodePtr& top : host::currentScene().world()->children())
        if (top->type() == "transform" && hasMesh(*top)) return top->name();
    return std::string();
}

// The folder is walked recursively, and a missing folder returns an empty list before
// recursive_directory_iterator could throw. Files come in the iterator's order, unsorted; the
// caller only checks that some exist and then checks each one.
std::vector<fs::path> filesWithExtension(const fs::path& folder, const std::string& extension)
{
    std::vector<fs::path> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == extension) files.push_back(entry.path());
    return files;
}

// Each example scene gets a root folder under the system temporary folder. Inside it, out receives
// the exports, tmp becomes the command's TMPDIR, and cwd is its working folder. This lets a test
// check that nothing strays outside out.
class ExampleExport : public ::testing::TestWithParam<fs::path> {
protected:
    void SetUp() override
    {
        scene = GetParam();
        const std::string name = scene.stem().string();
        // The process id keeps concurrent runs apart, and the scene stem keeps the instances of
        // one run apart.
        root = fs::temp_directory_path() / ("tarnwick-e2e-" + std::to_string(::getpid()) + "-" + name + "-" +
                                            tarnwick_test::currentTestFileName());
        // A failed earlier run keeps its folder, so this clears any leftovers; the emptiness
        // checks on tmp and cwd then start from nothing.
        fs::remove_all(root);
        out = root / "out";
        temporary = root / "tmp";
        cwd = root / "cwd";
        fs::create_directories(out);
        fs::create_directories(temporary);
        fs::create_directories(cwd);
    }
    void TearDown() override
    {
        // A failed test keeps its folder, with whatever the commands wrote, so it can be looked at
        // afterwards.
        if (!HasFailure()) fs::remove_all(root);
    }

    // The words are taken by value so that the env prefix can be put in front. Besides changing
    // the folder with -C, env sets TMPDIR to this test's own folder, which is the folder that
    // expectNothingLeftInTemporary then inspects.
    CommandResult run(std::vector<std::string> words)
    {
        // Started in a folder of its own, so that a file written beside the command shows too.
        words.insert(words.begin(), {"env", "-C", cwd.string(), "TMPDIR=" + temporary.string()});
        return runCommand(words);
    }

    void expectValid(const fs::path& file)
    {
        // The validator's output is printed only when the check fails, next to the file's path.
        const ValidatorResult r = validateWithKhronos(file.string());
        EXPECT_TRUE(r.ok()) << file << "\n" << r.output;
    }

    // Whether the scene has file textures, so that its documents must carry images.
    bool sceneHasTextures() const
    {
        // This is a plain text search of the scene file for the attribute key, with no parsing, so
        // any occurrence of the key counts.
        std::ifstream in(scene);
        std::stringstream text;
        text << in.rdbuf();
        return text.str().find("\"fileTextureName\"") != std::string::npos;
    }

    // The container holds every image it names, as data in its BIN chunk.
    void expectImagesPacked(const fs::path& file)
    {
        picojson::value json;
        std::uint32_t binLength = 0;
        // An ASSERT inside a void helper returns only from this helper; the test itself goes on.
        ASSERT_TRUE(readContainer(file, json, binLength)) << file;
        // A document must carry images exactly when the scene has file textures, neither more nor
        // less.
        EXPECT_EQ(json.contains("images"), sceneHasTextures()) << file;
        if (!json.contains("images")) return;
        for (const picojson::value& image : json.get("images").get<picojson::array>()) {
            // An embedded image has no uri and instead names a bufferView together with a
            // mimeType.
            EXPECT_FALSE(image.contains("uri")) << file << ": " << image.serialize();
            EXPECT_TRUE(image.contains("bufferView")) << file << ": " << image.serialize();
            EXPECT_TRUE(image.contains("mimeType")) << file << ": " << image.serialize();
        }
    }

    // Beside the document lie the image files it names.
    void expectImagesBeside(const fs::path& document, const std::string& extension = "", bool requireImages = true)
    {
        std::ifstream in(document);
        std::stringstream text;
        text << in.rdbuf();
        picojson::value json;
        // picojson::parse returns an error text, and an empty text means the parse succeeded.
        ASSERT_TRUE(picojson::parse(json, text.str()).empty()) << document;
        // Per-mesh parts pass false here, because a part's own material may have no texture even
        // when the scene has textures.
        if (requireImages) {
            EXPECT_EQ(json.contains("images"), sceneHasTextures()) << document;
        }
        if (!json.contains("images")) return;
        for (const picojson::value& image : json.get("images").get<picojson::array>()) {
            // Each uri is resolved against the document's own folder, so the image files must lie
            // beside the document or below it.
            const std::string uri = image.get("uri").to_str();
            EXPECT_TRUE(fs::exists(document.parent_path() / uri)) << document << ": " << uri;
            // An empty extension skips this check. The "copied" row passes one, because it keeps
            // each image in its source format.
            if (!extension.empty()) {
                EXPECT_EQ(fs::path(uri).extension(), extension) << uri;
            }
        }
    }

    // Nothing is left in the temporary folder or written where the command ran.
    void expectNothingLeftInTemporary()
    {
        EXPECT_TRUE(fs::is_empty(temporary)) << temporary;
        EXPECT_TRUE(fs::is_empty(cwd)) << cwd;
    }

    // All five paths are set in SetUp. temporary and cwd are made empty there, so any entry found
    // in them later was left by a command.
    fs::path scene, root, out, temporary, cwd;
};

TEST_P(ExampleExport, VrmThroughTheRunnerInBothAccessModes)
{
    const fs::path vrm = out / (scene.stem().string() + ".vrm");
    // This exports the whole scene to <stem>.vrm in out.
    const CommandResult all = run({binaryPath("tarnwick"), scene.string(), vrm.string()});
    ASSERT_EQ(all.exitCode, 0) << all.output;
    // The runner must print the same banner that loading the module prints.
    EXPECT_NE(all.output.find("Tarnwick ver1.5.4"), std::string::npos) << all.output;
    expectValid(vrm);
    expectImagesPacked(vrm);
    expectNothingLeftInTemporary();

    const std::string group = firstMeshGroup(scene);
    ASSERT_FALSE(group.empty()) << scene;
    const fs::path selected = out / "selected.vrm";
    const CommandResult some = run({binaryPath("tarnwick"), "--select", group, scene.string(), selected.string()});
    ASSERT_EQ(some.exitCode, 0) << some.output;
    expectValid(selected);
    expectNothingLeftInTemporary();

    // After both exports, out must hold exactly these two files and nothing written beside them.
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(out)) written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    // The expected names are sorted as well, because the scene's stem may sort before or after
    // "selected".
    std::vector<std::string> expected{"selected.vrm", vrm.filename().string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);
}

TEST_P(ExampleExport, GlbThroughAnExporterOfKindOneInBothAccessModes)
{
    const fs::path glb = out / (scene.stem().string() + ".glb");
    // This exports the whole scene to <stem>.glb with the exporter's default options.
    const CommandResult all = run({binaryPath("tarnwick-export-kind"), "--kind", "glb", scene.string(), glb.string()});
    ASSERT_EQ(all.exitCode, 0) << all.output;
    expectValid(glb);
    expectImagesPacked(glb);

    const fs::path draco = out / "draco.glb";
    // The options are given explicitly this time. The result must still be a valid container with
    // every image packed into it.
    const CommandResult compressed =
        run({binaryPath("tarnwick-export-kind"), "--kind", "glb", "--options", "output_buffer=1;convert_texture_format=2;",
             scene.string(), draco.string()});
    ASSERT_EQ(compressed.exitCode, 0) << compressed.output;
    expectValid(draco);
    expectImagesPacked(draco);

    const fs::path selected = out / "selected.glb";
    const CommandResult some = run({binaryPath("tarnwick-export-kind"), "--kind", "glb", "--select",
                                    firstMeshGroup(scene), scene.string(), selected.string()});
    ASSERT_EQ(some.exitCode, 0) << some.output;
    expectValid(selected);
    // Checked once, at the end, this covers all three exports of the test.
    expectNothingLeftInTemporary();
}

TEST_P(ExampleExport, GltfThroughAnExporterOfKindZeroInEveryMode)
{
    const std::string stem = scene.stem().string();
    // Each row pairs a subfolder of out with an options string and the extension its images must
    // have, where "" means any extension.
    struct Row {
        const char* name;
        const char* options;
        const char* imageExtension;
    } rows[] = {
        {"copied", "convert_texture_format=0;output_buffer=0;", ""},
        {"jpeg", "convert_texture_format=1;output_buffer=1;", ".jpg"},
        {"png", "convert_texture_format=2;output_buffer=0;make_preload_texture=1;", ".png"},
    };
    for (const Row& row : rows) {
        // The chosen name is out/<row>/<stem>.gltf, but the document is written into a folder
        // named after the stem. For scene "robot" and row "jpeg", choosing out/jpeg/robot.gltf
        // yields out/jpeg/robot/robot.gltf and robot.bin.
        const fs::path file = out / row.name / (stem + ".gltf");
        // The chosen file's parent must already exist, because the exporter fails when the output
        // folder is missing.
        fs::create_directories(file.parent_path());
        const CommandResult r =
            run({binaryPath("tarnwick-export-kind"), "--kind", "gltf", "--options", row.options, scene.string(), file.string()});
        ASSERT_EQ(r.exitCode, 0) << row.name << "\n" << r.output;
        const fs::path document = out / row.name / stem / (stem + ".gltf");
        ASSERT_TRUE(fs::exists(document)) << document;
        // A separate .bin buffer file is expected in every row, whether output_buffer is 0 or 1.
        EXPECT_TRUE(fs::exists(out / row.name / stem / (stem + ".bin")));
        expectValid(document);
        expectImagesBeside(document, row.imageExtension);
        // Beside the chosen file name only the folder named after it.
        std::vector<fs::path> beside;
        // Only one entry is expected here, so the iterator's order does not matter.
        for (const auto& entry : fs::directory_iterator(out / row.name)) beside.push_back(entry.path());
        EXPECT_EQ(beside, std::vector<fs::path>{out / row.name / stem});
    }

    // The chosen file selected/part.gltf leads to the document selected/part/part.gltf.
    const fs::path selected = out / "selected" / "part.gltf";
    fs::create_directories(selected.parent_path());
    const CommandResult some = run({binaryPath("tarnwick-export-kind"), "--kind", "gltf", "--select",
                                    firstMeshGroup(scene), scene.string(), selected.string()});
    ASSERT_EQ(some.exitCode, 0) << some.output;
    expectValid(out / "selected" / "part" / "part.gltf");

    // The per-mesh mode writes the meshes whose node heads its chain; with world-space meshes
    // (transform_space 0) that is every mesh.
    const fs::path perMesh = out / "permesh" / (stem + ".gltf");
    fs::create_directories(perMesh.parent_path());
    const CommandResult split = run({binaryPath("tarnwick-export-kind"), "--kind", "gltf", "--options",
                                     "output_onefile=0;output_buffer=0;transform_space=0;", scene.string(),
                                     perMesh.string()});
    ASSERT_EQ(split.exitCode, 0) << split.output;
    const fs::path folder = out / "permesh" / stem;
    // In this mode the stem names a .json scene index in the folder, and no single <stem>.gltf is
    // written.
    EXPECT_TRUE(fs::exists(folder / (stem + ".json")));
    EXPECT_FALSE(fs::exists(folder / (stem + ".gltf")));
    // The per-mesh documents lie in subfolders of the stem's folder, so they are searched
    // recursively.
    const std::vector<fs::path> documents = filesWithExtension(folder, ".gltf");
    EXPECT_FALSE(documents.empty());
    for (const fs::path& document : documents) {
        expectValid(document);
        expectImagesBeside(document, "", false);  // a part may use an untextured material
    }
    expectNothingLeftInTemporary();
}

// Each example file becomes one instance of the three tests. The instance's name is the file's
// stem, with every character that is not a letter or digit made "_", because test names allow no
// others; for example, "two-arms" becomes "two_arms".
INSTANTIATE_TEST_SUITE_P(Examples, ExampleExport, ::testing::ValuesIn(exampleScenes()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                             std::string name = info.param.stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
// This lets a run with no example scenes pass without instances. The test that follows then
// reports the empty list.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ExampleExport);

TEST(ExampleScenes, ThereAreExamplesToExport) { EXPECT_FALSE(exampleScenes().empty()); }

TEST(RunnerFailures, DeclinedOverwriteAndUnwritableOutputEndWithFailure)
{
    // This test has no fixture, so it builds its own root from the process id and removes it at
    // the end.
    const fs::path root = fs::temp_directory_path() / ("tarnwick-e2e-fail-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "tmp");
    const std::vector<fs::path> scenes = exampleScenes();
    // Only the first of the sorted scenes is used.
    if (scenes.empty()) GTEST_SKIP() << "no example scenes";
    const std::string tmp = "TMPDIR=" + (root / "tmp").string();

    // The output folder's parent does not exist: the container cannot be written.
    const CommandResult vrm = runCommand({"env", tmp, binaryPath("tarnwick"), scenes[0].string(),
                                          (root / "missing" / "a.vrm").string()});
    // A failed write must end with exit code 1 and name the path it could not write.
    EXPECT_EQ(vrm.exitCode, 1) << vrm.output;
    EXPECT_NE(vrm.output.find((root / "missing" / "a.vrm").string()), std::string::npos) << vrm.output;
    // A failed write must leave no temporary files and must not create the missing parent folder.
    EXPECT_TRUE(fs::is_empty(root / "tmp"));
    EXPECT_FALSE(fs::exists(root / "missing"));

    // Plain glTF over an existing folder, the user declines: nothing is touched.
    fs::create_directories(root / "scene");
    std::ofstream(root / "scene" / "mine.txt") << "keep";
    // Plain glTF writes into a folder named after the chosen file, so root/scene.gltf targets
    // root/scene, which already exists. The overwrite question is therefore asked, and --answer
    // supplies "No".
    const CommandResult declined =
        runCommand({"env", tmp, binaryPath("tarnwick-export-kind"), "--kind", "gltf", "--interactive", "--answer", "No",
                    scenes[0].string(), (root / "scene.gltf").string()});
    EXPECT_EQ(declined.exitCode, 1) << declined.output;
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(root / "scene")) left.push_back(entry.path().string());
    // Only the user's own file may remain in the folder: nothing is added and nothing is removed.
    EXPECT_EQ(left, std::vector<std::string>{(root / "scene" / "mine.txt").string()});
    EXPECT_TRUE(fs::is_empty(root / "tmp"));
    fs::remove_all(root);
}

}  // namespace
