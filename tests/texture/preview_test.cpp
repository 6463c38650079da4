#include "texture/texture_conversion.h"

#include "test_images.h"

#include <cstdlib>
#include <functional>
#include <stb_image_resize.h>
#include "row_names.h"

using namespace test_images;

namespace {

// Points the system's temporary folder at a folder of the test for the test's duration.
class TemporaryFolderOverride {
public:
    explicit TemporaryFolderOverride(const std::string& folder) {
        if (const char* old = std::getenv("TMPDIR")) previous_ = old, hadPrevious_ = true;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderOverride() {
        if (hadPrevious_) setenv("TMPDIR", previous_.c_str(), 1);
        else unsetenv("TMPDIR");
    }

private:
    std::string previous_;
    bool hadPrevious_ = false;
};

}  // namespace

class Previews : public ::testing::Test {
protected:
    TempFolder folder;
    std::string at(const std::string& name) const { return folder / name; }
};

struct PreviewSizeRow {
    int width, height, channels;
    std::string destination;
    bool result;
    int previewWidth, previewHeight;  // 0: no file
};

class PreviewSizes : public Previews, public ::testing::WithParamInterface<PreviewSizeRow> {};

TEST_P(PreviewSizes, ScaleTheLongerSideToTheTarget) {
    const PreviewSizeRow& row = GetParam();
    writePng(at("source.png"), ramp(row.width, row.height, row.channels));
    const std::string destination = at("preview_s0" + row.destination);

    EXPECT_EQ(ovo::gltf::makePreloadTexture(at("source.png"), destination, 256, 128), row.result);
    if (row.previewWidth == 0) {
        EXPECT_FALSE(fs::exists(destination));
        return;
    }
    Pixels preview;
    ASSERT_TRUE(readBack(destination, preview));
    EXPECT_EQ(preview.width, row.previewWidth);
    EXPECT_EQ(preview.height, row.previewHeight);
    // JPEG keeps no alpha; BMP stores gray as RGB.
    int channels = row.channels;
    if (row.destination == ".jpg" && channels == 4) channels = 3;
    if (row.destination == ".bmp" && channels < 3) channels = 3;
    EXPECT_EQ(preview.channels, channels);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PreviewSizes,
    ::testing::Values(PreviewSizeRow{200, 100, 3, ".png", false, 0, 0},   // not above the limit
                      PreviewSizeRow{256, 256, 3, ".png", false, 0, 0},
                      PreviewSizeRow{257, 100, 3, ".jpg", true, 128, 49},
                      PreviewSizeRow{100, 257, 3, ".jpg", true, 49, 128},
                      PreviewSizeRow{1024, 512, 4, ".png", true, 128, 64},
                      PreviewSizeRow{300, 200, 3, ".png", true, 128, 85},
                      PreviewSizeRow{300, 200, 1, ".bmp", true, 128, 85},
                      PreviewSizeRow{300, 200, 4, ".jpg", true, 128, 85},
                      PreviewSizeRow{1000, 2, 3, ".png", true, 128, 1},  // the short side keeps one pixel
                      PreviewSizeRow{300, 200, 3, ".gif", false, 0, 0},
                      PreviewSizeRow{300, 200, 3, ".tga", true, 0, 0}),
    [](const auto& info) { return tarnwick_test::placedRowName(info.index, std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + " " + std::to_string(info.param.channels) + " channels to " + info.param.destination); });

TEST_F(Previews, KeepTheColoursOfTheImage) {
    writePng(at("flat.png"), uniform(400, 300, {12, 200, 77, 255}));
    ASSERT_TRUE(ovo::gltf::makePreloadTexture(at("flat.png"), at("flat_s0.png"), 256, 128));
    Pixels preview;
    ASSERT_TRUE(readBack(at("flat_s0.png"), preview));
    EXPECT_EQ(preview.data, uniform(128, 96, {12, 200, 77, 255}).data);
}

TEST_F(Previews, JpegPreviewsUseALowQuality) {
    writePng(at("busy.png"), pattern(512, 512, 3));
    ASSERT_TRUE(ovo::gltf::makePreloadTexture(at("busy.png"), at("low.jpg"), 256, 128));
    ASSERT_TRUE(ovo::gltf::convertTextureFile(at("busy.png"), at("high.jpg")));
    // The same image at quality 10 as a 128-pixel preview is far smaller per pixel than the
    // quality-95 conversion.
    const double lowPerPixel = double(fs::file_size(at("low.jpg"))) / (128 * 128);
    const double highPerPixel = double(fs::file_size(at("high.jpg"))) / (512 * 512);
    EXPECT_LT(lowPerPixel * 3, highPerPixel);
}

namespace {

std::string jpegBytes(const Pixels& p, int quality) {
    std::string bytes;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
        },
        &bytes, p.width, p.height, p.channels, p.data.data(), quality);
    return bytes;
}

}  // namespace

// The JPEG files are exactly what stb writes at the given quality from the decoded source: 95 for
// a conversion, 10 for a preview (after the library's default resize to the preview size).
TEST_F(Previews, JpegFilesAreWrittenAtTheirFixedQuality) {
    writePng(at("source.png"), ramp(300, 200, 3));
    Pixels decoded;
    ASSERT_TRUE(readBack(at("source.png"), decoded));
    Pixels small{128, 85, 3, std::vector<std::uint8_t>(128 * 85 * 3)};
    ASSERT_TRUE(stbir_resize_uint8(decoded.data.data(), 300, 200, 0, small.data.data(), 128, 85, 0, 3));

    const struct {
        const char* name;
        std::function<bool(const std::string&)> run;
        std::string expected;
    } rows[] = {
        {"conversion", [&](const std::string& d) { return ovo::gltf::convertTextureFile(at("source.png"), d); },
         jpegBytes(decoded, 95)},
        {"preview", [&](const std::string& d) { return ovo::gltf::makePreloadTexture(at("source.png"), d, 256, 128); },
         jpegBytes(small, 10)},
    };
    for (const auto& row : rows) {
        const std::string destination = at(std::string(row.name) + ".jpg");
        ASSERT_TRUE(row.run(destination)) << row.name;
        EXPECT_TRUE(readBytes(destination) == row.expected) << row.name;
    }
}

TEST_F(Previews, TiffSourcesGoThroughATemporaryFileThatIsRemoved) {
    const std::string temporary = at("tmp");
    fs::create_directories(temporary);
    writeBytes(temporary + "/tmp.png", "someone else's file");
    TemporaryFolderOverride override(temporary);

    for (const std::string name : {"a.tif", "a.tiff", "b.TIF", "b.Tiff"}) {
        writeTiff(at(name), ramp(300, 200, 4));
        const std::string destination = at(name + "_s0.png");
        EXPECT_TRUE(ovo::gltf::makePreloadTexture(at(name), destination, 256, 128)) << name;
        Pixels preview;
        ASSERT_TRUE(readBack(destination, preview)) << name;
        EXPECT_EQ(preview.width, 128);
        EXPECT_EQ(preview.height, 85);
        EXPECT_EQ(preview.channels, 4);
    }
    // A small TIFF gets no preview, and its temporary file goes too.
    writeTiff(at("small.tif"), ramp(20, 20, 3));
    EXPECT_FALSE(ovo::gltf::makePreloadTexture(at("small.tif"), at("small_s0.png"), 256, 128));
    // A broken TIFF fails before any preview.
    writeBytes(at("broken.tif"), "II*\0garbage");
    EXPECT_FALSE(ovo::gltf::makePreloadTexture(at("broken.tif"), at("broken_s0.png"), 256, 128));

    EXPECT_EQ(listFolder(temporary), std::set<std::string>{"tmp.png"});
    EXPECT_EQ(readBytes(temporary + "/tmp.png"), "someone else's file");
    EXPECT_FALSE(fs::exists(at("small_s0.png")));
    EXPECT_FALSE(fs::exists(at("broken_s0.png")));
}

// A temporary folder whose path is longer than the imaging route takes (260 UTF-16 units with the
// terminator) cannot hold the intermediate PNG: the TIFF preview fails cleanly, leaving nothing in
// the temporary folder, next to the destination or in the current folder. Other previews do not
// use the temporary folder and are not affected.
TEST_F(Previews, ATooLongTemporaryFolderPathFailsTiffPreviewsCleanly) {
    std::string temporary = at("t");
    while (temporary.size() <= 300) temporary += "/" + std::string(60, 'd');
    fs::create_directories(temporary);
    TemporaryFolderOverride override(temporary);
    writeTiff(at("a.tif"), ramp(300, 200, 3));
    writePng(at("b.png"), ramp(300, 200, 3));
    CurrentFolderSwitch inside(at("current"));
    const auto current = listFolder(fs::current_path().string());

    EXPECT_FALSE(ovo::gltf::makePreloadTexture(at("a.tif"), at("a_s0.png"), 256, 128));
    EXPECT_TRUE(ovo::gltf::makePreloadTexture(at("b.png"), at("b_s0.png"), 256, 128));
    EXPECT_TRUE(listFolder(temporary).empty());
    EXPECT_FALSE(fs::exists(at("a_s0.png")));
    EXPECT_TRUE(fs::exists(at("b_s0.png")));
    EXPECT_EQ(listFolder(fs::current_path().string()), current);
}

TEST_F(Previews, WithoutATemporaryFolderTiffPreviewsUseTheCurrentFolder) {
    writeTiff(at("a.tif"), ramp(300, 200, 3));
    TemporaryFolderOverride override(at("no-such-folder"));
    CurrentFolderSwitch inside(at("current"));
    const std::string current = fs::current_path().string();
    const auto before = listFolder(current);
    EXPECT_TRUE(ovo::gltf::makePreloadTexture(at("a.tif"), at("a_s0.png"), 256, 128));
    EXPECT_TRUE(fs::exists(at("a_s0.png")));
    EXPECT_EQ(listFolder(current), before) << "the temporary file is removed again";
}
