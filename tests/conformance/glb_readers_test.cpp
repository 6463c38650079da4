#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "gltf/glb.h"
#include "gltf/gltf_writer.h"
#include "glb_scene_fixture.h"
#include "gltf_validator.h"
#include "model/options.h"

namespace fs = std::filesystem;

namespace {

// Runs a command and returns its exit code and output.
std::pair<int, std::string> run(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, "cannot start"};
    char block[4096];
    std::size_t n;
    while ((n = fread(block, 1, sizeof block, pipe)) > 0) output.append(block, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

class GlbReaders : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("tarnwick_glb_readers_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "work");
    }
    void TearDown() override {
        if (!std::getenv("TARNWICK_KEEP_TEST_FILES")) fs::remove_all(folder);
    }
    fs::path folder;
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
        for (const auto& image : scene.imageFiles) command += " " + tarnwick_test::shellQuote(image.string());
        const auto [code, output] = run(command);
        EXPECT_EQ(code, 0) << output;
    }
}

}  // namespace
