// Hostile and damaged input through the export commands, one row per fault: each run ends with
// its one line and its status, and creates or changes no file outside the output folder (the
// current folder, the temporary folder, the scene's folder and files a texture link points at
// all stay as they were).
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "gltf_validator.h"
#include "platform/imaging.h"

namespace fs = std::filesystem;
using namespace tarnwick_test;

namespace {

std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAll(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

// Every file and link below the folder (not following links), with its content; anything else
// (a folder, a FIFO, a socket) by its name.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), folder).string();
        if (it->is_symlink()) files[name] = "link to " + fs::read_symlink(it->path()).string();
        // A huge file (the sparse ones of some rows) is known by its size and time, not read.
        else if (it->is_regular_file() && it->file_size() > (1u << 20))
            files[name] = "file of " + std::to_string(it->file_size()) + " bytes written at " +
                          std::to_string(it->last_write_time().time_since_epoch().count());
        else if (it->is_regular_file()) files[name] = readAll(it->path());
        else files[name] = "folder";
    }
    return files;
}

void saveImage(const fs::path& file, int width, int height, const std::u16string& mimeType)
{
    ovo::platform::Image image;
    image.width = width;
    image.height = height;
    image.channels = 3;
    for (int i = 0; i < width * height * 3; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i * 7));
    for (const auto& encoder : ovo::platform::getImageEncoders()) {
        if (encoder.mimeType == mimeType) {
            ASSERT_TRUE(ovo::platform::saveImageFile(image, file.string(), encoder.clsid));
        }
    }
}

// An uncompressed 10 x 5 TGA of 168 bytes (18 header, 150 pixel bytes).
std::string tgaFile()
{
    std::string bytes(18, '\0');
    bytes[2] = 2;  // true colour
    bytes[12] = 10;
    bytes[14] = 5;
    bytes[16] = 24;
    for (int i = 0; i < 150; ++i) bytes += static_cast<char>(i);
    return bytes;
}

// A TIFF whose header claims 16384 x 16384 LZW-coded pixels held in one 10-byte strip.
std::string hugeClaimTiff()
{
    std::string bytes = std::string("II*\0", 4);
    auto u16 = [&](unsigned v) { bytes += char(v & 0xFF); bytes += char(v >> 8); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF); u16(v >> 16); };
    u32(8);
    const unsigned entries = 9;
    const unsigned dataAt = 8 + 2 + entries * 12 + 4;
    u16(entries);
    auto entry = [&](unsigned tag, unsigned type, unsigned value) {
        u16(tag);
        u16(type);
        u32(1);
        if (type == 3) { u16(value); u16(0); } else u32(value);
    };
    entry(256, 4, 16384);  // width
    entry(257, 4, 16384);  // height
    entry(258, 3, 8);      // bits per sample
    entry(259, 3, 5);      // LZW
    entry(262, 3, 1);      // black is zero
    entry(273, 4, dataAt); // strip offset
    entry(277, 3, 1);      // samples per pixel
    entry(278, 4, 16384);  // rows per strip
    entry(279, 4, 10);     // strip byte count
    u32(0);
    bytes += std::string(10, '\x80');
    return bytes;
}

// A one-mesh scene: a textured quad whose file node names `texture`. `corner` is the quad's
// largest coordinate; `shaderAttributes` the lambert's attributes, as JSON members.
std::string texturedScene(const std::string& texture, const std::string& corner = "1",
                          const std::string& shaderAttributes = "")
{
    const std::string c = corner, m = "-" + corner;
    return R"({"format": "tarnwick-scene", "version": 1, "nodes": [
  {"name": "quad", "type": "transform"},
  {"name": "quadShape", "type": "mesh", "parent": "quad", "geometry": {
    "points": [[)" + m + ", " + m + ", 0], [" + c + ", " + m + ", 0], [" + m + ", " + c + ", 0], [" + c + ", " + c +
           R"(, 0]], "faceCounts": [4], "faceConnects": [0, 1, 3, 2],
    "uvs": [[0, 0], [1, 0], [0, 1], [1, 1]], "uvIds": [0, 1, 3, 2]}},
  {"name": "skin", "type": "lambert", "attributes": {)" + shaderAttributes + R"(}},
  {"name": "skinFile", "type": "file", "attributes": {"fileTextureName": )" +
           picojson::value(texture).serialize() + R"(}},
  {"name": "skinSG", "type": "shadingEngine"}],
 "connections": [["skinFile.outColor", "skin.color"], ["skin.outColor", "skinSG.surfaceShader"]],
 "shadingAssignments": [{"mesh": "quadShape", "shadingGroup": "skinSG"}]})";
}

struct Folders {
    fs::path root, scene, out, current, temporary, outside;
};

struct HostileRow {
    const char* name;
    const char* kind;     // "vrm" through the runner, "glb" or "gltf" through the exporter of that kind
    const char* options;  // empty: the registered default options
    // Writes the scene file (and its textures) and returns its path.
    std::function<fs::path(const Folders&)> setUp;
    bool temporaryFolderMissing;
    int status;
    std::string line;         // the one line the run prints besides the banner and the success line; empty: none
    int images;               // images the written document keeps; -1: nothing written
    const char* expectedFile; // a file the output folder must hold, or ""
    // The TMPDIR the command gets, when the row chooses one (an odd one); else the row's folder.
    std::function<std::string(const Folders&)> temporaryFolder = nullptr;
};

void PrintTo(const HostileRow& row, std::ostream* out) { *out << row.name; }

class HostileInput : public ::testing::TestWithParam<HostileRow> {
protected:
    void SetUp() override
    {
        f.root = fs::temp_directory_path() / ("tarnwick-hostile-" + std::to_string(::getpid()) + "-" + GetParam().name);
        fs::remove_all(f.root);
        f.scene = f.root / "scene";
        f.out = f.root / "out";
        f.current = f.root / "current";
        f.temporary = f.root / "tmp";
        f.outside = f.root / "outside";
        for (const fs::path& p : {f.scene, f.out, f.current, f.temporary, f.outside}) fs::create_directories(p);
    }
    void TearDown() override { fs::remove_all(f.root); }
    Folders f;
};

TEST_P(HostileInput, EndsWithItsLineAndTouchesNothingOutsideTheOutput)
{
    const HostileRow& row = GetParam();
    const fs::path scene = row.setUp(f);
    const std::string temporaryFolder =
        row.temporaryFolder ? row.temporaryFolder(f)
                            : (row.temporaryFolderMissing ? (f.root / "no-such-folder").string() : f.temporary.string());
    const std::string kind = row.kind;
    const fs::path output = f.out / ("model." + kind);
    const std::map<std::string, std::string> before = snapshot(f.root);

    std::vector<std::string> words;
    if (kind == "vrm") words = {binaryPath("tarnwick")};
    else words = {binaryPath("tarnwick-export-kind"), "--kind", kind};
    if (*row.options) words.insert(words.end(), {"--options", row.options});
    words.insert(words.end(), {scene.string(), output.string()});
    // A run that hangs (on a FIFO, say) is ended, so that it fails here instead of stopping the suite.
    std::string command = "cd " + shellQuote(f.current.string()) + " && TMPDIR=" + shellQuote(temporaryFolder) +
                          " timeout -k 10 300";
    for (const std::string& w : words) command += " " + shellQuote(w);
    command += " 2>&1 </dev/null";
    const auto [status, text] = runCommand(command, "");
    // The largest peak of resident memory of the processes this test has waited for (the shell
    // passes its command's on): the command's own, as each row runs in a process of its own.
    rusage children{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);

    EXPECT_EQ(status, row.status) << text;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        // The banner, and the runner's own closing line for a success or a failed export.
        const bool failedLine = l.rfind("tarnwick: error: export of ", 0) == 0 ||
                                l.rfind("tarnwick-export-kind: error: export of ", 0) == 0;
        const bool closing = l.rfind("Exported ", 0) == 0 ||
                             (failedLine && l.size() > 7 && l.compare(l.size() - 7, 7, " failed") == 0);
        // The rows' scenes have no skeleton, so a .vrm of them always carries the missing-humanoid warning.
        const bool noHumanoid = l.rfind("Warning: The VRM humanoid lacks", 0) == 0;
        if (l != "Tarnwick ver1.5.4" && !closing && !noHumanoid) lines.push_back(l);
    }
    if (row.line.empty()) {
        EXPECT_TRUE(lines.empty()) << text;
    } else {
        ASSERT_EQ(lines.size(), 1u) << text;
        EXPECT_NE(lines[0].find(row.line), std::string::npos) << lines[0];
        EXPECT_LT(lines[0].size(), 400u) << "a line, not the input";
    }
    // No memory filled for data the file does not hold: the claimed TIFF's raster alone is
    // 256 MiB, while any of these exports needs less than 100 MiB, also with the sanitizers.
    EXPECT_LT(children.ru_maxrss, 192L * 1024) << "KiB at the command's peak";

    // Nothing outside the output folder was made or changed.
    std::map<std::string, std::string> after = snapshot(f.root);
    for (auto it = after.begin(); it != after.end();) it = it->first.rfind("out", 0) == 0 ? after.erase(it) : std::next(it);
    std::map<std::string, std::string> expected = before;
    for (auto it = expected.begin(); it != expected.end();)
        it = it->first.rfind("out", 0) == 0 ? expected.erase(it) : std::next(it);
    EXPECT_EQ(after, expected);

    if (row.images < 0) {
        EXPECT_TRUE(fs::is_empty(f.out));
        return;
    }
    picojson::value json;
    if (kind == "gltf") {
        const fs::path document = f.out / "model" / "model.gltf";
        ASSERT_TRUE(fs::exists(document));
        json = readJson(document);
        const ValidatorResult check = validateWithKhronos(document.string());
        EXPECT_TRUE(check.ok()) << check.output;
    } else {
        std::uint32_t binLength = 0;
        ASSERT_TRUE(readContainer(output, json, binLength)) << output;
        const ValidatorResult check = validateWithKhronos(output.string());
        EXPECT_TRUE(check.ok()) << check.output;
    }
    const picojson::value& images = json.get("images");
    EXPECT_EQ(images.is<picojson::array>() ? static_cast<int>(images.get<picojson::array>().size()) : 0, row.images);
    if (*row.expectedFile) {
        EXPECT_TRUE(fs::exists(f.out / row.expectedFile)) << row.expectedFile;
    }
}

fs::path sceneWithTexture(const Folders& f, const std::string& texture)
{
    const fs::path scene = f.scene / "scene.json";
    writeAll(scene, texturedScene(texture));
    return scene;
}

void makeFifo(const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0) << file; }

// A socket's name in the file system stays after the socket is closed.
void makeSocket(const fs::path& file)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(file.string().size(), sizeof address.sun_path) << file;
    std::strcpy(address.sun_path, file.c_str());
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    EXPECT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << file;
    close(s);
}

// A file of `size` bytes that holds `head` and then a hole: it takes no room on the disk and
// reads as zeros.
void makeSparse(const fs::path& file, const std::string& head, std::uintmax_t size)
{
    writeAll(file, head);
    fs::resize_file(file, size);
}

constexpr std::uintmax_t kTwoGiB = std::uintmax_t(1) << 31;

const std::string kCutJpeg("\xff\xd8\xff\xc4\x01\x71\x13\x71\xd9", 9);

INSTANTIATE_TEST_SUITE_P(
    Faults, HostileInput,
    ::testing::Values(
        HostileRow{"deeply_nested_objects", "vrm", "",
                   [](const Folders& f) {
                       std::string text = R"({"format": "tarnwick-scene", "x": )";
                       for (int i = 0; i < 60000; ++i) text += R"({"a": )";
                       writeAll(f.scene / "deep.json", text);
                       return f.scene / "deep.json";
                   },
                   false, 2, "deep.json: line 1: bad JSON: arrays and objects nested deeper than 100 levels", -1, ""},
        HostileRow{"long_line_syntax_error", "vrm", "",
                   [](const Folders& f) {
                       std::string text = R"({"format": "tarnwick-scene", "nodes": [@ )";
                       for (int i = 0; i < 100000; ++i) text += R"({"name": "n)" + std::to_string(i) + R"(", "type": "transform"}, )";
                       text += "]}";
                       writeAll(f.scene / "long.json", text);
                       return f.scene / "long.json";
                   },
                   false, 2, "long.json: line 1: bad JSON near: ", -1, ""},
        HostileRow{"text_file_named_png", "vrm", "convert_texture_format=0;",
                   [](const Folders& f) {
                       writeAll(f.scene / "notes.png", "root:x:0:0:root:/root:/bin/bash\n");
                       return sceneWithTexture(f, "notes.png");
                   },
                   false, 0, "Warning: Texture file left out, its content is not a complete image of a known type : ", 0, ""},
        HostileRow{"link_to_a_text_file", "glb", "",
                   [](const Folders& f) {
                       writeAll(f.outside / "passwd", "root:x:0:0:root:/root:/bin/bash\n");
                       fs::create_symlink(f.outside / "passwd", f.scene / "wood.jpg");
                       return sceneWithTexture(f, (f.scene / "wood.jpg").string());
                   },
                   false, 0, "its content is not a complete image of a known type", 0, ""},
        HostileRow{"absolute_path_to_a_text_file", "vrm", "convert_texture_format=0;",
                   [](const Folders& f) {
                       writeAll(f.outside / "secret", "password=hunter2\n");
                       return sceneWithTexture(f, (f.outside / "secret").string());
                   },
                   false, 0, "its content is not a complete image of a known type", 0, ""},
        HostileRow{"jpeg_with_an_oversized_huffman_table", "vrm", "",
                   [](const Folders& f) {
                       writeAll(f.scene / "cloth.jpg", kCutJpeg);
                       return sceneWithTexture(f, "cloth.jpg");
                   },
                   false, 0, "its content is not a complete image of a known type", 0, ""},
        HostileRow{"jpeg_content_named_png_converted", "vrm", "",
                   [](const Folders& f) {
                       writeAll(f.scene / "cloth.png", kCutJpeg);
                       return sceneWithTexture(f, "cloth.png");
                   },
                   false, 0, "it is not a complete image of a kind that can be read", 0, ""},
        HostileRow{"tga_cut_to_40_of_168_bytes", "vrm", "",
                   [](const Folders& f) {
                       writeAll(f.scene / "skin.tga", tgaFile().substr(0, 40));
                       return sceneWithTexture(f, "skin.tga");
                   },
                   false, 0, "Warning: Texture file left out, it is not a complete image of a kind that can be read : ", 0, ""},
        HostileRow{"whole_tga_converts", "vrm", "",
                   [](const Folders& f) {
                       writeAll(f.scene / "skin.tga", tgaFile());
                       return sceneWithTexture(f, "skin.tga");
                   },
                   false, 0, "", 1, ""},
        HostileRow{"tiff_claiming_a_gigabyte", "vrm", "",
                   [](const Folders& f) {
                       writeAll(f.scene / "huge.tif", hugeClaimTiff());
                       return sceneWithTexture(f, "huge.tif");
                   },
                   false, 0, "it is not a complete image of a kind that can be read", 0, ""},
        HostileRow{"tiff_preview_without_a_temporary_folder", "gltf", "make_preload_texture=1;convert_texture_format=2;",
                   [](const Folders& f) {
                       saveImage(f.scene / "wall.tif", 300, 200, u"image/tiff");
                       return sceneWithTexture(f, "wall.tif");
                   },
                   true, 0, "", 1, "model/wall_s0.png"},
        HostileRow{"missing_texture_file", "glb", "",
                   [](const Folders& f) { return sceneWithTexture(f, "gone.png"); },
                   false, 0, "Warning: Texture file not found: ", 0, ""},
        HostileRow{"binary_kind_without_a_temporary_folder", "vrm", "",
                   [](const Folders& f) { return sceneWithTexture(f, "none.png"); },
                   true, 2, "(TMPDIR) is not a folder; exports work in a folder made there", -1, ""},
        // Files that are no regular files are left out unopened: a FIFO would make the export wait
        // for a writer for ever, a device would be read without end.
        HostileRow{"fifo_named_as_png_converted", "vrm", "",
                   [](const Folders& f) {
                       makeFifo(f.scene / "wood.png");
                       return sceneWithTexture(f, "wood.png");
                   },
                   false, 0, "Warning: Texture file left out, it is a FIFO, not a regular file : ", 0, ""},
        HostileRow{"fifo_without_an_extension_copied", "gltf", "convert_texture_format=0;",
                   [](const Folders& f) {
                       makeFifo(f.scene / "wood");
                       return sceneWithTexture(f, (f.scene / "wood").string());
                   },
                   false, 0, "Warning: Texture file left out, it is a FIFO, not a regular file : ", 0, ""},
        HostileRow{"link_to_a_fifo", "glb", "",
                   [](const Folders& f) {
                       makeFifo(f.outside / "pipe");
                       fs::create_symlink(f.outside / "pipe", f.scene / "wood.jpg");
                       return sceneWithTexture(f, (f.scene / "wood.jpg").string());
                   },
                   false, 0, "Warning: Texture file left out, it is a FIFO, not a regular file : ", 0, ""},
        HostileRow{"fifo_named_as_tiff_with_previews", "gltf", "make_preload_texture=1;convert_texture_format=2;",
                   [](const Folders& f) {
                       makeFifo(f.scene / "wall.tif");
                       return sceneWithTexture(f, "wall.tif");
                   },
                   false, 0, "Warning: Texture file left out, it is a FIFO, not a regular file : ", 0, ""},
        HostileRow{"fifo_in_a_blended_material", "vrm", "",
                   [](const Folders& f) {
                       makeFifo(f.scene / "veil.png");
                       const fs::path scene = f.scene / "scene.json";
                       writeAll(scene, texturedScene("veil.png", "1", R"("transparency": [0.5, 0.5, 0.5])"));
                       return scene;
                   },
                   false, 0, "Warning: Texture file left out, it is a FIFO, not a regular file : ", 0, ""},
        HostileRow{"fifo_in_the_output_folder_under_its_own_name", "gltf", "convert_texture_format=0;",
                   [](const Folders& f) {
                       fs::create_directories(f.out / "model");
                       makeFifo(f.out / "model" / "wood.png");
                       return sceneWithTexture(f, (f.out / "model" / "wood.png").string());
                   },
                   false, 0, "Warning: Texture file left out, it is a FIFO, not a regular file : ", 0, ""},
        HostileRow{"dev_zero_by_its_path", "vrm", "convert_texture_format=0;",
                   [](const Folders& f) { return sceneWithTexture(f, "/dev/zero"); },
                   false, 0, "Warning: Texture file left out, it is a device, not a regular file : /dev/zero", 0, ""},
        HostileRow{"link_to_dev_zero_named_png", "glb", "convert_texture_format=2;",
                   [](const Folders& f) {
                       fs::create_symlink("/dev/zero", f.scene / "noise.png");
                       return sceneWithTexture(f, "noise.png");
                   },
                   false, 0, "Warning: Texture file left out, it is a device, not a regular file : ", 0, ""},
        HostileRow{"folder_named_as_png", "vrm", "",
                   [](const Folders& f) {
                       fs::create_directories(f.scene / "wood.png");
                       return sceneWithTexture(f, "wood.png");
                   },
                   false, 0, "Warning: Texture file left out, it is a folder, not a regular file : ", 0, ""},
        HostileRow{"socket_named_as_png", "gltf", "",
                   [](const Folders& f) {
                       makeSocket(f.scene / "wood.png");
                       return sceneWithTexture(f, (f.scene / "wood.png").string());
                   },
                   false, 0, "Warning: Texture file left out, it is a socket, not a regular file : ", 0, ""},
        // Huge files are refused by their size or their first bytes, before the rest is read.
        HostileRow{"sparse_file_of_2_gib_named_png", "vrm", "",
                   [](const Folders& f) {
                       makeSparse(f.scene / "huge.png", "", kTwoGiB);
                       return sceneWithTexture(f, "huge.png");
                   },
                   false, 0, "Warning: Texture file left out, it is larger than an image file can be (2147483648 bytes) : ",
                   0, ""},
        HostileRow{"png_header_and_a_hole_to_2_gib_copied", "gltf", "convert_texture_format=0;",
                   [](const Folders& f) {
                       saveImage(f.outside / "small.png", 4, 4, u"image/png");
                       makeSparse(f.scene / "huge.png", readAll(f.outside / "small.png"), kTwoGiB + 100);
                       return sceneWithTexture(f, "huge.png");
                   },
                   false, 0, "Warning: Texture file left out, it is larger than an image file can be (2147483748 bytes) : ",
                   0, ""},
        HostileRow{"sparse_file_of_1_5_gib_named_tga_converted", "glb", "convert_texture_format=2;",
                   [](const Folders& f) {
                       makeSparse(f.scene / "huge.tga", "", kTwoGiB / 4 * 3);
                       return sceneWithTexture(f, "huge.tga");
                   },
                   false, 0, "Warning: Texture file left out, it is not a complete image of a kind that can be read : ", 0,
                   ""},
        // Coordinates too far apart for Draco's quantisation: the mesh is written plain and exact.
        HostileRow{"draco_quad_from_minus_to_plus_1_71e38", "glb", "",
                   [](const Folders& f) {
                       saveImage(f.scene / "wood.png", 8, 8, u"image/png");
                       const fs::path scene = f.scene / "scene.json";
                       writeAll(scene, texturedScene("wood.png", "1.71e38"));
                       return scene;
                   },
                   false, 0, "Warning: Mesh \"quadShape\" is written without Draco compression: ", 1, ""},
        // A failed plain glTF export takes the output folder it made, and the textures copied into
        // it, away again.
        HostileRow{"failed_gltf_export_into_a_new_folder", "gltf", "output_buffer=0;",
                   [](const Folders& f) {
                       saveImage(f.scene / "wood.png", 300, 200, u"image/png");
                       const fs::path scene = f.scene / "scene.json";
                       writeAll(scene, texturedScene("wood.png", "1e39"));  // beyond every float
                       return scene;
                   },
                   false, 1, "Error: Not a finite number in position 0 of mesh \"quadShape\"",
                   -1, ""},
        HostileRow{"failed_draco_gltf_export_with_previews_into_a_new_folder", "gltf", "make_preload_texture=1;",
                   [](const Folders& f) {
                       saveImage(f.scene / "wood.png", 300, 200, u"image/png");
                       const fs::path scene = f.scene / "scene.json";
                       writeAll(scene, texturedScene("wood.png", "1e39"));
                       return scene;
                   },
                   false, 1, "Error: Not a finite number in position 0 of mesh \"quadShape\"",
                   -1, ""},
        // Odd temporary folders: the binary kinds work in a folder made there and leave nothing in it.
        HostileRow{"temporary_folder_is_a_file", "vrm", "",
                   [](const Folders& f) { return sceneWithTexture(f, "none.png"); },
                   false, 2, "(TMPDIR) is not a folder; exports work in a folder made there", -1, "",
                   [](const Folders& f) {
                       writeAll(f.root / "tmp-file", "not a folder");
                       return (f.root / "tmp-file").string();
                   }},
        HostileRow{"temporary_folder_relative_to_the_current_folder", "glb", "",
                   [](const Folders& f) {
                       fs::create_directories(f.current / "relative tmp");
                       saveImage(f.scene / "wood.png", 8, 8, u"image/png");
                       return sceneWithTexture(f, "wood.png");
                   },
                   false, 0, "", 1, "", [](const Folders&) { return std::string("relative tmp"); }},
        HostileRow{"temporary_folder_through_a_link_with_a_quote_and_slashes", "vrm", "",
                   [](const Folders& f) {
                       fs::create_directory_symlink(f.temporary, f.root / "it's tmp");
                       saveImage(f.scene / "wood.png", 8, 8, u"image/png");
                       return sceneWithTexture(f, "wood.png");
                   },
                   false, 0, "", 1, "", [](const Folders& f) { return (f.root / "it's tmp").string() + "//"; }}),
    [](const ::testing::TestParamInfo<HostileRow>& info) { return std::string(info.param.name); });

}  // namespace
