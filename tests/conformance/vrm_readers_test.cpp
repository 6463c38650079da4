/*
 * Writes a rigged humanoid scene as a .vrm container, then checks the result in three ways: the
 * Khronos validator's verdict, the VRM humanoid bone table read straight from the container's JSON
 * chunk, and the bone table an external Node.js loader reports. The fixture gives each test
 * process its own folder, and the export goes through a plain .gltf in a work sub-folder before it
 * is packed. The test passes only if the loader's bone-to-node map equals the written one entry
 * for entry.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>

#include <picojson.h>

#include "gltf/glb.h"
#include "gltf/gltf_writer.h"
#include "glb_scene_fixture.h"
#include "gltf_validator.h"
#include "model/options.h"
#include "run_command.h"
#include "test_folder.h"

namespace fs = std::filesystem;

namespace {

// The JSON chunk of a container.
picojson::value containerJson(const fs::path& path) {
    // Reads the whole file. A file under 20 bytes has no room for the container header and the
    // JSON chunk header, so it yields a null value.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 20) return {};
    std::uint32_t length = 0;
    // Assembles the little-endian word at bytes 12 to 15, the JSON chunk's length; for example,
    // bytes 0x10 0x02 0x00 0x00 give 528.
    for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(bytes[12 + i]);
    picojson::value json;
    // The parser returns an empty text on success; otherwise the test records its message.
    EXPECT_EQ(picojson::parse(json, bytes.substr(20, length)), "");
    return json;
}

class VrmReaders : public tarnwick_test::TestFolder {
protected:
    void SetUp() override {
        // The process id keeps concurrent test runs from sharing a folder.
        makeFolder("tarnwick_vrm_readers_" + std::to_string(::getpid()));
        fs::create_directories(folder / "work");
    }
};

// A humanoid written as .vrm opens in three.js with three-vrm (run in Node.js), and the
// humanoid bones the loader reports are exactly those the extension maps.
TEST_F(VrmReaders, HumanoidOpensInThreeVrmWithTheMappedBones) {
    const auto scene = conformance::makeHumanoidScene(folder / "work");
    auto options = std::make_shared<ovo::Options>();
    options->setString("generator_name", "Tarnwick");
    options->setString("generator_version", "ver1.5.4");
    options->setInt("vrm_export", 1);
    options->setString("vrm_product_title", "Test Avatar");
    options->setString("vrm_product_author", "Tarnwick tests");
    options->setInt("vrm_license_commercial_usage", 0);
    const std::string gltf = (folder / "work" / "avatar.gltf").string();
    // The intermediate .gltf goes into the work sub-folder, so only the packed .vrm sits in the
    // test folder itself.
    ASSERT_TRUE(ovo::gltf::writeGltfFiles(gltf, scene.root, options, false));
    const fs::path vrm = folder / "avatar.vrm";
    ASSERT_TRUE(ovo::gltf::convertGltfToGlb(gltf, vrm.string()));

    const auto validation = tarnwick_test::validateWithKhronos(vrm.string());
    EXPECT_TRUE(validation.ok()) << validation.output;

    const picojson::value json = containerJson(vrm);
    ASSERT_TRUE(json.contains("extensions"));
    std::map<std::string, int> mapped;
    // humanBones is an array of {bone, node} entries. Picojson holds the node index as a double,
    // so it is cast back to an int.
    for (const auto& entry : json.get("extensions").get("VRM").get("humanoid").get("humanBones").get<picojson::array>())
        mapped[entry.get("bone").get<std::string>()] = static_cast<int>(entry.get("node").get<double>());
    const std::vector<std::string> required = {
        "hips", "spine", "chest", "upperChest", "neck", "head", "leftShoulder", "leftUpperArm", "leftLowerArm",
        "leftHand", "rightShoulder", "rightUpperArm", "rightLowerArm", "rightHand", "leftUpperLeg", "leftLowerLeg",
        "leftFoot", "leftToes", "rightUpperLeg", "rightLowerLeg", "rightFoot", "rightToes", "leftThumbProximal",
        "leftThumbIntermediate", "leftThumbDistal", "leftIndexProximal", "rightThumbProximal", "rightThumbDistal"};
    // The bone name is streamed so that a failure says which bone is missing.
    for (const auto& bone : required) EXPECT_TRUE(mapped.count(bone)) << bone;

    const auto& nodes = json.get("nodes").get<picojson::array>();
    // at() throws for an index past the node list, so a bad mapping fails the test with an
    // exception.
    auto nodeName = [&](int i) { return nodes.at(i).get("name").get<std::string>(); };
    EXPECT_EQ(nodeName(mapped["hips"]), "mixamorig:Hips");
    EXPECT_EQ(nodeName(mapped["chest"]), "mixamorig:Spine1");
    EXPECT_EQ(nodeName(mapped["leftLowerLeg"]), "mixamorig:LeftLeg");
    EXPECT_EQ(nodeName(mapped["rightUpperArm"]), "mixamorig:RightArm");
    EXPECT_EQ(nodeName(mapped["leftThumbIntermediate"]), "mixamorig:LeftHandThumb2");

    // Both paths are shell-quoted. The script must exit with status 0 and print one JSON report.
    const auto [code, output] = tarnwick_test::runCommand(
        "node " + tarnwick_test::shellQuote(std::string(TARNWICK_TOOLS_DIR) + "/vrm_humanoid.mjs") + " " +
        tarnwick_test::shellQuote(vrm.string()));
    ASSERT_EQ(code, 0) << output;
    picojson::value report;
    ASSERT_EQ(picojson::parse(report, output), "") << output;
    std::map<std::string, int> loaded;
    for (const auto& [bone, node] : report.get("humanBones").get<picojson::object>())
        loaded[bone] = static_cast<int>(node.get<double>());
    // Map equality demands the same bones and the same node indices, so an extra or a missing bone
    // fails.
    EXPECT_EQ(loaded, mapped);
    EXPECT_EQ(report.get("metaVersion").get<std::string>(), "0");
    // Matches the vrm_product_title option set above.
    EXPECT_EQ(report.get("title").get<std::string>(), "Test Avatar");
}

}  // namespace
