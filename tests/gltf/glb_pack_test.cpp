/*
 * Packs a .gltf and the files it names into a binary glTF container and reads the container back
 * to check it. Each test gets its own temporary folder, which SetUp empties and then fills with a
 * 1000-byte scene.bin; pack() writes scene.gltf there and converts it to scene.glb. readContainer
 * splits the result into the header, the two chunk headers, the JSON text parsed as an object, and
 * the BIN bytes, so tests can compare lengths, offsets and embedded bytes. The tests cover chunk
 * layout and padding, images appended after the buffer, mime types by extension, the chunk file
 * list, and the documents and files the packer refuses.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gltf/glb.h"

namespace fs = std::filesystem;

namespace {

// Byte i is first + 7 * i, wrapping modulo 256, so runs made with different first bytes are told
// apart: bytesOf(3, 1) gives 1, 8, 15.
std::string bytesOf(std::size_t count, char first) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(first + i * 7);
    return bytes;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads four bytes little-endian, the last one first, so 01 00 00 00 gives 1; bytes.at throws when
// fewer than four bytes remain.
std::uint32_t uint32At(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes.at(offset + i));
    return value;
}

// A container read back into its parts.
struct Container {
    std::uint32_t magic = 0, version = 0, totalLength = 0;
    std::uint32_t jsonLength = 0, jsonType = 0, binLength = 0, binType = 0;
    std::string jsonText;
    picojson::object json;
    std::string bin;
};

// The layout is a 12-byte header, the JSON chunk's length and type at 12 and 16, the JSON text
// from 20, then the BIN chunk's length and type and its data from 28 + jsonLength. With a
// 1000-byte JSON chunk the BIN data starts at 1028. bin takes every remaining byte, so it includes
// any padding. A parse error is recorded as a test failure and leaves json empty.
Container readContainer(const std::string& bytes) {
    Container c;
    c.magic = uint32At(bytes, 0);
    c.version = uint32At(bytes, 4);
    c.totalLength = uint32At(bytes, 8);
    c.jsonLength = uint32At(bytes, 12);
    c.jsonType = uint32At(bytes, 16);
    c.jsonText = bytes.substr(20, c.jsonLength);
    c.binLength = uint32At(bytes, 20 + c.jsonLength);
    c.binType = uint32At(bytes, 24 + c.jsonLength);
    c.bin = bytes.substr(28 + c.jsonLength);
    picojson::value parsed;
    const std::string error = picojson::parse(parsed, c.jsonText);
    EXPECT_EQ(error, "");
    if (parsed.is<picojson::object>()) c.json = parsed.get<picojson::object>();
    return c;
}

picojson::object parseObject(const std::string& text) {
    picojson::value value;
    EXPECT_EQ(picojson::parse(value, text), "");
    return value.get<picojson::object>();
}

// at() throws for a missing key or index, so a member that is absent ends the test with an
// exception rather than a failed expectation.
const picojson::object& member(const picojson::object& o, const std::string& key, std::size_t i) {
    return o.at(key).get<picojson::array>().at(i).get<picojson::object>();
}

std::int64_t number(const picojson::object& o, const std::string& key) { return o.at(key).get<std::int64_t>(); }

// The folder is named after the running test and removed before use, so files from an earlier run
// cannot change a result.
class GlbPackTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("tarnwick_glb_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        writeFile(dir / "scene.bin", bytesOf(1000, 1));
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes scene.gltf with the given text and packs it to scene.glb.
    bool pack(const std::string& gltfText) {
        writeFile(dir / "scene.gltf", gltfText);
        return ovo::gltf::convertGltfToGlb((dir / "scene.gltf").string(), glbPath());
    }
    std::string glbPath() const { return (dir / "scene.glb").string(); }
    // The trailing separator makes this the base folder that writeGlb resolves relative uris
    // against.
    std::string directory() const { return dir.string() + "/"; }

    fs::path dir;
};

// One buffer the same size as scene.bin and one view over all of it; no images.
const char* kBufferOnly = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":1000,"uri":"scene.bin"}],"bufferViews":[{"buffer":0,"byteLength":1000}]})";

TEST_F(GlbPackTest, BufferOnlyDocumentGivesHeaderChunksAndBufferLength) {
    ASSERT_TRUE(pack(kBufferOnly));
    const std::string bytes = readFile(glbPath());
    const Container c = readContainer(bytes);
    // The header magic and the JSON and BIN chunk type codes of the binary glTF format.
    EXPECT_EQ(c.magic, 0x46546C67u);
    EXPECT_EQ(bytes.substr(0, 4), "glTF");
    EXPECT_EQ(c.version, 2u);
    EXPECT_EQ(c.jsonType, 0x4E4F534Au);
    EXPECT_EQ(c.binType, 0x004E4942u);
    EXPECT_EQ(c.jsonLength % 4, 0u);
    EXPECT_EQ(c.binLength, 1000u);
    // The total is a 12-byte header, an 8-byte JSON chunk header, the JSON text, an 8-byte BIN
    // chunk header and the 1000 buffer bytes, that is jsonLength + 1028.
    EXPECT_EQ(c.totalLength, c.jsonLength + 1028u);
    EXPECT_EQ(bytes.size(), c.totalLength);
    EXPECT_EQ(c.bin, bytesOf(1000, 1));
    const auto& buffer = member(c.json, "buffers", 0);
    EXPECT_EQ(number(buffer, "byteLength"), 1000);
    // The uri is gone because the buffer's bytes now live in the BIN chunk.
    EXPECT_EQ(buffer.count("uri"), 0u);
    EXPECT_EQ(c.json.count("images"), 0u);
    // Compact serialisation: no whitespace except the padding at the end.
    const auto end = c.jsonText.find_last_not_of(' ');
    EXPECT_EQ(c.jsonText.substr(0, end + 1).find(' '), std::string::npos);
}

TEST_F(GlbPackTest, JsonChunkIsPaddedWithSpacesToAMultipleOfFour) {
    picojson::object base = parseObject(kBufferOnly);
    // The size of the JSON with an empty extras string, serialised after writeGlb has processed
    // the document, so each added 'x' adds exactly one byte and the text can be made any wanted
    // length.
    const std::size_t emptyFillerLength = [&] {
        picojson::object probe = base;
        std::ostringstream out;
        probe["extras"] = picojson::value(std::string());
        EXPECT_TRUE(ovo::gltf::writeGlb(probe, out, directory()));
        return picojson::value(probe).serialize().size();
    }();
    // Sizes 1021 to 1025 cover every remainder modulo four: 1021 pads with three spaces to 1024,
    // 1024 needs none, and 1025 pads to 1028.
    for (std::size_t jsonSize : {1021u, 1022u, 1023u, 1024u, 1025u}) {
        SCOPED_TRACE(jsonSize);
        picojson::object root = base;
        root["extras"] = picojson::value(std::string(jsonSize - emptyFillerLength, 'x'));
        std::ostringstream out;
        ASSERT_TRUE(ovo::gltf::writeGlb(root, out, directory()));
        const Container c = readContainer(out.str());
        const std::size_t padded = (jsonSize + 3) / 4 * 4;
        EXPECT_EQ(c.jsonText.find_last_not_of(' ') + 1, jsonSize);
        EXPECT_EQ(c.jsonLength, padded);
        EXPECT_EQ(c.jsonText, c.jsonText.substr(0, jsonSize) + std::string(padded - jsonSize, ' '));
    }
}

TEST_F(GlbPackTest, ImagesFollowTheBufferWithTheirOwnViews) {
    writeFile(dir / "a.png", bytesOf(10, 50));
    writeFile(dir / "b.jpg", bytesOf(7, 90));
    // Image bytes are appended after the buffer's 1000 bytes, so byteLength becomes 1017. The BIN
    // chunk is rounded up to 1020 with three zero bytes.
    ASSERT_TRUE(pack(R"({"buffers":[{"byteLength":1000,"uri":"scene.bin"}],"bufferViews":[{"buffer":0,"byteLength":1000}],
        "images":[{"uri":"a.png","name":"first"},{"uri":"b.jpg"}]})"));
    const Container c = readContainer(readFile(glbPath()));
    EXPECT_EQ(number(member(c.json, "buffers", 0), "byteLength"), 1017);
    EXPECT_EQ(c.binLength, 1020u);
    EXPECT_EQ(c.bin, bytesOf(1000, 1) + bytesOf(10, 50) + bytesOf(7, 90) + std::string(3, '\0'));

    const auto& views = c.json.at("bufferViews").get<picojson::array>();
    ASSERT_EQ(views.size(), 3u);
    struct Row { std::size_t image; std::int64_t view, offset, length; const char* mime; };
    // Each image gets a new view after the original view 0, at offsets 1000 and 1010, with a mime
    // type chosen from its extension.
    for (const Row& row : {Row{0, 1, 1000, 10, "image/png"}, Row{1, 2, 1010, 7, "image/jpeg"}}) {
        SCOPED_TRACE(row.image);
        const auto& image = member(c.json, "images", row.image);
        EXPECT_EQ(number(image, "bufferView"), row.view);
        EXPECT_EQ(image.at("mimeType").get<std::string>(), row.mime);
        EXPECT_EQ(image.count("uri"), 0u);
        const auto& view = views.at(row.view).get<picojson::object>();
        EXPECT_EQ(number(view, "buffer"), 0);
        EXPECT_EQ(number(view, "byteOffset"), row.offset);
        EXPECT_EQ(number(view, "byteLength"), row.length);
    }
    EXPECT_EQ(member(c.json, "images", 0).at("name").get<std::string>(), "first");
}

// A missing file, an empty file and a folder each keep their uri and get no view. Only b.png is
// embedded, at offset 1000 as view 1. The buffer's byteLength, absent from the input, comes out as
// 1000 + 12.
TEST_F(GlbPackTest, UnreadableOrEmptyImagesKeepTheirUri) {
    writeFile(dir / "b.png", bytesOf(12, 3));
    writeFile(dir / "empty.png", "");
    fs::create_directories(dir / "folder.png");
    ASSERT_TRUE(pack(R"({"buffers":[{"uri":"scene.bin"}],"bufferViews":[{"buffer":0,"byteLength":1000}],
        "images":[{"uri":"missing.png"},{"uri":"b.png"},{"uri":"empty.png"},{"uri":"folder.png"}]})"));
    const Container c = readContainer(readFile(glbPath()));
    for (std::size_t i : {0u, 2u, 3u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(member(c.json, "images", i).count("bufferView"), 0u);
        EXPECT_TRUE(member(c.json, "images", i).count("uri"));
    }
    EXPECT_EQ(number(member(c.json, "images", 1), "bufferView"), 1);
    EXPECT_EQ(number(member(c.json, "bufferViews", 1), "byteOffset"), 1000);
    EXPECT_EQ(number(member(c.json, "buffers", 0), "byteLength"), 1012);
}

// Relative uris are resolved against the .gltf's own folder, not the output's folder.
TEST_F(GlbPackTest, GltfInAnotherFolderFindsItsFilesThere) {
    fs::create_directories(dir / "sub");
    writeFile(dir / "sub" / "scene.bin", bytesOf(8, 9));
    writeFile(dir / "sub" / "scene.gltf", R"({"buffers":[{"uri":"scene.bin"}],"bufferViews":[]})");
    ASSERT_TRUE(ovo::gltf::convertGltfToGlb((dir / "sub" / "scene.gltf").string(), glbPath()));
    EXPECT_EQ(readContainer(readFile(glbPath())).bin, bytesOf(8, 9));
}

// Unknown or missing extensions, .gif, and a name ending in another extension all fall back to
// image/jpeg, while a bare ".png" still counts as png.
TEST(GlbMimeType, ByExtensionWithLetterCaseIgnored) {
    struct Row { const char* path; const char* mime; };
    const Row rows[] = {
        {"a/tex.jpg", "image/jpeg"}, {"tex.jpeg", "image/jpeg"}, {"tex.png", "image/png"},
        {"tex.PNG", "image/png"},    {"tex.Jpg", "image/jpeg"},  {"tex.tif", "image/tiff"},
        {"tex.tiff", "image/tiff"},  {"tex.tga", "image/tga"},   {"tex.bmp", "image/bmp"},
        {"tex.gif", "image/jpeg"},   {"tex", "image/jpeg"},      {"tex.png.bak", "image/jpeg"},
        {"", "image/jpeg"},          {".png", "image/png"},
    };
    for (const Row& row : rows) EXPECT_EQ(ovo::gltf::getImageMimeType(row.path), row.mime) << row.path;
}

// addChunkFile returns the file's size and lists only regular readable files; an absent path and a
// folder both give 0 and are left out, so the total is 7 + 1000.
TEST_F(GlbPackTest, ChunkFileListMeasuresReadableFilesOnly) {
    writeFile(dir / "seven", bytesOf(7, 0));
    ovo::gltf::ChunkFileList files;
    EXPECT_EQ(ovo::gltf::addChunkFile(files, (dir / "seven").string()), 7u);
    EXPECT_EQ(ovo::gltf::addChunkFile(files, (dir / "scene.bin").string()), 1000u);
    EXPECT_EQ(ovo::gltf::addChunkFile(files, (dir / "absent").string()), 0u);
    EXPECT_EQ(ovo::gltf::addChunkFile(files, dir.string()), 0u);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, (dir / "seven").string());
    EXPECT_EQ(ovo::gltf::getTotalChunkSize(files), 1007u);
    EXPECT_EQ(ovo::gltf::getTotalChunkSize({}), 0u);
}

// The buffer and image files are found next to a .gltf whose folder path is longer than the
// platform splitter's 255 characters.
TEST_F(GlbPackTest, GltfInAFolderOfAnyLengthFindsItsFilesThere) {
    // Adds 40-character segments until the path is longer than 300 characters.
    fs::path deep = dir;
    for (int i = 0; deep.string().size() <= 300; ++i) deep /= std::string(40, char('a' + i));
    fs::create_directories(deep);
    writeFile(deep / "scene.bin", bytesOf(8, 9));
    writeFile(deep / "a.png", bytesOf(5, 2));
    writeFile(deep / "scene.gltf", R"({"buffers":[{"uri":"scene.bin"}],"bufferViews":[],"images":[{"uri":"a.png"}]})");
    ASSERT_TRUE(ovo::gltf::convertGltfToGlb((deep / "scene.gltf").string(), glbPath()));
    const Container c = readContainer(readFile(glbPath()));
    // The 8 buffer bytes and 5 image bytes make 13, padded to 16 with three zeros. The document
    // has no views, so the image's view is index 0.
    EXPECT_EQ(c.bin, bytesOf(8, 9) + bytesOf(5, 2) + std::string(3, '\0'));
    EXPECT_EQ(number(member(c.json, "images", 0), "bufferView"), 0);
}

// Documents the packer refuses: false, and the container file is left empty.
TEST_F(GlbPackTest, MalformedDocumentsAreRefusedAndLeaveAnEmptyFile) {
    const char* views = R"("bufferViews":[])";
    // The rows cover buffers and images of the wrong JSON type, a buffer without a usable uri, an
    // image without a string uri, missing or non-array bufferViews, and a buffer file that does
    // not exist.
    const std::string rows[] = {
        R"({"bufferViews":[]})",
        std::string(R"({"buffers":{},)") + views + "}",
        std::string(R"({"buffers":[],)") + views + "}",
        std::string(R"({"buffers":[3],)") + views + "}",
        std::string(R"({"buffers":[{}],)") + views + "}",
        std::string(R"({"buffers":[{"uri":7}],)") + views + "}",
        R"({"buffers":[{"uri":"scene.bin"}]})",
        R"({"buffers":[{"uri":"scene.bin"}],"bufferViews":{}})",
        std::string(R"({"buffers":[{"uri":"scene.bin"}],"images":{},)") + views + "}",
        std::string(R"({"buffers":[{"uri":"scene.bin"}],"images":["a.png"],)") + views + "}",
        std::string(R"({"buffers":[{"uri":"scene.bin"}],"images":[{"bufferView":0}],)") + views + "}",
        std::string(R"({"buffers":[{"uri":"scene.bin"}],"images":[{"uri":null}],)") + views + "}",
        // The buffer file the views point into is missing.
        std::string(R"({"buffers":[{"uri":"other.bin"}],)") + views + "}",
    };
    // Each refused row leaves an empty container file, which is removed so the next row's check
    // starts again.
    for (const std::string& row : rows) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(pack(row));
        ASSERT_TRUE(fs::exists(glbPath()));
        EXPECT_EQ(fs::file_size(glbPath()), 0u);
        fs::remove(glbPath());
    }
}

// Text that is not a JSON object: false and no container at all.
TEST_F(GlbPackTest, UnparsableTextIsRefusedWithoutWriting) {
    // Truncated text, numbers out of double range, very deep nesting, a top level that is not an
    // object, and bytes that are not UTF-8. Unlike the malformed documents above, these create no
    // output file at all.
    const std::string rows[] = {
        "",
        R"({"buffers":[{"uri":"scene.bin"}],"bufferViews":[)",
        R"({"buffers":[{"uri":"scene.bin"}],"bufferViews":[], "asset":{"v":1e999}})",
        R"({"buffers":[{"uri":"scene.bin","byteLength":-1e400}],"bufferViews":[]})",
        std::string(100000, '[') + std::string(100000, ']'),
        R"([{"buffers":[]}])",
        R"("text")",
        "\xff\xfe{",
    };
    for (const std::string& row : rows) {
        SCOPED_TRACE(row.substr(0, 80));
        EXPECT_FALSE(pack(row));
        EXPECT_FALSE(fs::exists(glbPath()));
    }
    EXPECT_FALSE(ovo::gltf::convertGltfToGlb((dir / "absent.gltf").string(), glbPath()));
    EXPECT_FALSE(fs::exists(glbPath()));
}

TEST_F(GlbPackTest, HugeIntegersInTheDocumentAreCarriedThrough) {
    // INT64_MAX has to come back as that exact integer, not as a value rounded through a double.
    ASSERT_TRUE(pack(R"({"buffers":[{"uri":"scene.bin"}],"bufferViews":[],"extras":{"a":9223372036854775807,"b":1e300}})"));
    const Container c = readContainer(readFile(glbPath()));
    EXPECT_EQ(c.json.at("extras").get<picojson::object>().at("a").get<std::int64_t>(), INT64_MAX);
}

// The missing parent folders of the output path are not created.
TEST_F(GlbPackTest, ContainerPathThatCannotBeCreatedFails) {
    writeFile(dir / "scene.gltf", kBufferOnly);
    EXPECT_FALSE(ovo::gltf::convertGltfToGlb((dir / "scene.gltf").string(), (dir / "no" / "such" / "x.glb").string()));
}

TEST_F(GlbPackTest, WriteErrorsAreReportedAsFailure) {
    writeFile(dir / "scene.gltf", kBufferOnly);
    // /dev/full opens for writing but every write to it fails.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    EXPECT_FALSE(ovo::gltf::convertGltfToGlb((dir / "scene.gltf").string(), "/dev/full"));
}

// A file past the 32-bit fields of the container is refused before anything is written.
// The file is sparse, so the test neither writes nor reads 4 GiB.
TEST_F(GlbPackTest, ContentBeyondThirtyTwoBitLengthsIsRefused) {
    {
        // Creates an empty file and then extends it to 1000 bytes short of 4 GiB. Together with
        // the 1000-byte scene.bin and the chunk headers, the data no longer fits in 32-bit
        // lengths.
        std::ofstream create(dir / "huge.png", std::ios::binary);
    }
    std::error_code error;
    fs::resize_file(dir / "huge.png", (std::uint64_t{1} << 32) - 1000, error);
    if (error) GTEST_SKIP() << "cannot make a sparse file: " << error.message();
    EXPECT_FALSE(pack(R"({"buffers":[{"uri":"scene.bin"}],"bufferViews":[],"images":[{"uri":"huge.png"}]})"));
    EXPECT_EQ(fs::file_size(glbPath()), 0u);
}

TEST_F(GlbPackTest, RefusedDocumentIsLeftUnchanged) {
    // The second image is the number 3, which the packer refuses; the document must serialise the
    // same as before, and no bytes may reach the stream.
    picojson::object root = parseObject(R"({"buffers":[{"uri":"scene.bin"}],"images":[{"uri":"a.png"},3]})");
    const picojson::object before = root;
    std::ostringstream out;
    EXPECT_FALSE(ovo::gltf::writeGlb(root, out, directory()));
    EXPECT_EQ(picojson::value(root).serialize(), picojson::value(before).serialize());
    EXPECT_TRUE(out.str().empty());
}

}  // namespace
