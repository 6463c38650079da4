// The converted files and previews, checked by the Khronos glTF validator as the images of a
// small document: each must be recognised in the format its name and MIME type say, at the
// expected size.
#include "texture/texture_conversion.h"

#include "gltf_validator.h"
#include "run_command.h"
#include "test_images.h"

#include <picojson.h>

using namespace test_images;

namespace {

// Runs the validator script with --json on the file, discarding stderr, and keeps stdout only up
// to its last closing brace. If no brace is printed it returns an empty string, which the parse
// check below then reports.
std::string validatorJson(const std::string& file) {
    const std::string command = "node " + tarnwick_test::shellQuote(std::string(TARNWICK_TOOLS_DIR) + "/validate.mjs") +
                                " --json " + tarnwick_test::shellQuote(file) + " 2>/dev/null";
    // Only the output half of the command's result is used, so a non-zero exit status is not
    // checked here.
    const std::string output = tarnwick_test::runCommand(command, "").second;
    // The report is followed by the one-line summary.
    const size_t end = output.rfind('}');
    return end == std::string::npos ? std::string() : output.substr(0, end + 1);
}

}  // namespace

TEST(KhronosValidator, RecognisesConvertedTexturesAndPreviews) {
    TempFolder folder;
    writeTiff(folder / "stone.tif", pattern(300, 200, 3));
    writeBmp(folder / "brick.bmp", pattern(64, 32, 3));
    writePng(folder / "wood.png", ramp(512, 256, 4));

    struct Expected {
        std::string uri, mimeType;
        int width, height;
    };
    // The preview sizes scale the longer side to 128 and round the other down: 200 × 128 / 300 =
    // 85.3 gives 85, and 256 × 128 / 512 gives 64.
    const std::vector<Expected> images = {
        {"stone.png", "image/png", 300, 200},   {"stone.jpg", "image/jpeg", 300, 200},
        {"brick.png", "image/png", 64, 32},     {"wood.jpg", "image/jpeg", 512, 256},
        {"stone_s0.png", "image/png", 128, 85}, {"wood_s0.jpg", "image/jpeg", 128, 64},
    };
    // Each destination's extension matches the MIME type listed for it above.
    ASSERT_TRUE(ovo::gltf::convertTextureFile(folder / "stone.tif", folder / "stone.png"));
    ASSERT_TRUE(ovo::gltf::convertTextureFile(folder / "stone.tif", folder / "stone.jpg"));
    ASSERT_TRUE(ovo::gltf::convertTextureFile(folder / "brick.bmp", folder / "brick.png"));
    ASSERT_TRUE(ovo::gltf::convertTextureFile(folder / "wood.png", folder / "wood.jpg"));
    ASSERT_TRUE(ovo::gltf::makePreloadTexture(folder / "stone.tif", folder / "stone_s0.png", 256, 128));
    ASSERT_TRUE(ovo::gltf::makePreloadTexture(folder / "wood.png", folder / "wood_s0.jpg", 256, 128));

    // Builds the glTF 2.0 document by hand. Image i, texture i (with source i) and material i line
    // up, so every image is referenced and the validator reads each one.
    std::string document = R"({"asset":{"version":"2.0"},"images":[)";
    std::string textures, materials;
    for (size_t i = 0; i < images.size(); ++i) {
        // No comma comes before the first element, which keeps each JSON array valid.
        const std::string comma = i ? "," : "";
        document += comma + R"({"uri":")" + images[i].uri + R"(","mimeType":")" + images[i].mimeType + R"("})";
        textures += comma + R"({"source":)" + std::to_string(i) + "}";
        materials += comma + R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":)" + std::to_string(i) + "}}}";
    }
    document += R"(],"textures":[)" + textures + R"(],"materials":[)" + materials + "]}";
    writeBytes(folder / "check.gltf", document);

    const auto result = tarnwick_test::validateWithKhronos(folder / "check.gltf");
    EXPECT_TRUE(result.ok()) << result.output;

    picojson::value report;
    // The report comes from a second validator run. picojson::parse returns an empty string on
    // success.
    const std::string error = picojson::parse(report, validatorJson(folder / "check.gltf"));
    ASSERT_TRUE(error.empty()) << error;
    std::map<std::string, std::pair<double, double>> sizes;
    // Resources without an "image" object are skipped. Widths and heights arrive as JSON numbers
    // (doubles) and are compared with the int expectations.
    for (const auto& resource : report.get("info").get("resources").get<picojson::array>()) {
        if (!resource.get("image").is<picojson::object>()) continue;
        const std::string uri = resource.get("uri").to_str();
        sizes[uri] = {resource.get("image").get("width").get<double>(), resource.get("image").get("height").get<double>()};
    }
    for (const Expected& image : images) {
        // This is an ASSERT, not an EXPECT, because the indexing below would insert a zero pair
        // for a missing URI.
        ASSERT_TRUE(sizes.count(image.uri)) << image.uri << " not recognised as an image";
        EXPECT_EQ(sizes[image.uri].first, image.width) << image.uri;
        EXPECT_EQ(sizes[image.uri].second, image.height) << image.uri;
    }
}
