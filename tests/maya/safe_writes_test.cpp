// Writing safely through the commands, one row per fault: links planted at output names, a write
// that fails part way, exports running at once into one document, a texture named like the
// buffer file, option texts that are not UTF-8. Each row ends with its status and message, the
// output is whole (checked by the Khronos validator and read back) or the earlier one is kept
// byte for byte, and nothing is made outside the output and temporary folders.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "gltf_validator.h"
#include "platform/imaging.h"

namespace fs = std::filesystem;
using namespace tarnwick_test;

namespace {

// The example scenes and textures in the source tree. The tests only read them and export from
// them.
const fs::path kExamples = fs::path(TARNWICK_SOURCE_DIR) / "examples";

// Reads the whole file as bytes. A file that cannot be opened gives an empty string.
std::string readBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream truncates the file and is closed at the end of the statement, so the bytes
// are on disk before the next line runs.
void writeBytes(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Every file below the folder with its content.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    // A missing folder gives an empty map, so a folder that never appears compares equal to an
    // earlier empty snapshot.
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        // The link test comes first because is_regular_file follows links. A link is recorded by
        // its target, never by the target's bytes, so replacing a link with a real file changes
        // the snapshot.
        files[name] = entry.is_symlink() ? "link to " + fs::read_symlink(entry.path()).string()
                                         : entry.is_regular_file() ? readBytes(entry.path()) : "folder";
    }
    return files;
}

// Each test gets its own root with four subfolders: out, tmp, cwd and outside. TearDown checks
// that the command touched only out.
class SafeWrites : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep parallel runs, and tests within one run, from sharing
        // a root.
        root = fs::temp_directory_path() /
               ("tarnwick-safe-writes-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears a root that an earlier failing run left behind, since TearDown keeps the root
        // whenever a test fails.
        fs::remove_all(root);
        for (const fs::path& p : {out, temporary, cwd, outside}) fs::create_directories(root / p);
        // Files that planted links point at. Their snapshot is compared in TearDown to prove that
        // no export wrote through a link.
        writeBytes(root / outside / "victim.gltf", "precious document");
        writeBytes(root / outside / "victim.bin", "precious buffer");
        outsideBefore = snapshot(root / outside);
    }
    void TearDown() override
    {
        // Nothing was made where the command ran, in the temporary folder or beside the output.
        EXPECT_TRUE(fs::is_empty(root / cwd));
        EXPECT_TRUE(fs::is_empty(root / temporary));
        EXPECT_EQ(snapshot(root / outside), outsideBefore);
        // "maps" and "scene.json" are made by the texture test itself. Any other name in the root
        // means the command wrote somewhere it should not.
        const std::set<std::string> allowed = {"cwd", "maps", "outside", "out", "scene.json", "tmp"};
        for (const auto& entry : fs::directory_iterator(root))
            EXPECT_EQ(allowed.count(entry.path().filename().string()), 1u) << entry.path();
        // On failure the root is kept so its files can be inspected.
        if (!HasFailure()) fs::remove_all(root);
    }

    // The command's words behind "env -C cwd TMPDIR=tmp", optionally under a file-size limit in
    // KiB (a write past it fails as on a full disk).
    CommandResult run(const std::vector<std::string>& command, int fileSizeLimitKiB = 0)
    {
        // The command runs with cwd as its working folder and tmp as TMPDIR, so a stray relative
        // or temporary file shows up in TearDown's emptiness checks.
        std::vector<std::string> words = {"env", "-C", (root / cwd).string(), "TMPDIR=" + (root / temporary).string()};
        if (fileSizeLimitKiB > 0) {
            // Ignoring XFSZ makes a write past the limit fail with "File too large" instead of
            // killing the process. bash counts ulimit -f in 1024-byte blocks, so the limit is in
            // KiB. The trailing "bash" becomes $0, so exec "$@" runs exactly the command's words.
            words.insert(words.end(), {"bash", "-c",
                                       "trap '' XFSZ; ulimit -f " + std::to_string(fileSizeLimitKiB) + "; exec \"$@\"",
                                       "bash"});
        }
        words.insert(words.end(), command.begin(), command.end());
        return runCommand(words);
    }

    // Words for the tarnwick-export-kind binary. It exports the scene to the output path as the
    // given kind with the given option string.
    std::vector<std::string> exportKind(const std::string& kind, const fs::path& scene, const fs::path& output,
                                        const std::string& options)
    {
        return {binaryPath("tarnwick-export-kind"), "--kind", kind, "--options", options, scene.string(),
                output.string()};
    }

    // The document parses, its buffer file holds byteLength bytes, every image uri names a file
    // beside it, and the Khronos validator finds no error.
    void expectWholeDocument(const fs::path& gltf)
    {
        // Only the first buffer is checked. The glTF JSON parsed here keeps numbers as doubles, so
        // sizes are compared as doubles.
        const picojson::value document = readJson(gltf);
        ASSERT_TRUE(document.is<picojson::object>()) << gltf;
        const picojson::value& buffer = document.get("buffers").get(0);
        const fs::path bin = gltf.parent_path() / buffer.get("uri").get<std::string>();
        ASSERT_TRUE(fs::is_regular_file(bin)) << bin;
        EXPECT_EQ(static_cast<double>(fs::file_size(bin)), buffer.get("byteLength").get<double>()) << gltf;
        if (document.contains("images")) {
            for (const picojson::value& image : document.get("images").get<picojson::array>())
                EXPECT_TRUE(fs::is_regular_file(gltf.parent_path() / image.get("uri").get<std::string>()))
                    << image.serialize();
        }
        const ValidatorResult validation = validateWithKhronos(gltf.string());
        EXPECT_TRUE(validation.ok()) << gltf << "\n" << validation.output;
    }

    // Relative names, always joined to root before use.
    const fs::path out = "out", temporary = "tmp", cwd = "cwd", outside = "outside";
    fs::path root;
    std::map<std::string, std::string> outsideBefore;
};

// Textures exported as .jpg files (as the file list in the concurrent test shows) and plain
// buffers. Output_buffer=1 in other tests is the Draco form.
const std::string kPlainJpeg = "convert_texture_format=1;output_buffer=0;";

TEST_F(SafeWrites, LinksAtTheOutputNamesAreReplacedAndTheirTargetsKept)
{
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // output name -> file outside
        // When set, output_onefile=0 is added, and the export writes a scene index prop.json that
        // the link may sit at.
        bool perMesh = false;                                     // the per-mesh mode and its scene index
    };
    const Row rows[] = {
        {"document", {{"prop.gltf", "victim.gltf"}}},
        {"buffer", {{"prop.bin", "victim.bin"}}},
        {"both", {{"prop.gltf", "victim.gltf"}, {"prop.bin", "victim.bin"}}},
        {"link to a file not there yet", {{"prop.bin", "new.bin"}}},
        {"scene index", {{"prop.json", "victim.gltf"}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The export writes into a folder named after the document's stem, so out/prop.gltf ends
        // up as out/prop/prop.gltf. Each row starts from an empty out.
        fs::remove_all(root / out);
        fs::create_directories(root / out / "prop");
        for (const auto& [name, target] : row.links) fs::create_symlink(root / outside / target, root / out / "prop" / name);

        const CommandResult result = run(exportKind("gltf", kExamples / "prop.json", root / out / "prop.gltf",
                                                    kPlainJpeg + (row.perMesh ? "output_onefile=0;" : "")));
        EXPECT_EQ(result.exitCode, 0) << result.output;
        // Each name is now a real file. That the link targets kept their bytes is checked by
        // TearDown's snapshot of outside.
        for (const auto& [name, target] : row.links) EXPECT_FALSE(fs::is_symlink(root / out / "prop" / name)) << name;
        if (row.perMesh) EXPECT_TRUE(readJson(root / out / "prop" / "prop.json").is<picojson::object>());
        else expectWholeDocument(root / out / "prop" / "prop.gltf");
    }
}

TEST_F(SafeWrites, AWriteThatFailsPartWayKeepsTheEarlierExportAndSaysWhy)
{
    const fs::path gltf = root / out / "prop.gltf";
    ASSERT_EQ(run(exportKind("gltf", kExamples / "prop.json", gltf, kPlainJpeg)).exitCode, 0);
    // The snapshot of the first, complete export that the failing write must leave byte for byte.
    const auto earlier = snapshot(root / out);

    // Draco buffers this time, so that a replaced pair would differ; the 8 KiB limit lets the
    // texture copies through and stops the 15 KB document.
    const CommandResult result =
        run(exportKind("gltf", kExamples / "prop.json", gltf, "convert_texture_format=1;output_buffer=1;"), 8);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    // The message names the document in the prop folder and ends with the system's reason for the
    // failed write.
    EXPECT_NE(result.output.find("Couldn't write glTF outputfile : " + (root / out / "prop" / "prop.gltf").string() +
                                 ": File too large\n"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(snapshot(root / out), earlier);
    expectWholeDocument(root / out / "prop" / "prop.gltf");
}

TEST_F(SafeWrites, ExportsRunningAtOnceIntoOneDocumentLeaveAWholeOne)
{
    const fs::path gltf = root / out / "prop.gltf";
    // Each word is shell-quoted so paths survive being joined into one bash -c line.
    const auto quoted = [](const std::vector<std::string>& words) {
        std::string text;
        for (const std::string& w : words) text += shellQuote(w) + " ";
        return text;
    };
    const std::string plain = quoted(exportKind("gltf", kExamples / "prop.json", gltf, kPlainJpeg));
    const std::string draco =
        quoted(exportKind("gltf", kExamples / "prop.json", gltf, "convert_texture_format=1;output_buffer=1;"));
    // Six rounds give the two writers several chances to interleave.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const CommandResult result =
            run({"bash", "-c", plain + ">/dev/null & a=$!; " + draco + ">/dev/null & b=$!; wait $a; ra=$?; wait $b; echo $ra $?"});
        EXPECT_EQ(result.output, "0 0\n");
        const picojson::value document = readJson(root / out / "prop" / "prop.gltf");
        const picojson::value& buffer = document.get("buffers").get(0);
        // A buffer whose size matches the document's byteLength shows that the document and the
        // buffer came from the same export.
        EXPECT_EQ(static_cast<double>(fs::file_size(root / out / "prop" / "prop.bin")),
                  buffer.get("byteLength").get<double>());
    }
    expectWholeDocument(root / out / "prop" / "prop.gltf");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root / out / "prop")) names.insert(entry.path().filename().string());
    // Only the document, its buffer and the four textures remain, so no temporary file of either
    // writer is left in the output folder.
    EXPECT_EQ(names, (std::set<std::string>{"label.jpg", "normal.jpg", "paint.jpg", "prop.bin", "prop.gltf", "wood.jpg"}));
}

// The prop scene with its wood texture taken from a file named prop.bin, the name of the buffer
// file a prop.gltf export writes. Its content is JPEG, the type a file of that extension is
// labelled with (a texture whose content is not that type is left out).
TEST_F(SafeWrites, ATextureNamedLikeTheBufferFileKeepsItsOwnFile)
{
    // Sits in the root, not in out, and is on TearDown's allowed list.
    fs::create_directories(root / "maps");
    {
        ovo::platform::Image image;
        image.width = image.height = 16;
        image.channels = 3;
        // A 16 by 16 RGB pattern. The values i*7 wrap modulo 256 in the cast.
        for (int i = 0; i < 16 * 16 * 3; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i * 7));
        bool saved = false;
        // Saves with whichever encoder reports the image/jpeg MIME type. saved stays false if
        // there is none.
        for (const auto& encoder : ovo::platform::getImageEncoders())
            if (encoder.mimeType == u"image/jpeg")
                saved = ovo::platform::saveImageFile(image, (root / "maps" / "wood.jpg").string(), encoder.clsid);
        ASSERT_TRUE(saved);
    }
    const std::string jpeg = readBytes(root / "maps" / "wood.jpg");
    // The same JPEG bytes under the buffer file's name, so a copy that collided with the buffer
    // would be visible.
    writeBytes(root / "maps" / "prop.bin", jpeg);
    std::string scene = readBytes(kExamples / "prop.json");
    const std::string from = "\"textures/wood.png\"";
    ASSERT_NE(scene.find(from), std::string::npos);
    // The wood texture now points at the absolute path of maps/prop.bin.
    scene.replace(scene.find(from), from.size(), "\"" + (root / "maps" / "prop.bin").string() + "\"");
    // The other textures stay where the example has them.
    for (size_t at = scene.find("\"textures/"); at != std::string::npos; at = scene.find("\"textures/", at))
        scene.replace(at + 1, 0, (kExamples / "").string());
    writeBytes(root / "scene.json", scene);

    {
        SCOPED_TRACE("plain glTF");
        const fs::path gltf = root / out / "prop.gltf";
        const CommandResult result = run(exportKind("gltf", root / "scene.json", gltf, "convert_texture_format=0;output_buffer=0;"));
        EXPECT_EQ(result.exitCode, 0) << result.output;
        const fs::path document = root / out / "prop" / "prop.gltf";
        expectWholeDocument(document);
        std::set<std::string> uris;
        const picojson::value json = readJson(document);
        for (const picojson::value& image : json.get("images").get<picojson::array>())
            uris.insert(image.get("uri").get<std::string>());
        // The texture copy is renamed prop_2.bin so the buffer's prop.bin cannot overwrite it.
        // Four images are expected in all, and none may refer to prop.bin.
        EXPECT_EQ(uris.count("./prop_2.bin"), 1u);
        EXPECT_EQ(uris.count("./prop.bin"), 0u);
        EXPECT_EQ(uris.size(), 4u);
        // The renamed copy still holds the JPEG bytes.
        EXPECT_EQ(readBytes(root / out / "prop" / "prop_2.bin"), jpeg);
    }
    {
        SCOPED_TRACE("binary glTF");
        const fs::path glb = root / out / "prop.glb";
        const CommandResult result = run(exportKind("glb", root / "scene.json", glb, "convert_texture_format=0;output_buffer=1;"));
        EXPECT_EQ(result.exitCode, 0) << result.output;
        picojson::value json;
        std::uint32_t binLength = 0;
        ASSERT_TRUE(readContainer(glb, json, binLength));
        // Every embedded image holds the bytes of one of the scene's texture files, never the
        // (Draco) mesh data of the buffer file.
        std::set<std::string> textures;
        for (const auto& entry : fs::directory_iterator(kExamples / "textures")) textures.insert(readBytes(entry.path()));
        textures.insert(jpeg);
        const std::string bytes = readBytes(glb);
        std::uint32_t jsonLength = 0;
        // Reads the JSON chunk's length, a little-endian 32-bit value at byte 12, right after the
        // 12-byte GLB header.
        for (int i = 3; i >= 0; --i) jsonLength = (jsonLength << 8) | static_cast<unsigned char>(bytes[12 + i]);
        // 20 is the 12-byte header plus the JSON chunk's 8-byte header. For example, a 1000-byte
        // JSON chunk puts the BIN data at byte 1028.
        const size_t binStart = 20 + size_t(jsonLength) + 8;  // after the JSON chunk and the BIN chunk's header
        if (json.contains("images")) {
            for (const picojson::value& image : json.get("images").get<picojson::array>()) {
                const picojson::value& view =
                    json.get("bufferViews").get(static_cast<size_t>(image.get("bufferView").get<double>()));
                // A buffer view without byteOffset starts at 0, as in glTF.
                const size_t offset = view.contains("byteOffset") ? static_cast<size_t>(view.get("byteOffset").get<double>()) : 0;
                const size_t length = static_cast<size_t>(view.get("byteLength").get<double>());
                ASSERT_LE(binStart + offset + length, bytes.size());
                // Each image's bytes must equal exactly one texture file, the planted JPEG
                // included, and never the buffer's mesh data.
                EXPECT_EQ(textures.count(bytes.substr(binStart + offset, length)), 1u) << image.serialize();
            }
        }
    }
}

TEST_F(SafeWrites, OptionTextsThatAreNotUtf8AreReplacedInTheWrittenAvatar)
{
    const fs::path vrm = root / out / "avatar.vrm";
    // Both option values hold bytes that are not valid UTF-8. The export must still succeed and
    // warn once per key.
    const CommandResult result =
        run({binaryPath("tarnwick"), "--options", "vrm_product_title=Caf\xE9;vrm_product_author=\xFF\xFE;",
             (kExamples / "avatar.json").string(), vrm.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    for (const char* key : {"vrm_product_title", "vrm_product_author"}) {
        EXPECT_NE(result.output.find(std::string("Warning: the option ") + key +
                                     " is not valid UTF-8; its invalid bytes were replaced with U+FFFD.\n"),
                  std::string::npos)
            << result.output;
    }
    picojson::value json;
    std::uint32_t binLength = 0;
    ASSERT_TRUE(readContainer(vrm, json, binLength));
    const picojson::value& meta = json.get("extensions").get("VRM").get("meta");
    // Valid bytes are kept, and each invalid byte becomes the three-byte UTF-8 encoding of U+FFFD.
    // So the author's two invalid bytes give two replacement characters.
    EXPECT_EQ(meta.get("title").get<std::string>(), "Caf\xEF\xBF\xBD");
    EXPECT_EQ(meta.get("author").get<std::string>(), "\xEF\xBF\xBD\xEF\xBF\xBD");
    // The replaced texts must still give a file the Khronos validator accepts.
    const ValidatorResult validation = validateWithKhronos(vrm.string());
    EXPECT_TRUE(validation.ok()) << validation.output;
}

// Every write failure names the file and, after it, the system's reason.
TEST_F(SafeWrites, WriteFailuresNameTheSystemsReason)
{
    // prepare shapes the empty output folder before the command runs. line is the exact error text
    // expected in the output.
    struct Row {
        const char* name;
        std::function<void(const fs::path& out)> prepare;
        std::vector<std::string> command;
        std::string line;
        bool untouched;  // nothing in the output folder changes (else the textures are copied)
    };
    const fs::path o = root / out;
    // The first three rows fail before anything is written. The last two fail on the buffer or the
    // scene index after the textures were already copied.
    const Row rows[] = {
        {"container in a missing folder", [](const fs::path&) {},
         {binaryPath("tarnwick"), (kExamples / "avatar.json").string(), (o / "missing" / "a.vrm").string()},
         "Error: Couldn't write the output file : " + (o / "missing" / "a.vrm").string() +
             ": No such file or directory; the folder " + (o / "missing").string() + " must exist before the export.\n",
         true},
        // (A folder at the container's name is refused by the commands before any export.)
        {"container under a file", [](const fs::path& out) { std::ofstream(out / "plain") << "x"; },
         exportKind("glb", kExamples / "prop.json", o / "plain" / "a.glb", kPlainJpeg),
         "Error: Couldn't write the output file : " + (o / "plain" / "a.glb").string() + ": Not a directory; the folder " +
             (o / "plain").string() + " must exist before the export.\n",
         true},
        {"plain output in a missing folder", [](const fs::path&) {},
         exportKind("gltf", kExamples / "prop.json", o / "missing" / "prop.gltf", kPlainJpeg),
         "Error: Couldn't write the output file : " + (o / "missing" / "prop.gltf").string() +
             ": No such file or directory; the folder " + (o / "missing").string() + " must exist before the export.\n",
         true},
        {"folder at the buffer's name", [](const fs::path& out) { fs::create_directories(out / "prop" / "prop.bin"); },
         exportKind("gltf", kExamples / "prop.json", o / "prop.gltf", kPlainJpeg),
         "Couldn't write bin outputfile :" + (o / "prop" / "prop.bin").string() + ": Is a directory\n", false},
        {"folder at the scene index's name", [](const fs::path& out) { fs::create_directories(out / "prop" / "prop.json"); },
         exportKind("gltf", kExamples / "prop.json", o / "prop.gltf", "output_onefile=0;"),
         "Error: Couldn't write the scene index file : " + (o / "prop" / "prop.json").string() + ": Is a directory\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a fresh, empty output folder.
        fs::remove_all(o);
        fs::create_directories(o);
        row.prepare(o);
        const auto before = snapshot(o);
        const CommandResult result = run(row.command);
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_NE(result.output.find(row.line), std::string::npos) << result.output;
        // When textures were copied, the check is only that no document was left behind.
        if (row.untouched) EXPECT_EQ(snapshot(o), before);
        else EXPECT_FALSE(fs::exists(o / "prop" / "prop.gltf"));
    }
}

}  // namespace
