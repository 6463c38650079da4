// Good textures and names, exported through the commands a user runs: names with a colon,
// copies of images whatever their names say, run-length coded BMP, previews that would take
// another texture's name, and the alpha of TGA and PSD textures. Each export is checked by the
// Khronos validator and read back: the embedded or written image files are decoded (or compared
// byte for byte with their source, for a copy) as a reader would.
#include <array>
#include <cctype>
#include <cmath>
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
#include "gltf_validator.h"
#include "image_bytes.h"
#include "platform/imaging.h"
#include "test_folder.h"
#include "texture_export_support.h"
#include "text_file.h"
#include "uri_reading.h"

namespace fs = std::filesystem;
using namespace tarnwick_test;

namespace {

void writeAll(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// A PNG of the given size whose pixels differ with `seed`, so two textures tell themselves apart.
std::string pngBytes(const fs::path& scratch, int width, int height, int channels, int seed)
{
    ovo::platform::Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    for (int i = 0; i < width * height * channels; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i * 7 + seed * 61));
    for (const auto& encoder : ovo::platform::getImageEncoders()) {
        if (encoder.mimeType == u"image/png") {
            EXPECT_TRUE(ovo::platform::saveImageFile(image, scratch.string(), encoder.clsid));
        }
    }
    const std::string bytes = readFile(scratch);
    fs::remove(scratch);
    return bytes;
}

ovo::platform::Image decode(const fs::path& scratch, const std::string& bytes)
{
    writeAll(scratch, bytes);
    ovo::platform::Image image;
    EXPECT_TRUE(ovo::platform::loadImageFile(scratch.string(), image));
    fs::remove(scratch);
    return image;
}

class GoodTextures : public TestFolder {
protected:
    void SetUp() override
    {
        makeFolder("tarnwick-good-textures-" + std::to_string(::getpid()) + "-" + currentTestFileName());
        scene = folder / "scene";
        out = folder / "out";
        temporary = folder / "tmp";
        for (const fs::path& f : {scene, out, temporary}) fs::create_directories(f);
    }

    // Runs the export of `kind` ("vrm" through the runner) with the options changed as given.
    CommandResult run(const std::string& kind, const std::vector<Texture>& textures, const std::string& output,
                      const std::string& options = "")
    {
        writeAll(scene / "scene.json", sceneWith(textures));
        std::vector<std::string> words{"env", "TMPDIR=" + temporary.string()};
        if (kind == "vrm") words.push_back(binaryPath("tarnwick"));
        else words.insert(words.end(), {binaryPath("tarnwick-export-kind"), "--kind", kind});
        if (!options.empty()) words.insert(words.end(), {"--options", options});
        words.push_back((scene / "scene.json").string());
        words.push_back((out / output).string());
        const CommandResult result = runCommand(words);
        EXPECT_TRUE(fs::is_empty(temporary)) << "the working folder is left in " << temporary;
        return result;
    }

    // The command succeeded without a warning about textures, and the validator finds no error;
    // with `coreImageTypes` false only the one a glTF texture of a type other than PNG and JPEG
    // always gets. The validator takes the file's name for a uri, so it reads a copy with a plain
    // name beside the document.
    void expectClean(const CommandResult& result, const fs::path& document, bool coreImageTypes = true)
    {
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(result.output.find("Texture file left out"), std::string::npos) << result.output;
        ASSERT_TRUE(fs::is_regular_file(document)) << result.output;
        const fs::path plain = document.parent_path() / ("validated" + document.extension().string());
        fs::copy_file(document, plain);
        const ValidatorResult validator = validateWithKhronos(plain.string());
        fs::remove(plain);
        if (coreImageTypes) {
            EXPECT_TRUE(validator.ok()) << validator.output;
            return;
        }
        EXPECT_EQ(validator.exitCode, 1) << validator.output;
        std::istringstream lines(validator.output);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("  error ", 0) == 0) {
                EXPECT_EQ(line.rfind("  error TEXTURE_INVALID_IMAGE_MIME_TYPE ", 0), 0u) << validator.output;
            }
        }
    }

    fs::path scene, out, temporary;
};

// A colon in a texture's name and in the output's name (the buffer is named after the output):
// every kind exports and its document holds the texture.
TEST_F(GoodTextures, AColonInATextureOrOutputNameExports)
{
    writeAll(scene / "12:30.png", pngBytes(folder / "made.png", 20, 10, 3, 1));
    for (const std::string kind : {"vrm", "glb", "gltf"}) {
        SCOPED_TRACE(kind);
        const std::string output = "avatar 12:30." + kind;
        const CommandResult result = run(kind, {{"12:30.png"}}, output);
        const fs::path document = kind == "gltf" ? out / "avatar 12:30" / output : out / output;
        expectClean(result, document);
        auto images = imagesByMaterial(document);
        ASSERT_EQ(images.size(), 1u);
        const WrittenImage& written = images["paint0"];
        EXPECT_EQ(written.name, "12:30");
        const ovo::platform::Image image = decode(folder / "back.img", written.bytes);
        EXPECT_EQ(image.width, 20);
        EXPECT_EQ(image.height, 10);
        if (kind != "gltf") {
            EXPECT_EQ(written.mimeType, "image/jpeg");
        }
    }
}

struct CopyRow {
    const char* file;
    std::function<std::string(const fs::path& scratch)> bytes;
    const char* contentType;
};

// With conversion off, every whole image is embedded as it is, labelled by its content.
TEST_F(GoodTextures, CopiesKeepEveryWholeImageLabelledByItsContent)
{
    const std::vector<PaletteColour> palette = {{0, 0, 0}, {200, 30, 30}, {30, 200, 30}, {30, 30, 200}};
    std::vector<std::vector<std::uint8_t>> indices(12, std::vector<std::uint8_t>(30));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 30; ++x) indices[y][x] = static_cast<std::uint8_t>(x < 15 ? y % 4 : (x + y) % 4);
    std::vector<std::uint8_t> gifIndices(8 * 4);
    for (size_t i = 0; i < gifIndices.size(); ++i) gifIndices[i] = static_cast<std::uint8_t>(i % 4);
    std::vector<std::uint8_t> rgb(5 * 4 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 11);
    const std::vector<CopyRow> rows = {
        {"leaf.gif", [&](const fs::path&) { return gifFile(8, 4, gifIndices, {palette[0], palette[1], palette[2], palette[3]}); },
         "image/gif"},
        {"skin.psd", [&](const fs::path&) { return psdFile(5, 4, 3, rgb); }, "image/vnd.adobe.photoshop"},
        {"maps/wood", [](const fs::path& scratch) { return pngBytes(scratch, 9, 9, 3, 2); }, "image/png"},
        {"cloth.jpg",
         [](const fs::path&) { return readFile(fs::path(TARNWICK_SOURCE_DIR) / "tests/texture/data/arithmetic-coded.jpg"); },
         "image/jpeg"},
        {"tiles.bmp", [&](const fs::path&) { return runLengthBmp(8, indices, palette); }, "image/bmp"},
        {"tiles4.bmp", [&](const fs::path&) { return runLengthBmp(4, indices, palette); }, "image/bmp"},
    };
    for (const CopyRow& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string bytes = row.bytes(folder / "made.png");
        ASSERT_FALSE(bytes.empty());
        writeAll(scene / row.file, bytes);
        const std::string output = "prop-" + fs::path(row.file).filename().string() + ".glb";
        const CommandResult result = run("glb", {{row.file}}, output, "convert_texture_format=0;");
        const std::string type = row.contentType;
        expectClean(result, out / output, type == "image/png" || type == "image/jpeg");
        auto images = imagesByMaterial(out / output);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_TRUE(images["paint0"].bytes == bytes) << "the embedded image is not the file byte for byte";
        EXPECT_EQ(images["paint0"].mimeType, row.contentType);
    }
}

// Run-length coded BMP textures convert by default (to JPEG) and to PNG, pixel for pixel.
TEST_F(GoodTextures, RunLengthBmpTexturesConvert)
{
    const std::vector<PaletteColour> palette = {{0, 0, 0}, {200, 30, 30}, {30, 200, 30}, {30, 30, 200}};
    std::vector<std::vector<std::uint8_t>> indices(16, std::vector<std::uint8_t>(24));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) indices[y][x] = static_cast<std::uint8_t>((x / 6 + y / 4) % 4);
    std::vector<std::uint8_t> expected;
    for (const auto& row : indices)
        for (const std::uint8_t index : row) expected.insert(expected.end(), palette[index].begin(), palette[index].end());
    writeAll(scene / "tiles.bmp", runLengthBmp(8, indices, palette));
    for (const std::string options : {"", "convert_texture_format=2;"}) {
        SCOPED_TRACE(options);
        const std::string output = options.empty() ? "tiles.vrm" : "tiles-png.vrm";
        const CommandResult result = run("vrm", {{"tiles.bmp"}}, output, options);
        expectClean(result, out / output);
        auto images = imagesByMaterial(out / output);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images["paint0"].mimeType, options.empty() ? "image/jpeg" : "image/png");
        const ovo::platform::Image image = decode(folder / "back.img", images["paint0"].bytes);
        ASSERT_EQ(image.pixels.size(), expected.size());
        if (!options.empty()) {
            EXPECT_TRUE(image.pixels == expected) << "the PNG differs from the coded pixels";
        } else {
            // Lossy: exactly what the JPEG encoder makes of the coded pixels.
            ovo::platform::Image reference;
            reference.width = 24;
            reference.height = 16;
            reference.channels = 3;
            reference.pixels = expected;
            for (const auto& encoder : ovo::platform::getImageEncoders()) {
                if (encoder.mimeType == u"image/jpeg") {
                    ASSERT_TRUE(ovo::platform::saveImageFile(reference, (folder / "reference.jpg").string(), encoder.clsid));
                }
            }
            EXPECT_TRUE(images["paint0"].bytes == readFile(folder / "reference.jpg")) << "not what the encoder makes of the pixels";
        }
    }
}

// With previews on, a texture whose name is another one's preview name (a/wood_s0.png beside
// b/wood.png) keeps its own file, met first or second: every image file holds its own source's
// bytes, and no preview is written over a copy.
TEST_F(GoodTextures, PreviewsNeverTakeAnotherTexturesName)
{
    const std::string first = pngBytes(folder / "made.png", 300, 200, 3, 3);
    const std::string second = pngBytes(folder / "made.png", 300, 200, 3, 4);
    writeAll(scene / "a" / "wood_s0.png", first);
    writeAll(scene / "b" / "wood.png", second);
    const std::vector<std::vector<Texture>> orders = {{{"a/wood_s0.png"}, {"b/wood.png"}},
                                                      {{"b/wood.png"}, {"a/wood_s0.png"}}};
    for (size_t order = 0; order < orders.size(); ++order) {
        SCOPED_TRACE("order " + std::to_string(order));
        const std::string output = "props" + std::to_string(order) + ".gltf";
        const CommandResult result =
            run("gltf", orders[order], output, "make_preload_texture=1;convert_texture_format=0;");
        const fs::path document = out / ("props" + std::to_string(order)) / output;
        expectClean(result, document);
        auto images = imagesByMaterial(document);
        ASSERT_EQ(images.size(), 2u);
        std::set<std::string> files;
        for (size_t quad = 0; quad < 2; ++quad) {
            const WrittenImage& written = images["paint" + std::to_string(quad)];
            const bool isFirst = orders[order][quad].file == "a/wood_s0.png";
            EXPECT_TRUE(written.bytes == (isFirst ? first : second)) << written.uri << " does not hold its own texture";
            ASSERT_FALSE(written.previewUri.empty()) << written.uri;
            const ovo::platform::Image preview = decode(folder / "back.img", readFile(document.parent_path() / written.previewUri));
            EXPECT_EQ(preview.width, 128) << written.previewUri;
            files.insert(written.uri);
            files.insert(written.previewUri);
        }
        EXPECT_EQ(files.size(), 4u) << "a preview and a copy share a file";
    }
}

// A blended material's RGBA texture in TGA or PSD keeps its alpha under the default conversion
// to JPEG: it is written as PNG with the same transparent pixels.
TEST_F(GoodTextures, TgaAndPsdTexturesOfBlendedMaterialsKeepTheirAlpha)
{
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) rgba.insert(rgba.end(), {std::uint8_t(x * 30), std::uint8_t(y * 40), 90, std::uint8_t(x < 4 ? 0 : 255)});
    writeAll(scene / "leaf.tga", tgaFile(8, 6, 4, rgba));
    writeAll(scene / "petal.psd", psdFile(8, 6, 4, rgba));
    for (const std::string kind : {"gltf", "glb"}) {
        SCOPED_TRACE(kind);
        const std::string output = "flower." + kind;
        const CommandResult result = run(kind, {{"leaf.tga", 0.5}, {"petal.psd", 0.5}}, output);
        const fs::path document = kind == "gltf" ? out / "flower" / output : out / output;
        expectClean(result, document);
        const auto images = imagesByMaterial(document);
        ASSERT_EQ(images.size(), 2u);
        for (const auto& [material, written] : images) {
            if (kind == "gltf") EXPECT_EQ(fs::path(written.uri).extension(), ".png") << written.uri;
            else EXPECT_EQ(written.mimeType, "image/png") << written.name;
            const ovo::platform::Image image = decode(folder / "back.img", written.bytes);
            ASSERT_EQ(image.channels, 4) << written.name;
            ASSERT_EQ(image.pixels.size(), rgba.size()) << written.name;
            for (size_t i = 3; i < rgba.size(); i += 4) EXPECT_EQ(image.pixels[i], rgba[i]) << written.name << " pixel " << i / 4;
        }
    }
}

}  // namespace
