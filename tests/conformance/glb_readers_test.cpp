/*
 * Writes the fixture humanoid as a .gltf, once without and once with its skin, converts each to a
 * .glb, and checks each .glb twice. The Khronos validator must accept it, and a Node script given
 * the .glb and the source PNGs must exit with 0.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "gltf/glb.h"
#include "gltf/gltf_writer.h"
#include "glb_scene_fixture.h"
#include "gltf_validator.h"
#include "model/options.h"
#include "run_command.h"
#include "test_folder.h"

namespace fs = std::filesystem;

namespace {

class GlbReaders : public tarnwick_test::TestFolder {
protected:
    void SetUp() override {
        // The process id in the folder name keeps concurrent runs apart; both loop passes reuse
        // the folder and overwrite its files.
        makeFolder("tarnwick_glb_readers_" + std::to_string(::getpid()));
        fs::create_directories(folder / "work");
    }
};

TEST_F(GlbReaders, SceneWithImagesPassesTheValidatorAndKeepsEveryImageByte) {
    for (bool skinned : {false, true}) {
        SCOPED_TRACE(skinned ? "skinned" : "static");
        const auto scene = conformance::makeHumanoidScene(folder / "work", skinned);
        auto options = std::make_shared<ovo::Options>();
        options->setString("generator_name", "Tarnwick");
        options->setString("generator_version", "ver1.5.4");
        const std::string gltf = (folder / "work" / "avatar.gltf").string();
        ASSERT_TRUE(ovo::gltf::writeGltfFiles(gltf, scene.root, options, false));
        const std::string glb = (folder / "avatar.glb").string();
        ASSERT_TRUE(ovo::gltf::convertGltfToGlb(gltf, glb));

        const auto validation = tarnwick_test::validateWithKhronos(glb);
        EXPECT_TRUE(validation.ok()) << validation.output;

        std::string command = "node " + tarnwick_test::shellQuote(std::string(TARNWICK_TOOLS_DIR) + "/glb_images.mjs") + " " +
                              tarnwick_test::shellQuote(glb);
        // The images go to the script in the order the scene first uses them; 2>&1 puts the
        // script's errors into the failure message.
        for (const auto& image : scene.imageFiles) command += " " + tarnwick_test::shellQuote(image.string());
        const auto [code, output] = tarnwick_test::runCommand(command + " 2>&1");
        EXPECT_EQ(code, 0) << output;
    }
}

}  // namespace
