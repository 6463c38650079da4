// The runner commands of the README, run as written from a folder laid out like a fresh clone
// (examples/ and build/ beside each other), each checked for what the sentence beside it says.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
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

// The indented command lines of the README that start the built commands (and the folder they
// write into), without the comment after them.
std::vector<std::string> readmeCommands()
{
    std::ifstream in(fs::path(TARNWICK_SOURCE_DIR) / "README.md");
    std::vector<std::string> commands;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("    ", 0) != 0) continue;
        std::string command = line.substr(4);
        if (command.rfind("build/bin/", 0) != 0 && command.rfind("mkdir ", 0) != 0) continue;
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

}  // namespace
