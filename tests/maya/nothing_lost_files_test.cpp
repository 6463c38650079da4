// Exports through the commands a user runs, one small scene per way an export could name a file it
// did not write, report a success it did not have, or leave its working folder behind. Every
// document written is read back: the Khronos validator finds no error, and every uri in it, decoded
// as a reader decodes it, names a file that this very run wrote.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <picojson.h>

#include "e2e_support.h"
#include "export_fixture.h"
#include "gltf_validator.h"
#include "test_folder.h"
#include "uri_reading.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick_test;

// A scene file put together from a few kinds of nodes.
class SceneText {
public:
    // A unit cube (side 20 cm, with texture coordinates) under a transform of the given name.
    SceneText& cube(const std::string& name, const std::string& transformAttributes = "")
    {
        nodes_.push_back(R"({"name": ")" + name + R"(", "type": "transform", "attributes": {)" + transformAttributes +
                         "}}");
        nodes_.push_back(R"({"name": ")" + name + R"(Shape", "type": "mesh", "parent": ")" + name +
                         R"(", "geometry": {"points": [[-10,-10,-10],[10,-10,-10],[10,10,-10],[-10,10,-10],
              [-10,-10,10],[10,-10,10],[10,10,10],[-10,10,10]],
            "faceCounts": [4,4,4,4,4,4],
            "faceConnects": [4,5,6,7, 1,0,3,2, 5,1,2,6, 0,4,7,3, 7,6,2,3, 0,1,5,4],
            "uvs": [[0,0],[1,0],[1,1],[0,1]],
            "uvIds": [0,1,2,3, 0,1,2,3, 0,1,2,3, 0,1,2,3, 0,1,2,3, 0,1,2,3]}})");
        return *this;
    }
    SceneText& joint(const std::string& name)
    {
        nodes_.push_back(R"({"name": ")" + name + R"(", "type": "joint"})");
        return *this;
    }
    // A shader of the given type whose colour attribute comes from a file node, with its shading
    // group assigned to the shape.
    SceneText& textured(const std::string& shape, const std::string& shaderType, const std::string& shader,
                        const std::string& colorAttribute, const std::string& file, int tilingMode = 0,
                        const std::string& shaderAttributes = "")
    {
        nodes_.push_back(R"({"name": ")" + shader + R"(", "type": ")" + shaderType + R"(", "attributes": {)" +
                         shaderAttributes + "}}");
        nodes_.push_back(R"({"name": ")" + shader + R"(File", "type": "file", "attributes": {"fileTextureName": )" +
                         picojson::value(file).serialize() + R"(, "uvTilingMode": )" + std::to_string(tilingMode) +
                         "}}");
        nodes_.push_back(R"({"name": ")" + shader + R"(SG", "type": "shadingEngine"})");
        connections_.push_back(R"(["{s}File.outColor", "{s}.{c}"])");
        connections_.push_back(R"(["{s}.outColor", "{s}SG.surfaceShader"])");
        for (std::string* c : {&connections_[connections_.size() - 2], &connections_.back()}) {
            replaceAll(*c, "{s}", shader);
            replaceAll(*c, "{c}", colorAttribute);
        }
        assignments_.push_back(R"({"mesh": ")" + shape + R"(", "shadingGroup": ")" + shader + R"(SG"})");
        return *this;
    }
    SceneText& lambert(const std::string& shape, const std::string& shader, const std::string& file)
    {
        return textured(shape, "lambert", shader, "color", file);
    }

    std::string json() const
    {
        return R"({"format": "tarnwick-scene", "version": 1, "unit": "cm", "nodes": [)" + join(nodes_) +
               R"(], "connections": [)" + join(connections_) + R"(], "shadingAssignments": [)" + join(assignments_) +
               "]}";
    }

private:
    static void replaceAll(std::string& text, const std::string& from, const std::string& to)
    {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    static std::string join(const std::vector<std::string>& items)
    {
        std::string text;
        for (const std::string& item : items) text += (text.empty() ? "" : ",\n") + item;
        return text;
    }
    std::vector<std::string> nodes_, connections_, assignments_;
};

struct TextureFile {
    std::string name;  // beside the scene file
    int width, height;
    int channels = 3;  // 4: an alpha channel with transparent pixels
};

struct Row {
    const char* what;
    std::function<SceneText()> scene;
    std::vector<TextureFile> textures;
    std::string kind;                 // "vrm" through the runner, "gltf" or "glb" through the kind exporter
    std::string output;               // file name in the output folder
    std::vector<std::string> args;    // before the scene file
    int exitCode;
    std::string line;                 // a line the command must print this many times
    int lineCount;
    int meshes;                       // meshes of all written documents together; -1: nothing is written
    int previews = -1;                // images with a preview uri, -1: not counted
    std::string deleteBeforeSecondRun = "";  // a texture removed before the same export runs again
    std::string imageExtension = "";         // ".png" or ".jpg": what every image must be
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.what; }

using tarnwick_test::readerPath;

// Only characters a uri reference may hold unescaped in a path; anything else would be read
// as a fragment, a query, a scheme or not at all.
bool isWellFormedRelativeUri(const std::string& uri)
{
    for (size_t i = 0; i < uri.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(uri[i]);
        if (std::isalnum(c) || std::string("-._~!$&'()*+,;=@/").find(static_cast<char>(c)) != std::string::npos)
            continue;
        if (c == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2])))
            continue;
        return false;
    }
    return !uri.empty();
}

class NothingLostFiles : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() /
               ("tarnwick-nothing-lost-" + std::to_string(::getpid()) + "-" + currentTestFileName());
        fs::remove_all(root);
        sceneFolder = root / "scene";
        out = root / "out";
        temporary = root / "tmp";
        for (const fs::path& folder : {sceneFolder, out, temporary}) fs::create_directories(folder);
    }
    void TearDown() override
    {
        if (!std::getenv("TARNWICK_KEEP_TEST_FILES")) fs::remove_all(root);
    }

    CommandResult run(const Row& row)
    {
        std::vector<std::string> words{"env", "TMPDIR=" + temporary.string()};
        if (row.kind == "vrm") {
            words.push_back(binaryPath("tarnwick"));
        } else {
            words.insert(words.end(), {binaryPath("tarnwick-export-kind"), "--kind", row.kind});
        }
        words.insert(words.end(), row.args.begin(), row.args.end());
        words.push_back((sceneFolder / "scene.json").string());
        words.push_back((out / row.output).string());
        return runCommand(words);
    }

    // Files already in the output folder get an old time, so a file written by the next run
    // tells itself apart from one an earlier run left.
    void ageOutputFiles()
    {
        for (const auto& entry : fs::recursive_directory_iterator(out))
            if (entry.is_regular_file()) fs::last_write_time(entry.path(), ageMark - std::chrono::hours(1));
    }

    std::vector<fs::path> writtenDocuments() const
    {
        std::vector<fs::path> documents;
        for (const auto& entry : fs::recursive_directory_iterator(out)) {
            const std::string extension = entry.path().extension().string();
            if (extension == ".gltf" || extension == ".glb" || extension == ".vrm") documents.push_back(entry.path());
        }
        std::sort(documents.begin(), documents.end());
        return documents;
    }

    // Validator, then every uri: well formed, and naming a file of this run. Containers hold
    // their buffer and images. Returns the document's meshes and counts its previews.
    size_t checkDocument(const fs::path& document, int& previews)
    {
        const ValidatorResult validator = validateWithKhronos(document.string());
        EXPECT_TRUE(validator.ok()) << validator.output;

        picojson::value json;
        const bool container = document.extension() != ".gltf";
        if (container) {
            std::uint32_t binLength = 0;
            EXPECT_TRUE(readContainer(document, json, binLength)) << document;
        } else {
            json = readJson(document);
        }
        if (!json.is<picojson::object>()) return 0;

        std::vector<std::string> uris;
        for (const char* section : {"buffers", "images"}) {
            if (!json.contains(section)) continue;
            for (const picojson::value& item : json.get(section).get<picojson::array>()) {
                if (container) {
                    EXPECT_FALSE(item.contains("uri")) << document << ": " << item.serialize();
                } else if (item.contains("uri")) {
                    uris.push_back(item.get("uri").to_str());
                }
                if (item.contains("extensions") && item.get("extensions").contains("MVL_preloadUri")) {
                    uris.push_back(item.get("extensions").get("MVL_preloadUri").get("uri").to_str());
                    ++previews;
                }
            }
        }
        if (!imageExtension.empty() && json.contains("images")) {
            for (const picojson::value& image : json.get("images").get<picojson::array>()) {
                if (container) {
                    EXPECT_EQ(image.get("mimeType").to_str(), imageExtension == ".png" ? "image/png" : "image/jpeg");
                } else {
                    const std::string uri = image.get("uri").to_str();
                    EXPECT_EQ(fs::path(readerPath(uri)).extension().string(), imageExtension) << uri;
                    // A PNG kept for its alpha still has it.
                    ovo::platform::Image pixels;
                    if (imageExtension == ".png" &&
                        ovo::platform::loadImageFile((document.parent_path() / readerPath(uri)).string(), pixels)) {
                        EXPECT_EQ(pixels.channels, 4) << uri;
                    }
                }
            }
        }
        for (const std::string& uri : uris) {
            EXPECT_TRUE(isWellFormedRelativeUri(uri)) << document << ": " << uri;
            const fs::path file = document.parent_path() / readerPath(uri);
            if (!fs::is_regular_file(file)) {
                ADD_FAILURE() << document << " names " << uri << ", which is no file";
                continue;
            }
            EXPECT_TRUE(fs::weakly_canonical(file).string().rfind(fs::weakly_canonical(out).string(), 0) == 0) << file;
            EXPECT_GT(fs::last_write_time(file), ageMark) << document << " names " << uri
                                                          << ", a file this export did not write";
        }
        return json.contains("meshes") ? json.get("meshes").get<picojson::array>().size() : 0;
    }

    void checkRun(const Row& row, const CommandResult& result)
    {
        EXPECT_EQ(result.exitCode, row.exitCode) << result.output;
        if (!row.line.empty()) {
            int count = 0;
            for (size_t at = result.output.find(row.line); at != std::string::npos;
                 at = result.output.find(row.line, at + 1))
                ++count;
            EXPECT_EQ(count, row.lineCount) << result.output;
        }
        // Every way out removes the temporary working folder.
        EXPECT_TRUE(fs::is_empty(temporary)) << temporary;

        if (row.meshes < 0) {
            EXPECT_TRUE(fs::is_empty(out)) << "a failed export leaves nothing in " << out;
            return;
        }
        const std::vector<fs::path> documents = writtenDocuments();
        ASSERT_FALSE(documents.empty()) << result.output;
        size_t meshes = 0;
        int previews = 0;
        for (const fs::path& document : documents) {
            SCOPED_TRACE(document.string());
            meshes += checkDocument(document, previews);
        }
        EXPECT_EQ(meshes, static_cast<size_t>(row.meshes));
        if (row.previews >= 0) {
            EXPECT_EQ(previews, row.previews);
        }
        imageExtension.clear();
    }

    fs::path root, sceneFolder, out, temporary;
    std::string imageExtension;
    const fs::file_time_type ageMark = fs::file_time_type::clock::now() - std::chrono::hours(24);
};

TEST_P(NothingLostFiles, EveryUriNamesAFileOfThisExportAndEveryFailureSaysSo)
{
    const Row& row = GetParam();
    imageExtension = row.imageExtension;
    {
        std::ofstream(sceneFolder / "scene.json") << row.scene().json();
    }
    for (const TextureFile& texture : row.textures)
        writeTestPng(sceneFolder / texture.name, texture.width, texture.height, texture.channels);

    const CommandResult first = run(row);
    {
        SCOPED_TRACE("first export");
        checkRun(row, first);
    }
    if (row.deleteBeforeSecondRun.empty()) return;

    // Again into the same folder, after a texture's source has gone: its copy from the first
    // run is still in the folder, but this export did not write it.
    fs::remove(sceneFolder / row.deleteBeforeSecondRun);
    ageOutputFiles();
    const CommandResult second = run(row);
    SCOPED_TRACE("second export");
    checkRun(row, second);
}

const std::vector<TextureFile> kWoodAndPaint{{"wood.png", 32, 32}, {"paint.png", 16, 16}};

SceneText twoTexturedCubes()
{
    return SceneText().cube("a").lambert("aShape", "wood", "wood.png").cube("b").lambert("bShape", "paint", "paint.png");
}

SceneText oneFoundOneMissing()
{
    return SceneText().cube("a").lambert("aShape", "wood", "wood.png").cube("b").lambert("bShape", "gone", "nothere.png");
}

SceneText oddlyNamedTextures()
{
    return SceneText()
        .cube("a")
        .lambert("aShape", "wood", "my wood#1.png")
        .cube("b")
        .lambert("bShape", "grain", "grain \xC3\xA9t\xC3\xA9 100%.png");
}

SceneText bigAndSmall()
{
    return SceneText().cube("a").lambert("aShape", "big", "big.png").cube("b").lambert("bShape", "small", "small.png");
}

std::function<SceneText()> leafWithTransparency(const std::string& transparency)
{
    return [transparency] {
        return SceneText().cube("a").textured("aShape", "lambert", "leaf", "color", "leaf.png", 0,
                                             R"("transparency": )" + transparency);
    };
}

const std::vector<TextureFile> kOddNames{{"my wood#1.png", 32, 32}, {"grain \xC3\xA9t\xC3\xA9 100%.png", 16, 16}};

const char* const kNothing = "Error: Nothing to export: no visible mesh in the scene or the selection.";
const char* const kTiling = "Error: Not support texture tiling mode.";
const char* const kPerMesh = "output_onefile=0;";

const Row kRows[] = {
    // References to files that were not written.
    {"per_mesh_missing_texture", oneFoundOneMissing, {{"wood.png", 32, 32}}, "gltf", "scene.gltf",
     {"--options", kPerMesh}, 0, "", 0, 2},
    {"one_document_missing_texture", oneFoundOneMissing, {{"wood.png", 32, 32}}, "gltf", "scene.gltf", {}, 0, "", 0, 2},
    {"previews_only_for_large_textures", bigAndSmall,
     {{"big.png", 300, 200}, {"small.png", 64, 64}}, "gltf", "scene.gltf",
     {"--options", "make_preload_texture=1;"}, 0, "", 0, 2, 1},
    {"per_mesh_previews_only_for_large_textures", bigAndSmall,
     {{"big.png", 300, 200}, {"small.png", 64, 64}}, "gltf", "scene.gltf",
     {"--options", "output_onefile=0;make_preload_texture=1;"}, 0, "", 0, 2, 1},
    {"reexport_after_a_source_was_deleted", twoTexturedCubes, kWoodAndPaint, "gltf", "scene.gltf", {}, 0, "", 0, 2,
     -1, "paint.png"},
    {"per_mesh_reexport_after_a_source_was_deleted", twoTexturedCubes, kWoodAndPaint, "gltf", "scene.gltf",
     {"--options", kPerMesh}, 0, "", 0, 2, -1, "paint.png"},
    // Uris that readers would misread; the file names on disk keep their spaces, "#" and letters.
    {"odd_names_gltf", oddlyNamedTextures, kOddNames, "gltf", "my scene.gltf", {}, 0, "", 0, 2},
    {"odd_names_gltf_unconverted", oddlyNamedTextures, kOddNames, "gltf", "my scene.gltf",
     {"--options", "convert_texture_format=0;"}, 0, "", 0, 2},
    {"odd_names_per_mesh", oddlyNamedTextures, kOddNames, "gltf", "my scene.gltf", {"--options", kPerMesh}, 0, "", 0, 2},
    {"odd_names_glb", oddlyNamedTextures, kOddNames, "glb", "my scene.glb", {}, 0, "", 0, 2},
    {"odd_names_vrm", oddlyNamedTextures, kOddNames, "vrm", "my scene.vrm", {}, 0, "", 0, 2},
    // Nothing to export: one line, a failure, and no file or folder.
    {"no_nodes_gltf", [] { return SceneText(); }, {}, "gltf", "scene.gltf", {}, 1, kNothing, 1, -1},
    {"no_nodes_glb", [] { return SceneText(); }, {}, "glb", "scene.glb", {}, 1, kNothing, 1, -1},
    {"no_nodes_vrm", [] { return SceneText(); }, {}, "vrm", "scene.vrm", {}, 1, kNothing, 1, -1},
    {"joint_selected_vrm", [] { return SceneText().joint("hips").cube("a"); }, {}, "vrm", "scene.vrm",
     {"--select", "hips"}, 1, kNothing, 1, -1},
    {"joint_selected_gltf", [] { return SceneText().joint("hips").cube("a"); }, {}, "gltf", "scene.gltf",
     {"--select", "hips"}, 1, kNothing, 1, -1},
    {"all_hidden_glb", [] { return SceneText().cube("a", R"("visibility": false)").cube("b", R"("visibility": false)"); },
     {}, "glb", "scene.glb", {}, 1, kNothing, 1, -1},
    {"all_hidden_per_mesh", [] { return SceneText().cube("a", R"("visibility": false)"); }, {}, "gltf", "scene.gltf",
     {"--options", kPerMesh}, 1, kNothing, 1, -1},
    // The binary kinds' working folder goes on every way out.
    // A cancel ends the command with its own status.
    {"cancel_vrm", [] { return SceneText().cube("a").cube("b"); }, {}, "vrm", "scene.vrm", {"--cancel-after", "1"}, 130,
     "", 0, -1},
    {"failed_document_write_glb", [] { return SceneText().cube("a", R"("translate": [1e300, 0, 0])"); }, {}, "glb",
     "scene.glb", {}, 1, "", 0, -1},
    // The tiling message comes once per file texture.
    {"tiling_message_standard_surface",
     [] {
         return SceneText().cube("a").textured("aShape", "standardSurface", "surf", "baseColor", "wood.png", 1,
                                              R"("base": 1)");
     },
     {{"wood.png", 32, 32}}, "gltf", "scene.gltf", {}, 0, kTiling, 1, 1},
    {"tiling_message_lambert", [] { return SceneText().cube("a").textured("aShape", "lambert", "wood", "color", "wood.png", 2); },
     {{"wood.png", 32, 32}}, "gltf", "scene.gltf", {}, 0, kTiling, 1, 1},
    // The default conversion to JPEG keeps the alpha of a blended material's texture as PNG; an
    // opaque material's texture, and a texture without transparent pixels, still become JPEG.
    {"rgba_texture_of_blended_material_stays_png", leafWithTransparency("[0.5, 0.5, 0.5]"), {{"leaf.png", 32, 32, 4}},
     "gltf", "scene.gltf", {}, 0, "", 0, 1, -1, "", ".png"},
    {"rgba_texture_of_blended_material_stays_png_glb", leafWithTransparency("[0.5, 0.5, 0.5]"), {{"leaf.png", 32, 32, 4}},
     "glb", "scene.glb", {}, 0, "", 0, 1, -1, "", ".png"},
    {"rgba_texture_of_opaque_material_becomes_jpeg", leafWithTransparency("[0, 0, 0]"), {{"leaf.png", 32, 32, 4}},
     "gltf", "scene.gltf", {}, 0, "", 0, 1, -1, "", ".jpg"},
    {"rgb_texture_of_blended_material_becomes_jpeg", leafWithTransparency("[0.5, 0.5, 0.5]"), {{"leaf.png", 32, 32, 3}},
     "gltf", "scene.gltf", {}, 0, "", 0, 1, -1, "", ".jpg"},
};

INSTANTIATE_TEST_SUITE_P(Scenes, NothingLostFiles, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.what); });

}  // namespace
