// The commands of the README, run as written from a folder laid out like a fresh clone, each
// checked for what the sentence beside it says: the runner commands (with examples/ and build/
// beside each other), and the main job, scripts/export-example, for each kind of output.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "gltf_validator.h"

namespace fs = std::filesystem;
using namespace tarnwick_test;

namespace {

// The indented command lines of the README that start the built commands (and the folder they
// write into), without the comment after them.
std::vector<std::string> readmeCommands(const std::vector<std::string>& starts = {"build/bin/", "mkdir "})
{
    std::ifstream in(fs::path(TARNWICK_SOURCE_DIR) / "README.md");
    std::vector<std::string> commands;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("    ", 0) != 0) continue;
        std::string command = line.substr(4);
        if (std::none_of(starts.begin(), starts.end(), [&](const std::string& s) { return command.rfind(s, 0) == 0; }))
            continue;
        const size_t comment = command.find("  #");
        if (comment != std::string::npos) command = command.substr(0, comment);
        command.erase(command.find_last_not_of(' ') + 1);
        commands.push_back(command);
    }
    return commands;
}

std::set<std::string> meshNames(const picojson::value& json)
{
    std::set<std::string> names;
    for (const picojson::value& mesh : json.get("meshes").get<picojson::array>()) names.insert(mesh.get("name").to_str());
    return names;
}

std::set<std::string> nodeNames(const picojson::value& json)
{
    std::set<std::string> names;
    for (const picojson::value& node : json.get("nodes").get<picojson::array>())
        if (node.contains("name")) names.insert(node.get("name").to_str());
    return names;
}

picojson::value containerJson(const fs::path& file)
{
    picojson::value json;
    std::uint32_t binLength = 0;
    EXPECT_TRUE(readContainer(file, json, binLength)) << file;
    return json;
}

struct Claim {
    const char* marker;  // a text of the command line that picks the claim
    std::function<void(const fs::path& clone, const std::string& out)> check;
};

void expectValid(const fs::path& file)
{
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    const ValidatorResult r = validateWithKhronos(file.string());
    EXPECT_TRUE(r.ok()) << file << "\n" << r.output;
}

const Claim claims[] = {
    {"mkdir -p out", [](const fs::path& clone, const std::string&) { EXPECT_TRUE(fs::is_directory(clone / "out")); }},
    {"--list",
     [](const fs::path&, const std::string& out) {
         EXPECT_NE(out.find("Tarnwick ver1.5.4"), std::string::npos) << out;
         EXPECT_NE(out.find("Translator \"VRM Export\": writes"), std::string::npos) << out;
     }},
    {"examples/avatar.json out/avatar.vrm",
     [](const fs::path& clone, const std::string& out) {
         expectValid(clone / "out" / "avatar.vrm");
         EXPECT_EQ(meshNames(containerJson(clone / "out" / "avatar.vrm")),
                   (std::set<std::string>{"BodyShape", "FaceShape"})) << out;
     }},
    {"--select Body",
     [](const fs::path& clone, const std::string&) {
         expectValid(clone / "out" / "body.vrm");
         EXPECT_EQ(meshNames(containerJson(clone / "out" / "body.vrm")), std::set<std::string>{"BodyShape"});
     }},
    {"vrm_product_title=Demo;",
     [](const fs::path& clone, const std::string&) {
         expectValid(clone / "out" / "demo.vrm");
         const picojson::value json = containerJson(clone / "out" / "demo.vrm");
         const picojson::value meta = json.get("extensions").get("VRM").get("meta");
         EXPECT_EQ(meta.get("title").to_str(), "Demo");
         // One key changed: the others keep the registered defaults, so textures are still JPEG.
         EXPECT_EQ(meta.get("licenseName").to_str(), "CC_BY");
         for (const picojson::value& image : json.get("images").get<picojson::array>())
             EXPECT_EQ(image.get("mimeType").to_str(), "image/jpeg");
     }},
    {"--select crate",
     [](const fs::path& clone, const std::string&) {
         expectValid(clone / "out" / "crate.glb");
         const std::set<std::string> names = nodeNames(containerJson(clone / "out" / "crate.glb"));
         EXPECT_TRUE(names.count("crate") && names.count("lamp") && names.count("label"));
         EXPECT_EQ(names.count("barrel"), 0u);
     }},
    {"output_onefile=0;",
     [](const fs::path& clone, const std::string&) {
         const fs::path folder = clone / "out" / "parts";
         EXPECT_TRUE(fs::is_regular_file(folder / "parts.json"));
         std::set<std::string> meshes;
         for (const auto& entry : fs::recursive_directory_iterator(folder)) {
             if (entry.path().extension() != ".gltf") continue;
             meshes.insert(entry.path().stem().string());
             expectValid(entry.path());
         }
         // Every mesh of the prop, each part in a folder of its own.
         EXPECT_EQ(meshes, (std::set<std::string>{"barrelShape", "crateShape", "labelShape", "lampShape"}));
     }},
};

TEST(ReadmeCommands, RunAsWrittenAndDoWhatTheirSentenceSays)
{
    const std::vector<std::string> commands = readmeCommands();
    ASSERT_GE(commands.size(), 5u) << "the README's runner commands were not found";

    const fs::path clone = fs::temp_directory_path() / ("tarnwick-readme-" + std::to_string(::getpid()));
    fs::remove_all(clone);
    fs::create_directories(clone / "tmp");
    fs::create_directory_symlink(fs::path(TARNWICK_SOURCE_DIR) / "examples", clone / "examples");
    fs::create_directory_symlink(fs::path(TARNWICK_BINARY_DIR), clone / "build");

    std::set<const Claim*> checked;
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const Claim* claim = nullptr;
        for (const Claim& c : claims)
            if (command.find(c.marker) != std::string::npos) claim = &c;
        ASSERT_NE(claim, nullptr) << "a README command without a check here";
        checked.insert(claim);
        const auto [status, output] =
            runCommand("cd " + shellQuote(clone.string()) + " && TMPDIR=" + shellQuote((clone / "tmp").string()) + " " +
                       command + " 2>&1 </dev/null");
        ASSERT_EQ(status, 0) << output;
        // Everything the README shows runs without a warning or an error.
        EXPECT_EQ(output.find(": warning: "), std::string::npos) << output;
        EXPECT_EQ(output.find("rror"), std::string::npos) << output;
        claim->check(clone, output);
    }
    EXPECT_EQ(checked.size(), std::size(claims)) << "a check here whose command left the README";
    EXPECT_TRUE(fs::is_empty(clone / "tmp"));
    fs::remove_all(clone);
}

// A folder laid out as a fresh clone of the project: the files git tracks (and new ones not yet
// committed, not the ignored ones), with their times, so that the setup script finds the npm
// readers already installed (tools/node_modules, which a clone gets from the setup script, is
// linked to this tree's) and installs nothing. No build folder: the command makes its own.
void makeFreshClone(const fs::path& clone)
{
    const fs::path source = TARNWICK_SOURCE_DIR;
    const auto [status, listing] = runCommand("git -C " + shellQuote(source.string()) +
                                              " ls-files -z --cached --others --exclude-standard 2>/dev/null");
    ASSERT_EQ(status, 0) << "the source tree is no git checkout: " << source;
    size_t files = 0;
    for (size_t at = 0, end; at < listing.size(); at = end + 1) {
        end = listing.find('\0', at);
        if (end == std::string::npos) end = listing.size();
        const fs::path relative = listing.substr(at, end - at);
        const fs::path from = source / relative, to = clone / relative;
        const fs::file_status kind = fs::symlink_status(from);
        if (!fs::exists(kind)) continue;  // removed here, not yet committed
        fs::create_directories(to.parent_path());
        if (fs::is_symlink(kind)) {
            fs::copy_symlink(from, to);
        } else {
            ASSERT_TRUE(fs::copy_file(from, to)) << relative;
            fs::last_write_time(to, fs::last_write_time(from));
        }
        ++files;
    }
    ASSERT_GT(files, 100u) << "too few tracked files listed";
    ASSERT_TRUE(fs::is_directory(source / "tools" / "node_modules")) << "scripts/setup has not installed the readers";
    fs::create_directory_symlink(source / "tools" / "node_modules", clone / "tools" / "node_modules");
}

// The BIN chunk of a container.
std::string containerBin(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 20) return "";
    std::uint32_t jsonLength = 0;
    std::memcpy(&jsonLength, bytes.data() + 12, 4);
    return bytes.size() < 28 + size_t(jsonLength) ? "" : bytes.substr(28 + size_t(jsonLength));
}

size_t linesStartingWith(const std::string& text, const std::string& start)
{
    size_t count = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) count += line.rfind(start, 0) == 0;
    return count;
}

struct MainJobClaim {
    const char* output;  // the output the README's command names
    std::function<void(const fs::path& clone, const fs::path& scratch)> check;
};

// What the README promises for each output: routed by its extension to the exporter of that kind.
const MainJobClaim mainJobClaims[] = {
    {"out/avatar.vrm",
     [](const fs::path& clone, const fs::path&) {
         const fs::path vrm = clone / "out" / "avatar.vrm";
         ASSERT_NO_FATAL_FAILURE(expectValid(vrm));
         const picojson::value json = containerJson(vrm);
         EXPECT_TRUE(json.get("extensions").contains("VRM"));
         EXPECT_EQ(meshNames(json), (std::set<std::string>{"BodyShape", "FaceShape"}));
         // A VRM reader opens it as a humanoid.
         const auto [status, report] =
             runCommand("node " + shellQuote(std::string(TARNWICK_TOOLS_DIR) + "/vrm_humanoid.mjs") + " " +
                        shellQuote(vrm.string()) + " 2>&1 </dev/null");
         EXPECT_EQ(status, 0) << report;
         EXPECT_NE(report.find("\"hips\""), std::string::npos) << report;
     }},
    {"out/prop.glb",
     [](const fs::path& clone, const fs::path& scratch) {
         const fs::path glb = clone / "out" / "prop.glb";
         ASSERT_NO_FATAL_FAILURE(expectValid(glb));
         const picojson::value json = containerJson(glb);
         EXPECT_FALSE(json.contains("extensions") && json.get("extensions").contains("VRM"));
         // Draco by default: every primitive decodes with Draco's own decoder to its triangles.
         ASSERT_TRUE(json.contains("extensionsRequired"));
         EXPECT_EQ(json.get("extensionsRequired").get(0).to_str(), "KHR_draco_mesh_compression");
         const std::string bin = containerBin(glb);
         int primitives = 0;
         for (const picojson::value& mesh : json.get("meshes").get<picojson::array>()) {
             for (const picojson::value& primitive : mesh.get("primitives").get<picojson::array>()) {
                 ASSERT_TRUE(primitive.contains("extensions"));
                 const picojson::value& draco = primitive.get("extensions").get("KHR_draco_mesh_compression");
                 const picojson::value& view = json.get("bufferViews").get(size_t(draco.get("bufferView").get<double>()));
                 const size_t offset = view.contains("byteOffset") ? size_t(view.get("byteOffset").get<double>()) : 0;
                 const size_t length = size_t(view.get("byteLength").get<double>());
                 ASSERT_LE(offset + length, bin.size());
                 const fs::path stream = scratch / ("primitive" + std::to_string(primitives) + ".drc");
                 const fs::path decoded = scratch / ("primitive" + std::to_string(primitives) + ".obj");
                 std::ofstream(stream, std::ios::binary) << bin.substr(offset, length);
                 const auto [status, messages] = runCommand("draco_decoder -i " + shellQuote(stream.string()) + " -o " +
                                                            shellQuote(decoded.string()) + " 2>&1 </dev/null");
                 ASSERT_EQ(status, 0) << messages;
                 std::ifstream in(decoded);
                 const std::string obj((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                 const size_t indices = size_t(json.get("accessors").get(size_t(primitive.get("indices").get<double>())).get("count").get<double>());
                 EXPECT_EQ(linesStartingWith(obj, "f "), indices / 3) << "primitive " << primitives;
                 ++primitives;
             }
         }
         EXPECT_GT(primitives, 0);
     }},
    {"out/prop.gltf",
     [](const fs::path& clone, const fs::path&) {
         // The document, its buffer and its textures in a folder of the output's name.
         EXPECT_FALSE(fs::exists(clone / "out" / "prop.gltf"));
         const fs::path document = clone / "out" / "prop" / "prop.gltf";
         ASSERT_NO_FATAL_FAILURE(expectValid(document));
         EXPECT_TRUE(fs::is_regular_file(clone / "out" / "prop" / "prop.bin"));
         const picojson::value json = readJson(document);
         ASSERT_TRUE(json.contains("images"));
         for (const picojson::value& image : json.get("images").get<picojson::array>()) {
             const std::string uri = image.get("uri").to_str();
             EXPECT_TRUE(fs::is_regular_file(clone / "out" / "prop" / uri)) << uri;
         }
     }},
};

// The main job as the README gives it, from a fresh clone: setup, build and export, one command
// line each. The build in the clone goes through the machine's compiler cache when it has one (it
// holds this build's objects, so CI does not compile the project twice).
TEST(ReadmeMainJob, ExportExampleRunsAsWrittenForEveryKindOfOutput)
{
#if defined(__SANITIZE_ADDRESS__)
    // The script builds and runs the plain programs whichever build runs this test.
    GTEST_SKIP() << "the plain build's run of this test covers it: the commands build no sanitizer programs";
#endif
    const std::vector<std::string> commands = readmeCommands({"scripts/export-example "});
    ASSERT_GE(commands.size(), 2u) << "the README's scripts/export-example commands were not found";

    const fs::path top = fs::temp_directory_path() / ("tarnwick-fresh-clone-" + std::to_string(::getpid()));
    const fs::path clone = top / "tarnwick", temporary = top / "tmp", scratch = top / "scratch";
    fs::remove_all(top);
    // The clone and its build go also when a check stops the test.
    const std::unique_ptr<const fs::path, void (*)(const fs::path*)> removeAtEnd(&top, [](const fs::path* p) {
        std::error_code ignored;
        fs::remove_all(*p, ignored);
    });
    for (const fs::path& folder : {clone, temporary, scratch}) fs::create_directories(folder);
    ASSERT_NO_FATAL_FAILURE(makeFreshClone(clone));
    ASSERT_FALSE(fs::exists(clone / "build"));

    std::string environment = "TMPDIR=" + shellQuote(temporary.string());
    if (runCommand("command -v ccache >/dev/null 2>&1").first == 0)
        environment += " CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache";

    std::set<const MainJobClaim*> checked;
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const auto [status, output] =
            runCommand("cd " + shellQuote(clone.string()) + " && export " + environment + " && " + command + " 2>&1 </dev/null");
        ASSERT_EQ(status, 0) << output;
        EXPECT_EQ(output.find(": warning: "), std::string::npos) << output;
        EXPECT_EQ(output.find("rror"), std::string::npos) << output;
        for (const MainJobClaim& claim : mainJobClaims) {
            const std::string output = claim.output;
            if (command.find(" " + output) == std::string::npos) continue;
            checked.insert(&claim);
            SCOPED_TRACE(output);
            claim.check(clone, scratch);
        }
        // Each export says where it went: the VRM kind through the module's translator.
        size_t exports = 0;
        for (size_t at = command.find("scripts/export-example "); at != std::string::npos;
             at = command.find("scripts/export-example ", at + 1))
            ++exports;
        EXPECT_EQ(linesStartingWith(output, "Exported "), exports) << output;
        if (command.find(".vrm") != std::string::npos) {
            EXPECT_NE(output.find("through \"VRM Export\""), std::string::npos) << output;
        }
    }
    EXPECT_EQ(checked.size(), std::size(mainJobClaims)) << "a kind of output the README no longer exports";
    EXPECT_TRUE(fs::is_empty(temporary));
}

}  // namespace
