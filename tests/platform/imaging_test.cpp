/*
 * Tests image loading and saving. Encoders are listed. PNG, BMP, TIFF, JPEG and GIF files are
 * loaded by their content, not their extension, and other TIFF layouts go through colour
 * conversion. Other files are refused without touching the output Image. Lossless saves round-trip
 * exactly and JPEG stays within a small mean difference. Failed saves keep an existing file and
 * leave nothing new. Helpers from test_images write the fixtures and read files back;
 * writeSpecialTiff uses libtiff directly for palette, min-is-white and 16-bit RGB layouts.
 */
#include "platform/imaging.h"

#include "../texture/test_images.h"

using namespace test_images;
using namespace ovo::platform;

namespace {

// Gives the clsid of the first encoder with that MIME type, or a value-initialised EncoderClsid
// when none matches.
EncoderClsid encoderFor(const std::u16string& mimeType) {
    for (const auto& encoder : getImageEncoders())
        if (encoder.mimeType == mimeType) return encoder.clsid;
    return {};
}

// Copies the fixture's size, channel count and bytes into the Image that the save call takes.
Image toImage(const Pixels& p) { return Image{p.width, p.height, p.channels, p.data}; }

// A TIFF that the direct reader does not take, written through libtiff's own tags.
void writeSpecialTiff(const std::string& path, const std::string& kind) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    // The image is 6 by 5, with all rows in a single strip.
    const uint32_t w = 6, h = 5;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
    // One 8-bit sample a pixel (a palette index or a gray level), for the palette and the inverted
    // gray kinds.
    auto writeEightBitRows = [&] {
        for (uint32_t y = 0; y < h; ++y) {
            std::vector<uint8_t> row(w);
            // Sample x*40+y gives row 0 the values 0, 40, 80, 120, 160, 200.
            for (uint32_t x = 0; x < w; ++x) row[x] = uint8_t(x * 40 + y);
            TIFFWriteScanline(t, row.data(), y, 0);
        }
    };
    if (kind == "palette") {
        std::vector<uint16_t> r(256), g(256), b(256);
        // Entry i holds red i*257, green (255-i)*257 and blue 128*257, so index 0 reads back as
        // (0,255,128) and index 40 as (40,215,128), the first row of the palette case.
        for (int i = 0; i < 256; ++i) r[i] = uint16_t(i * 257), g[i] = uint16_t((255 - i) * 257), b[i] = uint16_t(128 * 257);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
        writeEightBitRows();
    } else if (kind == "miniswhite") {
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        writeEightBitRows();
    } else if (kind == "16-bit") {
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        for (uint32_t y = 0; y < h; ++y) {
            std::vector<uint16_t> row(w * 3);
            for (uint32_t x = 0; x < w * 3; ++x) row[x] = uint16_t((x * 40 + y) * 257);
            TIFFWriteScanline(t, row.data(), y, 0);
        }
    }
    TIFFClose(t);
}

}  // namespace

class Imaging : public ::testing::Test {
protected:
    TempFolder folder;
    std::string at(const std::string& name) const { return folder / name; }
};

TEST(ImageEncoders, CoverPngJpegBmpAndTiffButNotGif) {
    std::set<std::u16string> types;
    for (const auto& encoder : getImageEncoders()) {
        types.insert(encoder.mimeType);
        // Every listed encoder must have a nonzero clsid value.
        EXPECT_NE(encoder.clsid.value, 0);
    }
    // Exactly these four types are listed; GIF can be loaded but has no encoder.
    EXPECT_EQ(types, (std::set<std::u16string>{u"image/png", u"image/jpeg", u"image/bmp", u"image/tiff"}));
}

TEST_F(Imaging, LoadsEachFormatByItsContent) {
    const Pixels rgb = pattern(13, 7, 3);
    const Pixels rgba = pattern(13, 7, 4);
    writePng(at("a.png"), rgba);
    writeBmp(at("a.bmp"), rgb);
    writeTiff(at("a.tif"), rgba);
    // The last argument writes a tiled TIFF, which must load like a striped one.
    writeTiff(at("tiled.tif"), pattern(40, 35, 3), true);
    writePng(at("png-named.jpg"), rgb);  // the name does not decide
    for (const auto& [name, expected] : std::vector<std::pair<std::string, Pixels>>{
             {"a.png", rgba}, {"a.bmp", rgb}, {"a.tif", rgba}, {"tiled.tif", pattern(40, 35, 3)}, {"png-named.jpg", rgb}}) {
        Image image;
        ASSERT_TRUE(loadImageFile(at(name), image)) << name;
        EXPECT_EQ(image.width, expected.width) << name;
        EXPECT_EQ(image.height, expected.height) << name;
        EXPECT_EQ(image.channels, expected.channels) << name;
        EXPECT_EQ(image.pixels, expected.data) << name;
    }
    writeJpeg(at("a.jpg"), ramp(16, 16, 3));
    Image jpeg;
    ASSERT_TRUE(loadImageFile(at("a.jpg"), jpeg));
    // JPEG is lossy, so only its channel count is checked.
    EXPECT_EQ(jpeg.channels, 3);
    const std::uint8_t palette[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    writeGif(at("a.gif"), 2, 2, {0, 1, 2, 3}, palette);
    Image gif;
    ASSERT_TRUE(loadImageFile(at("a.gif"), gif));
    EXPECT_EQ(gif.width, 2);
    // Index 4*3+2 is the third byte of pixel 3 at four bytes a pixel, the 12 of palette entry 3.
    EXPECT_EQ(gif.pixels[4 * 3 + 2], 12);
}

TEST_F(Imaging, ReadsOtherTiffLayoutsThroughColourConversion) {
    struct Row {
        std::string kind;
        int channels;
        std::vector<std::uint8_t> firstPixels;  // pixels (0,0) and (1,0)
    };
    const std::vector<Row> rows = {
        {"palette", 3, {0, 255, 128, 40, 215, 128}},
        {"miniswhite", 1, {255, 215}},
        {"16-bit", 3, {0, 40, 80, 120, 160, 200}},
    };
    for (const Row& row : rows) {
        // The helper asserts inside a void function, which only returns from that helper, so its
        // failure is caught here before the file is loaded.
        ASSERT_NO_FATAL_FAILURE(writeSpecialTiff(at(row.kind + ".tif"), row.kind));
        Image image;
        ASSERT_TRUE(loadImageFile(at(row.kind + ".tif"), image)) << row.kind;
        EXPECT_EQ(image.width, 6);
        EXPECT_EQ(image.height, 5);
        ASSERT_EQ(image.channels, row.channels) << row.kind;
        const std::vector<std::uint8_t> first(image.pixels.begin(), image.pixels.begin() + row.firstPixels.size());
        EXPECT_EQ(first, row.firstPixels) << row.kind;
    }
}

TEST_F(Imaging, RefusesWhatIsNotOneOfTheFiveFormats) {
    const Pixels p = pattern(4, 4, 3);
    ASSERT_TRUE(stbi_write_tga(at("a.tga").c_str(), 4, 4, 3, p.data.data()));
    writeBytes(at("text.png"), "just text");
    writeBytes(at("empty.png"), "");
    Image image;
    // 77 marks the image, so the final check shows that no failed load wrote into it.
    image.width = 77;
    // A TGA file, text and an empty file under a .png name, and a missing file must all be
    // refused.
    for (const std::string name : {"a.tga", "text.png", "empty.png", "missing.png"}) {
        EXPECT_FALSE(loadImageFile(at(name), image)) << name;
    }
    EXPECT_EQ(image.width, 77) << "a failed load leaves the image as it was";
}

TEST_F(Imaging, SavesLosslessFormatsExactly) {
    for (int channels = 1; channels <= 4; ++channels) {
        const Pixels p = pattern(11, 6, channels);
        for (const auto& [type, name] : std::vector<std::pair<std::u16string, std::string>>{
                 {u"image/png", "out.png"}, {u"image/tiff", "out.tif"}, {u"image/bmp", "out.bmp"}}) {
            const std::string path = at(std::to_string(channels) + name);
            // Each of the three lossless encoders is tried with one to four channels.
            ASSERT_TRUE(saveImageFile(toImage(p), path, encoderFor(type))) << path;
            Pixels back;
            ASSERT_TRUE(readBack(path, back)) << path;
            EXPECT_EQ(back.width, 11);
            EXPECT_EQ(back.height, 6);
            if (name == "out.bmp" && channels < 3) continue;  // BMP stores gray as RGB
            EXPECT_EQ(back.channels, channels) << path;
            EXPECT_EQ(back.data, p.data) << path;
        }
    }
}

TEST_F(Imaging, SavesJpeg) {
    const Pixels p = ramp(32, 16, 3);
    ASSERT_TRUE(saveImageFile(toImage(p), at("out.jpg"), encoderFor(u"image/jpeg")));
    Pixels back;
    ASSERT_TRUE(readBack(at("out.jpg"), back));
    EXPECT_EQ(back.width, 32);
    // JPEG is lossy, so the pixels only have to agree within a mean difference of 4.
    EXPECT_LE(meanDifference(back, p), 4.0);
}

TEST_F(Imaging, FailedSavesLeaveNothingAndKeepAnExistingFile) {
    const Image image = toImage(pattern(4, 4, 3));
    writeBytes(at("keep.png"), "old");
    // The four calls use an empty clsid, an unknown clsid, an empty image and a 4x4x3 image that
    // has only 3 of the 48 bytes it needs.
    EXPECT_FALSE(saveImageFile(image, at("keep.png"), EncoderClsid{}));
    EXPECT_FALSE(saveImageFile(image, at("keep.png"), EncoderClsid{999}));
    EXPECT_FALSE(saveImageFile(Image{}, at("keep.png"), encoderFor(u"image/png")));
    EXPECT_FALSE(saveImageFile(Image{4, 4, 3, {1, 2, 3}}, at("keep.png"), encoderFor(u"image/png"))) << "too few bytes";
    for (const auto& encoder : getImageEncoders()) {
        // A destination under a file must fail for every encoder.
        EXPECT_FALSE(saveImageFile(image, at("keep.png/inside"), encoder.clsid));
        EXPECT_FALSE(saveImageFile(Image{}, at("keep.png"), encoder.clsid));
    }
    EXPECT_EQ(readBytes(at("keep.png")), "old");
    // No temporary file is left beside the untouched keep.png.
    EXPECT_EQ(listFolder(folder.path()), std::set<std::string>{"keep.png"});
}
