// Good image files as ordinary tools write them, which the content checks once refused: copies
// of any whole image whatever its name, run-length coded BMP in every mode, 1-bit TIFF masks
// that compress far, and the transparency of TGA and PSD seen by the decoder the conversion
// uses. Every written file is read back by stb or libtiff, as a reader would.
#include "texture/texture_conversion.h"

#include "image_bytes.h"
#include "platform/imaging.h"
#include "test_images.h"

#include <array>
#include <functional>

using namespace test_images;
using tarnwick_test::PaletteColour;
using ovo::gltf::ExistingDestination;

namespace {

const std::vector<PaletteColour> kPalette = {{0, 0, 0}, {250, 20, 20}, {20, 240, 30}, {30, 40, 230},
                                             {255, 255, 255}, {128, 64, 0}, {0, 128, 128}, {90, 90, 90}};

// Palette indices with long runs and stretches of differing indices, so both run and absolute
// packets are written.
std::vector<std::vector<std::uint8_t>> indexRows(int width, int height) {
    std::vector<std::vector<std::uint8_t>> rows(height, std::vector<std::uint8_t>(width));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows[y][x] = static_cast<std::uint8_t>(x < width / 2 ? (y / 3) % 8 : (x * 3 + y) % 8);
    return rows;
}

// The RGB pixels the indices stand for, top row first.
Pixels paletteImage(const std::vector<std::vector<std::uint8_t>>& rows) {
    Pixels p{int(rows[0].size()), int(rows.size()), 3, {}};
    for (const auto& row : rows)
        for (const std::uint8_t index : row) p.data.insert(p.data.end(), kPalette[index].begin(), kPalette[index].end());
    return p;
}

// RGBA pixels whose left half is see-through.
std::vector<std::uint8_t> halfTransparent(int width, int height) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.insert(pixels.end(), {std::uint8_t(x * 9), std::uint8_t(y * 13), 77, std::uint8_t(x < width / 2 ? 40 : 255)});
    return pixels;
}

std::string gifBytes() {
    std::vector<std::uint8_t> indices(12 * 6);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i % 4);
    return tarnwick_test::gifFile(12, 6, indices, {{{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}});
}

std::string pngBytes(const TempFolder& folder) {
    writePng(folder / "made.png", pattern(9, 7, 3));
    return readBytes(folder / "made.png");
}

// A 1-bit mask of one colour, coded as asked, in one strip as image tools write small masks.
void writeMask(const std::string& path, int side, std::uint16_t compression, bool white) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(side));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(side));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(side));
    std::vector<std::uint8_t> row(size_t(side + 7) / 8, white ? 0xFF : 0x00);
    for (int y = 0; y < side; ++y) ASSERT_GE(TIFFWriteScanline(t, row.data(), uint32_t(y), 0), 0);
    TIFFClose(t);
}

}  // namespace

struct CopyRow {
    const char* name;  // source and copy name: the extension need not tell the type
    std::function<std::string(const TempFolder&)> bytes;
    const char* contentType;
};

// A copy decodes nothing: every whole image of a known type is copied byte for byte and
// recognised by its content, whatever its name; the same files cut short are left out.
TEST(CopiedTextures, AnyWholeImageIsCopiedAndRecognisedByItsContent) {
    TempFolder folder;
    std::ifstream arithmetic(std::string(TARNWICK_SOURCE_DIR) + "/tests/texture/data/arithmetic-coded.jpg", std::ios::binary);
    const std::string arithmeticJpeg{std::istreambuf_iterator<char>(arithmetic), {}};
    ASSERT_FALSE(arithmeticJpeg.empty());
    const std::vector<CopyRow> rows = {
        {"leaf.gif", [](const TempFolder&) { return gifBytes(); }, "image/gif"},
        {"skin.psd", [](const TempFolder&) { return tarnwick_test::psdFile(4, 3, 4, halfTransparent(4, 3)); },
         "image/vnd.adobe.photoshop"},
        {"mask.psd", [](const TempFolder&) { return tarnwick_test::bitmapPsdFile(37, 20); }, "image/vnd.adobe.photoshop"},
        {"wood", pngBytes, "image/png"},
        {"photo.jpg", pngBytes, "image/png"},
        {"cloth.jpg", [&](const TempFolder&) { return arithmeticJpeg; }, "image/jpeg"},
        {"tiles.bmp", [](const TempFolder&) { return tarnwick_test::runLengthBmp(8, indexRows(40, 9), kPalette); },
         "image/bmp"},
        {"tiles4.bmp", [](const TempFolder&) { return tarnwick_test::runLengthBmp(4, indexRows(41, 9), kPalette); },
         "image/bmp"},
    };
    for (const CopyRow& row : rows) {
        const std::string whole = row.bytes(folder);
        writeBytes(folder / ("source-" + std::string(row.name)), whole);
        fs::create_directories(folder / "out");
        const std::string copy = folder / ("out/" + std::string(row.name));
        std::string problem;
        EXPECT_TRUE(ovo::gltf::convertTextureFile(folder / ("source-" + std::string(row.name)), copy,
                                                  ExistingDestination::Keep, &problem))
            << row.name << ": " << problem;
        EXPECT_TRUE(readBytes(copy) == whole) << row.name << " is not copied byte for byte";
        EXPECT_EQ(ovo::platform::completeImageTypeOf(copy), row.contentType) << row.name;
        EXPECT_EQ(ovo::platform::imageTypeAnnouncedBy(copy), row.contentType) << row.name;

        const std::string cut = folder / ("cut-" + std::string(row.name));
        writeBytes(cut, whole.substr(0, whole.size() * 3 / 4));
        EXPECT_FALSE(ovo::gltf::convertTextureFile(cut, folder / ("out/cut-" + std::string(row.name)),
                                                   ExistingDestination::Keep, &problem))
            << row.name;
        EXPECT_EQ(problem, "its content is not a complete image of a known type") << row.name;
        EXPECT_FALSE(fs::exists(folder / ("out/cut-" + std::string(row.name)))) << row.name;
    }
}

// Run-length coded BMP files read back as the palette colours they code, through loading and
// through each conversion and preview; a stream cut short or running past its file is refused.
TEST(RunLengthBmp, ConvertsInEveryModeToThePixelsItCodes) {
    TempFolder folder;
    for (const int bits : {8, 4}) {
        SCOPED_TRACE(bits == 8 ? "RLE8" : "RLE4");
        const auto rows = indexRows(300, 200);
        const Pixels expected = paletteImage(rows);
        const std::string bytes = tarnwick_test::runLengthBmp(bits, rows, kPalette);
        writeBytes(folder / "wall.bmp", bytes);

        ovo::platform::Image loaded;
        ASSERT_TRUE(ovo::platform::loadImageFile(folder / "wall.bmp", loaded));
        EXPECT_EQ(loaded.channels, 3);
        EXPECT_TRUE(loaded.pixels == expected.data) << "loaded pixels differ from the coded ones";

        for (const char* to : {"wall.png", "wall.jpg", "wall.tif"}) {
            fs::remove(folder / to);
            std::string problem;
            ASSERT_TRUE(ovo::gltf::convertTextureFile(folder / "wall.bmp", folder / to, ExistingDestination::Replace, &problem))
                << to << ": " << problem;
            Pixels back;
            ASSERT_TRUE(readBack(folder / to, back)) << to;
            EXPECT_EQ(back.width, 300);
            EXPECT_EQ(back.height, 200);
            if (std::string(to) == "wall.jpg") {
                // Lossy: exactly what the encoder makes of the coded pixels.
                ovo::platform::Image reference{300, 200, 3, expected.data};
                for (const auto& encoder : ovo::platform::getImageEncoders()) {
                    if (encoder.mimeType == u"image/jpeg") {
                        ASSERT_TRUE(ovo::platform::saveImageFile(reference, folder / "reference.jpg", encoder.clsid));
                    }
                }
                EXPECT_TRUE(readBytes(folder / to) == readBytes(folder / "reference.jpg")) << "not what the encoder makes of the pixels";
            } else {
                EXPECT_TRUE(back.data == expected.data) << to << " differs from the coded pixels";
            }
        }

        fs::remove(folder / "wall_s0.png");
        EXPECT_TRUE(ovo::gltf::makePreloadTexture(folder / "wall.bmp", folder / "wall_s0.png", 256, 128));
        Pixels preview;
        ASSERT_TRUE(readBack(folder / "wall_s0.png", preview));
        EXPECT_EQ(preview.width, 128);
        EXPECT_EQ(preview.height, 85);

        const size_t dataAt = 14 + 40 + 4 * kPalette.size();
        for (const size_t length : {dataAt + 10, bytes.size() / 2, bytes.size() - 2}) {
            writeBytes(folder / "cut.bmp", bytes.substr(0, length));
            EXPECT_FALSE(ovo::platform::loadImageFile(folder / "cut.bmp", loaded)) << length;
            EXPECT_TRUE(ovo::platform::completeImageTypeOf(folder / "cut.bmp").empty()) << length;
        }
    }
}

// Deltas and early ends of lines pass over pixels, which take the first palette colour; absolute
// packets keep their padding; a header claiming far more rows than the stream can reach is refused.
TEST(RunLengthBmp, DeltasAndEarlyEndsLeaveTheFirstColour) {
    TempFolder folder;
    const std::vector<std::vector<std::uint8_t>> shape(4, std::vector<std::uint8_t>(6, 0));
    // Bottom row: 3 x index 1, end of line. Second row: absolute 2, 3, 4, then end of line.
    // Then a delta of (2, 1) and 2 x index 5: the top row starts at x 2. End of bitmap.
    const std::string stream("\x03\x01\x00\x00" "\x00\x03\x02\x03\x04\x00" "\x00\x00"
                             "\x00\x02\x02\x01" "\x02\x05" "\x00\x01", 20);
    writeBytes(folder / "sparse.bmp", tarnwick_test::runLengthBmp(8, shape, kPalette, &stream));
    ovo::platform::Image image;
    ASSERT_TRUE(ovo::platform::loadImageFile(folder / "sparse.bmp", image));
    // Top row first: the delta moved from the start of the third row from the bottom to x 2 of
    // the fourth.
    const std::vector<std::vector<std::uint8_t>> expected = {
        {0, 0, 5, 5, 0, 0}, {0, 0, 0, 0, 0, 0}, {2, 3, 4, 0, 0, 0}, {1, 1, 1, 0, 0, 0}};
    EXPECT_EQ(image.pixels, paletteImage(expected).data);

    std::vector<std::vector<std::uint8_t>> tall(20000, std::vector<std::uint8_t>(4, 0));
    const std::string justTheEnd("\x00\x01", 2);
    writeBytes(folder / "tall.bmp", tarnwick_test::runLengthBmp(8, tall, kPalette, &justTheEnd));
    EXPECT_FALSE(ovo::platform::loadImageFile(folder / "tall.bmp", image));
    EXPECT_TRUE(ovo::platform::completeImageTypeOf(folder / "tall.bmp").empty());
}

// A white or black 1-bit mask compresses far beyond a byte per 4096 pixels (a white 1024 x 1024
// deflate mask is a few hundred bytes); each still converts and is copied.
TEST(BilevelTiff, MasksThatCompressFarConvertAndCopy) {
    TempFolder folder;
    struct Row {
        const char* name;
        int side;
        std::uint16_t compression;
        bool white;
    };
    const Row rows[] = {
        {"white-deflate.tif", 1024, COMPRESSION_ADOBE_DEFLATE, true},
        {"black-deflate.tif", 2048, COMPRESSION_ADOBE_DEFLATE, false},
        {"white-lzw.tif", 4096, COMPRESSION_LZW, true},
        {"white-packbits.tif", 512, COMPRESSION_PACKBITS, true},
    };
    for (const Row& row : rows) {
        writeMask(folder / row.name, row.side, row.compression, row.white);
        const std::string png = folder / (std::string(row.name) + ".png");
        std::string problem;
        EXPECT_TRUE(ovo::gltf::convertTextureFile(folder / row.name, png, ExistingDestination::Replace, &problem))
            << row.name << " (" << fs::file_size(folder / row.name) << " bytes): " << problem;
        Pixels back;
        if (!readBack(png, back)) {
            ADD_FAILURE() << row.name << " was not converted";
            continue;
        }
        EXPECT_EQ(back.width, row.side);
        const std::uint8_t level = row.white ? 255 : 0;
        EXPECT_TRUE(std::all_of(back.data.begin(), back.data.end(), [&](std::uint8_t v) { return v == level; })) << row.name;
        const std::string copy = folder / (std::string("copy-") + row.name);
        EXPECT_TRUE(ovo::gltf::convertTextureFile(folder / row.name, copy, ExistingDestination::Keep, &problem))
            << row.name << ": " << problem;
        EXPECT_TRUE(readBytes(copy) == readBytes(folder / row.name)) << row.name << " is not copied byte for byte";
    }
}

// What TGA and PSD textures hold in their alpha is seen by the decoder their conversion uses,
// as it is for PNG and TIFF.
TEST(ConversionSource, SeesTheAlphaOfEveryFormatItConverts) {
    TempFolder folder;
    const std::vector<std::uint8_t> rgba = halfTransparent(8, 6);
    writeBytes(folder / "leaf.tga", tarnwick_test::tgaFile(8, 6, 4, rgba));
    writeBytes(folder / "leaf.psd", tarnwick_test::psdFile(8, 6, 4, rgba));
    writePng(folder / "leaf.png", Pixels{8, 6, 4, rgba});
    writeTiff(folder / "leaf.tif", Pixels{8, 6, 4, rgba});
    for (const char* name : {"leaf.tga", "leaf.psd", "leaf.png", "leaf.tif"}) {
        ovo::platform::Image image;
        ASSERT_TRUE(ovo::gltf::loadConversionSource(folder / name, folder / "out.jpg", image)) << name;
        ASSERT_EQ(image.channels, 4) << name;
        ASSERT_EQ(image.pixels.size(), rgba.size()) << name;
        for (size_t i = 3; i < rgba.size(); i += 4) EXPECT_EQ(image.pixels[i], rgba[i]) << name << " pixel " << i / 4;
    }
}
