// TIFF files of the layouts artists' tools write, made at run time by ImageMagick and libtiff's
// own tools, decoded by the imaging layer and compared pixel for pixel with ImageMagick's reading
// of the same file (turned upright as its orientation says). Damaged files, and small files that
// claim far more pixels than they hold, must be refused, the latter within a time and memory
// budget.
#include "platform/imaging.h"
#include "platform/tiff_image_codec.h"

#include "row_names.h"
#include "run_command.h"
#include "../texture/test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

using namespace ovo::platform;
using tarnwick_test::runCommand;

namespace {

// ImageMagick's own program, not a wrapper of the same name placed before it on the path.
std::string imageMagick() {
    return access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "convert";
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The source picture: colours that differ from pixel to pixel and channel to channel, and every
// kind of alpha (opaque, half, faint, 1, clear) in each row.
constexpr int kWidth = 37, kHeight = 23;

void writeSourcePicture(const std::string& path) {
    std::vector<char> rgba;
    const int alphas[] = {255, 128, 64, 1, 0, 200, 33, 255, 255};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            rgba.push_back(static_cast<char>((x * 7 + y * 3) & 0xFF));
            rgba.push_back(static_cast<char>((y * 11) & 0xFF));
            rgba.push_back(static_cast<char>((x * y) & 0xFF));
            rgba.push_back(static_cast<char>(alphas[x % 9]));
        }
    }
    std::ofstream(path, std::ios::binary).write(rgba.data(), static_cast<std::streamsize>(rgba.size()));
}

// Runs a recipe in `folder` with IM (ImageMagick's convert), SRC (the source picture as its
// input arguments) and OUT (the file to make) set. False, with the output, when it fails.
testing::AssertionResult make(const std::string& folder, const std::string& recipe, const std::string& out) {
    const std::string command = "cd " + quoted(folder) + " && IM=" + quoted(imageMagick()) +
                                " SRC='-size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                " -depth 8 rgba:source.rgba' OUT=" + quoted(out) + " sh -c " + quoted(recipe) + " 2>&1";
    const auto [status, output] = runCommand(command);
    if (status != 0) return testing::AssertionFailure() << recipe << " failed: " << output;
    return testing::AssertionSuccess();
}

// ImageMagick's reading of the first image, upright, as 8-bit RGBA (read at its 16-bit precision
// and rounded, so that no second quantisation of its own comes between).
struct Reference {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

testing::AssertionResult readWithImageMagick(const std::string& path, Reference& reference,
                                             const std::string& turn = "-auto-orient") {
    const std::string input = quoted(path + "[0]") + " " + turn;
    const auto [sizeStatus, size] = runCommand(imageMagick() + " " + input + " -format '%w %h' info:");
    if (sizeStatus != 0 || std::sscanf(size.c_str(), "%d %d", &reference.width, &reference.height) != 2) {
        return testing::AssertionFailure() << "ImageMagick cannot read " << path << ": " << size;
    }
    const auto [status, samples] = runCommand(imageMagick() + " " + input + " -depth 16 -endian LSB rgba:-");
    const std::size_t count = std::size_t(reference.width) * reference.height * 4;
    if (status != 0 || samples.size() != 2 * count) return testing::AssertionFailure() << "ImageMagick gave no pixels";
    reference.rgba.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned value = std::uint8_t(samples[2 * i]) | unsigned(std::uint8_t(samples[2 * i + 1])) << 8;
        reference.rgba[i] = static_cast<std::uint8_t>((value * 255 + 32767) / 65535);
    }
    return testing::AssertionSuccess();
}

// The decoded image as RGBA: gray spread to three channels, opaque where there is no alpha.
std::vector<std::uint8_t> asRgba(const Image& image) {
    std::vector<std::uint8_t> rgba;
    const int c = image.channels;
    for (std::size_t i = 0; i + c <= image.pixels.size(); i += c) {
        const std::uint8_t* p = image.pixels.data() + i;
        const bool gray = c <= 2, alpha = c == 2 || c == 4;
        rgba.insert(rgba.end(), {p[0], gray ? p[0] : p[1], gray ? p[0] : p[2], alpha ? p[c - 1] : std::uint8_t(255)});
    }
    return rgba;
}

class TiffFiles : public ::testing::Test {
protected:
    void SetUp() override {
        writeSourcePicture(folder / "source.rgba");
        if (access("/usr/bin/tiffcp", X_OK) != 0 && runCommand("command -v tiffcp").first != 0) {
            FAIL() << "libtiff's tools are missing: scripts/setup installs them";
        }
    }
    test_images::TempFolder folder;
};

// --- Good files: pixels as ImageMagick reads them ---------------------------------------------

struct GoodRow {
    const char* name;
    const char* recipe;
    int channels;   // what the decoder gives: 1 gray, 2 gray and alpha, 3 RGB, 4 RGBA
    int tolerance;  // most files exactly; premultiplied colour is divided out at different precisions
    // ImageMagick reads a JPEG-coded YCbCr file through libtiff's RGBA reader, which has turned
    // it already, and then turns it again by its tag. For those the reference is the same file
    // with its tag set to top-left, turned by these ImageMagick options.
    const char* turnedByImageMagick = nullptr;
};

class GoodTiff : public TiffFiles, public ::testing::WithParamInterface<GoodRow> {};

TEST_P(GoodTiff, DecodesAsImageMagickReadsIt) {
    const GoodRow& row = GetParam();
    const std::string path = folder / "file.tif";
    ASSERT_TRUE(make(folder.path(), row.recipe, path));
    Reference reference;
    if (row.turnedByImageMagick) {
        const std::string upright = folder / "upright.tif";
        ASSERT_EQ(runCommand("cp " + quoted(path) + " " + quoted(upright) + " && tiffset -s 274 1 " + quoted(upright)).first, 0);
        ASSERT_TRUE(readWithImageMagick(upright, reference, row.turnedByImageMagick));
    } else {
        ASSERT_TRUE(readWithImageMagick(path, reference));
    }

    Image image;
    std::string problem;
    ASSERT_TRUE(decodeTiff(path, image, &problem)) << problem;
    ASSERT_EQ(image.width, reference.width);
    ASSERT_EQ(image.height, reference.height);
    EXPECT_EQ(image.channels, row.channels);
    const std::vector<std::uint8_t> rgba = asRgba(image);
    ASSERT_EQ(rgba.size(), reference.rgba.size());
    int worst = 0;
    std::size_t worstAt = 0;
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        const int difference = std::abs(int(rgba[i]) - int(reference.rgba[i]));
        if (difference > worst) worst = difference, worstAt = i;
    }
    EXPECT_LE(worst, row.tolerance) << "pixel " << worstAt / 4 << " channel " << worstAt % 4 << ": "
                                    << int(rgba[worstAt]) << " where ImageMagick reads " << int(reference.rgba[worstAt]);
    // A whole, decodable file is kept by a copy.
    EXPECT_EQ(completeImageTypeOf(path), "image/tiff");
}

const GoodRow kGoodRows[] = {
    {"rgb strips", "$IM $SRC -alpha off $OUT", 3, 0},
    {"rgba strips straight alpha", "$IM $SRC -define tiff:alpha=unassociated $OUT", 4, 0},
    {"rgba strips premultiplied alpha", "$IM $SRC -define tiff:alpha=associated $OUT", 4, 1},
    {"rgba tiles straight alpha", "$IM $SRC -define tiff:tile-geometry=16x16 $OUT", 4, 0},
    {"rgba tiles premultiplied alpha", "$IM $SRC -define tiff:alpha=associated -define tiff:tile-geometry=16x16 $OUT", 4, 1},
    {"rgba planes straight alpha", "$IM $SRC -interlace plane $OUT", 4, 0},
    {"rgba 16 bit straight alpha", "$IM $SRC -depth 16 $OUT", 4, 0},
    {"rgba 16 bit premultiplied alpha", "$IM $SRC -depth 16 -define tiff:alpha=associated $OUT", 4, 1},
    {"rgba 16 bit tiles in planes", "$IM $SRC -depth 16 -interlace plane -define tiff:tile-geometry=16x16 $OUT", 4, 0},
    {"rgb 16 bit", "$IM $SRC -alpha off -depth 16 $OUT", 3, 0},
    {"gray", "$IM $SRC -alpha off -colorspace gray $OUT", 1, 0},
    {"gray and alpha", "$IM $SRC -colorspace gray $OUT", 2, 0},
    {"gray 16 bit tiles", "$IM $SRC -alpha off -colorspace gray -depth 16 -define tiff:tile-geometry=16x16 $OUT", 1, 0},
    {"gray white is zero", "$IM $SRC -alpha off -colorspace gray -define tiff:photometric=min-is-white $OUT", 1, 0},
    {"gray 4 bit", "$IM $SRC -alpha off -colorspace gray -depth 4 $OUT", 1, 0},
    {"palette 8 bit", "$IM $SRC -alpha off -type palette $OUT", 3, 0},
    {"palette 4 bit", "$IM $SRC -alpha off -colors 16 -type palette $OUT", 3, 0},
    {"palette and alpha", "$IM $SRC -type PaletteAlpha $OUT", 4, 0},
    {"palette tiles", "$IM $SRC -alpha off -type palette -define tiff:tile-geometry=16x16 $OUT", 3, 0},
    {"bilevel", "$IM $SRC -alpha off -monochrome $OUT", 1, 0},
    {"bilevel group 4", "$IM $SRC -alpha off -monochrome -compress group4 $OUT", 1, 0},
    {"bilevel group 3 2d", "$IM $SRC -alpha off -monochrome -compress group4 a.tif && tiffcp -c g3:2d a.tif $OUT", 1, 0},
    {"bilevel group 4 tiles", "$IM $SRC -alpha off -monochrome -compress group4 a.tif && tiffcp -c g4 -t -w 16 -l 16 a.tif $OUT", 1, 0},
    {"bilevel lzw", "$IM $SRC -alpha off -monochrome -compress group4 a.tif && tiffcp -c lzw a.tif $OUT", 1, 0},
    {"cmyk", "$IM $SRC -alpha off -colorspace cmyk $OUT", 3, 0},
    {"cmyk and alpha", "$IM $SRC -colorspace cmyk $OUT", 4, 0},
    {"rgb lzw with predictor", "$IM $SRC -alpha off a.tif && tiffcp -c lzw:2 a.tif $OUT", 3, 0},
    {"rgb deflate with predictor in planes", "$IM $SRC -alpha off a.tif && tiffcp -c zip:2 -p separate a.tif $OUT", 3, 0},
    {"rgb packbits tiles", "$IM $SRC -alpha off a.tif && tiffcp -c packbits -t -w 16 -l 16 a.tif $OUT", 3, 0},
    {"rgb zstd", "$IM $SRC -alpha off a.tif && tiffcp -c zstd a.tif $OUT", 3, 0},
    {"rgb lzma tiles", "$IM $SRC -alpha off a.tif && tiffcp -c lzma -t -w 16 -l 16 a.tif $OUT", 3, 0},
    {"rgb one row a strip", "$IM $SRC -alpha off a.tif && tiffcp -r 1 a.tif $OUT", 3, 0},
    {"jpeg ycbcr strips", "$IM $SRC -alpha off -compress jpeg $OUT", 3, 0},
    {"jpeg ycbcr tiles", "$IM $SRC -alpha off a.tif && tiffcp -c jpeg -t -w 16 -l 16 a.tif $OUT", 3, 0},
    {"jpeg rgb", "$IM $SRC -alpha off a.tif && tiffcp -c jpeg:r a.tif $OUT", 3, 0},
    {"jpeg gray", "$IM $SRC -alpha off -colorspace gray -compress jpeg $OUT", 1, 0},
    // Every orientation, in strips and in tiles: rows 0 and columns 0 may be any of the edges.
    {"strips top right", "$IM $SRC -orient TopRight $OUT", 4, 0},
    {"strips bottom right", "$IM $SRC -orient BottomRight $OUT", 4, 0},
    {"strips bottom left", "$IM $SRC -orient BottomLeft $OUT", 4, 0},
    {"strips left top", "$IM $SRC -orient LeftTop $OUT", 4, 0},
    {"strips right top", "$IM $SRC -orient RightTop $OUT", 4, 0},
    {"strips right bottom", "$IM $SRC -orient RightBottom $OUT", 4, 0},
    {"strips left bottom", "$IM $SRC -orient LeftBottom $OUT", 4, 0},
    {"tiles top right", "$IM $SRC -orient TopRight -define tiff:tile-geometry=16x16 $OUT", 4, 0},
    {"tiles bottom left", "$IM $SRC -orient BottomLeft -define tiff:tile-geometry=16x16 $OUT", 4, 0},
    {"tiles left top", "$IM $SRC -orient LeftTop -define tiff:tile-geometry=16x16 $OUT", 4, 0},
    {"tiles right top", "$IM $SRC -orient RightTop -define tiff:tile-geometry=16x16 $OUT", 4, 0},
    {"tiles right bottom", "$IM $SRC -orient RightBottom -define tiff:tile-geometry=16x16 $OUT", 4, 0},
    {"tiles left bottom", "$IM $SRC -orient LeftBottom -define tiff:tile-geometry=16x16 $OUT", 4, 0},
    {"palette right top", "$IM $SRC -alpha off -type palette -orient RightTop $OUT", 3, 0},
    {"jpeg strips bottom left", "$IM $SRC -alpha off -orient BottomLeft -compress jpeg $OUT", 3, 0, "-flip"},
    {"jpeg tiles left bottom", "$IM $SRC -alpha off -orient LeftBottom a.tif && tiffcp -c jpeg -t -w 16 -l 16 a.tif $OUT", 3, 0,
     "-rotate 270"},
    {"jpeg tiles right top", "$IM $SRC -alpha off -orient RightTop a.tif && tiffcp -c jpeg -t -w 16 -l 16 a.tif $OUT", 3, 0,
     "-rotate 90"},
};

INSTANTIATE_TEST_SUITE_P(Layouts, GoodTiff, ::testing::ValuesIn(kGoodRows), tarnwick_test::RowNameOf());

}  // namespace

namespace {

// --- Damaged files: refused, not decoded with a blank or garbled part -------------------------

// Overwrites the middle half of the data of the middle strip or tile with `byte` (or noise).
void damageMiddleBlock(const std::string& path, int byte) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    const uint32_t count = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    const uint64_t offset = TIFFGetStrileOffset(tiff, count / 2);
    const uint64_t bytes = TIFFGetStrileByteCount(tiff, count / 2);
    TIFFClose(tiff);
    ASSERT_GE(bytes, 4u);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset + bytes / 4));
    std::mt19937 noise(27);
    for (uint64_t i = 0; i < bytes / 2; ++i) file.put(static_cast<char>(byte >= 0 ? byte : int(noise() & 0xFF)));
    ASSERT_TRUE(file.good());
}

constexpr int kNoise = -1;

struct DamagedRow {
    const char* name;
    const char* recipe;
    int byte;  // what the data is overwritten with: a byte, or kNoise
};

class DamagedTiff : public TiffFiles, public ::testing::WithParamInterface<DamagedRow> {};

TEST_P(DamagedTiff, IsRefusedWithTheDecodersReason) {
    const DamagedRow& row = GetParam();
    const std::string path = folder / "file.tif";
    ASSERT_TRUE(make(folder.path(), row.recipe, path));
    Image whole;
    ASSERT_TRUE(decodeTiff(path, whole)) << "the file is not sound before it is damaged";
    ASSERT_NO_FATAL_FAILURE(damageMiddleBlock(path, row.byte));

    Image image;
    std::string problem;
    EXPECT_FALSE(decodeTiff(path, image, &problem));
    EXPECT_NE(problem.find("libtiff stops decoding it ("), std::string::npos) << problem;
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_FALSE(tiffDecodes(path));
    EXPECT_EQ(completeImageTypeOf(path), "") << "a copy would keep it";
}

const DamagedRow kDamagedRows[] = {
    {"rgb lzw tiles", "$IM $SRC -alpha off a.tif && tiffcp -c lzw -t -w 16 -l 16 a.tif $OUT", 0xFF},
    {"rgb deflate tiles", "$IM $SRC -alpha off a.tif && tiffcp -c zip -t -w 16 -l 16 a.tif $OUT", kNoise},
    {"rgb packbits tiles", "$IM $SRC -alpha off a.tif && tiffcp -c packbits -t -w 16 -l 16 a.tif $OUT", 0xFF},
    {"rgba lzw tiles in planes", "$IM $SRC a.tif && tiffcp -c lzw -p separate -t -w 16 -l 16 a.tif $OUT", 0xFF},
    {"rgb lzw strips", "$IM $SRC -alpha off -compress lzw -define tiff:rows-per-strip=8 $OUT", kNoise},
    {"palette lzw strips", "$IM $SRC -alpha off -type palette -compress lzw -define tiff:rows-per-strip=8 $OUT", kNoise},
    {"16 bit deflate strips", "$IM $SRC -depth 16 -compress zip -define tiff:rows-per-strip=8 $OUT", 0},
    {"cmyk lzw strips", "$IM $SRC -alpha off -colorspace cmyk -compress lzw -define tiff:rows-per-strip=8 $OUT", 0xFF},
    {"bilevel group 4 strips", "$IM $SRC -alpha off -monochrome -compress group4 a.tif && tiffcp -c g4 -r 8 a.tif $OUT", 0},
    {"bilevel group 4 tiles", "$IM $SRC -alpha off -monochrome -compress group4 a.tif && tiffcp -c g4 -t -w 16 -l 16 a.tif $OUT", kNoise},
    {"jpeg ycbcr strips", "$IM $SRC -alpha off a.tif && tiffcp -c jpeg -r 16 a.tif $OUT", 0xFF},
    {"jpeg ycbcr tiles", "$IM $SRC -alpha off a.tif && tiffcp -c jpeg -t -w 16 -l 16 a.tif $OUT", 0},
    {"jpeg rgb tiles", "$IM $SRC -alpha off a.tif && tiffcp -c jpeg:r -t -w 16 -l 16 a.tif $OUT", 0xFF},
};

INSTANTIATE_TEST_SUITE_P(Layouts, DamagedTiff, ::testing::ValuesIn(kDamagedRows), tarnwick_test::RowNameOf());

// --- Files that claim far more pixels than they hold ------------------------------------------

// A file whose header declares a width x height image of the given layout, all in one strip
// (or one tile) of `bytes` bytes of noise.
void writeClaimingTiff(const std::string& path, uint32_t width, uint32_t height, uint16_t samples, uint16_t bits,
                       uint16_t photometric, uint16_t compression, std::size_t bytes, bool tiled) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    if (tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, height);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    }
    std::vector<unsigned char> noise(bytes);
    std::mt19937 random(14);
    for (unsigned char& b : noise) b = static_cast<unsigned char>(random());
    const tmsize_t written = tiled ? TIFFWriteRawTile(tiff, 0, noise.data(), static_cast<tmsize_t>(bytes))
                                   : TIFFWriteRawStrip(tiff, 0, noise.data(), static_cast<tmsize_t>(bytes));
    ASSERT_EQ(written, static_cast<tmsize_t>(bytes));
    TIFFClose(tiff);
}

// What decoding a file costs, measured in a child process of its own so that nothing else this
// program holds counts.
struct DecodeCost {
    bool decoded = false;
    double seconds = 0;
    long peakKiB = 0;  // the child's largest resident set
};

DecodeCost decodeInChild(const std::string& path) {
    DecodeCost cost;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        Image image;
        _exit(path.empty() || decodeTiff(path, image) ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return cost;
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.decoded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    cost.peakKiB = usage.ru_maxrss;
    return cost;
}

struct ClaimRow {
    const char* name;
    uint32_t width, height;
    uint16_t samples, bits, photometric, compression;
    std::size_t bytes;
    bool tiled = false;
};

class OversizedClaim : public TiffFiles, public ::testing::WithParamInterface<ClaimRow> {};

// The budget holds for the sanitizer build too: a refusal must come at the first bad code, before
// the pixels the header promises are reserved and filled.
constexpr double kClaimSeconds = 2.0;
constexpr long kClaimExtraKiB = 64 * 1024;

TEST_P(OversizedClaim, IsRefusedAtTheFirstBadCodeWithinBudget) {
    const ClaimRow& row = GetParam();
    const std::string path = folder / "claim.tif";
    ASSERT_NO_FATAL_FAILURE(writeClaimingTiff(path, row.width, row.height, row.samples, row.bits, row.photometric,
                                              row.compression, row.bytes, row.tiled));
    ASSERT_TRUE(tiffHeaderSound(path)) << "the header passes its own checks; the data is what is wrong";
    const DecodeCost idle = decodeInChild("");
    const DecodeCost cost = decodeInChild(path);
    EXPECT_FALSE(cost.decoded);
    EXPECT_LT(cost.seconds, kClaimSeconds);
    EXPECT_LT(cost.peakKiB - idle.peakKiB, kClaimExtraKiB) << "KiB beyond an idle child";
    std::string problem;
    Image image;
    EXPECT_FALSE(decodeTiff(path, image, &problem));
    EXPECT_NE(problem.find("libtiff stops decoding it ("), std::string::npos) << problem;
    EXPECT_EQ(completeImageTypeOf(path), "");
}

const ClaimRow kClaimRows[] = {
    {"bilevel group 4 32768 x 8192 in 1200 bytes", 32768, 8192, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 1200},
    {"bilevel lzw 32768 x 8192 in 8500 bytes", 32768, 8192, 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 8500},
    {"rgb lzw 16384 square in 200 KB", 16384, 16384, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, 200000},
    {"ycbcr jpeg 16384 square in 70 KB", 16384, 16384, 3, 8, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG, 70000},
    {"rgb jpeg 16384 square in 70 KB", 16384, 16384, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_JPEG, 70000},
    {"rgb lzw 16384 square in one tile of 200 KB", 16384, 16384, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, 200000, true},
    {"bilevel group 4 16384 square in one tile of 4 KB", 16384, 16384, 1, 1, PHOTOMETRIC_MINISWHITE,
     COMPRESSION_CCITTFAX4, 4096, true},
};

INSTANTIATE_TEST_SUITE_P(Files, OversizedClaim, ::testing::ValuesIn(kClaimRows), tarnwick_test::RowNameOf());

}  // namespace

namespace {

// --- Copies keep only what libtiff decodes -----------------------------------------------------

// Sets the value count of a tag of the first directory of a little-endian TIFF.
void setTagCount(const std::string& path, uint16_t tag, uint32_t count) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const auto read = [&file](std::streamoff at, int bytes) {
        unsigned char b[4] = {};
        file.seekg(at);
        file.read(reinterpret_cast<char*>(b), bytes);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    };
    ASSERT_EQ(read(0, 4) & 0xFFFF, 0x4949u) << "not a little-endian TIFF";
    const std::streamoff directory = read(4, 4);
    const uint32_t entries = read(directory, 2);
    for (uint32_t i = 0; i < entries; ++i) {
        const std::streamoff entry = directory + 2 + 12 * std::streamoff(i);
        if (read(entry, 2) != tag) continue;
        const unsigned char bytes[4] = {static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
                                        static_cast<unsigned char>(count >> 16), static_cast<unsigned char>(count >> 24)};
        file.seekp(entry + 4);
        file.write(reinterpret_cast<const char*>(bytes), 4);
        ASSERT_TRUE(file.good());
        return;
    }
    FAIL() << "no tag " << tag << " in " << path;
}

TEST_F(TiffFiles, JpegTablesRunningPastTheEndAreNoImageToCopy) {
    const std::string path = folder / "file.tif";
    ASSERT_TRUE(make(folder.path(), "$IM $SRC -alpha off a.tif && tiffcp -c jpeg a.tif $OUT", path));
    ASSERT_EQ(completeImageTypeOf(path), "image/tiff") << "the sound file is an image";
    ASSERT_NO_FATAL_FAILURE(setTagCount(path, TIFFTAG_JPEGTABLES, 1u << 20));
    ASSERT_TRUE(tiffHeaderSound(path)) << "libtiff opens it, leaving the tables out";
    EXPECT_FALSE(tiffDecodes(path));
    EXPECT_EQ(completeImageTypeOf(path), "");
    Image image;
    std::string problem;
    EXPECT_FALSE(decodeTiff(path, image, &problem));
    EXPECT_NE(problem.find("libtiff stops decoding it ("), std::string::npos) << problem;
}

// A file that holds a huge image in little data holds it truly when it decodes: a white
// bilevel page codes each row in one bit. It is decoded, at the cost of its pixels only.
TEST_F(TiffFiles, HugeImageInLittleDataIsDecodedWhenItIsSound) {
    const std::string path = folder / "white.tif";
    const uint32_t width = 8192, height = 4096;
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<unsigned char> row(width / 8, 0);
    for (uint32_t y = 0; y < height; ++y) ASSERT_GE(TIFFWriteScanline(tiff, row.data(), y, 0), 0);
    TIFFClose(tiff);
    ASSERT_LT(std::filesystem::file_size(path), 4096u);

    const DecodeCost idle = decodeInChild("");
    const DecodeCost cost = decodeInChild(path);
    EXPECT_TRUE(cost.decoded);
    EXPECT_LT(cost.peakKiB - idle.peakKiB, long(width) * height / 1024 * 2) << "KiB beyond an idle child";
    Image image;
    ASSERT_TRUE(decodeTiff(path, image));
    EXPECT_EQ(image.channels, 1);
    EXPECT_EQ(std::count(image.pixels.begin(), image.pixels.end(), 255), std::ptrdiff_t(width) * height);
    EXPECT_TRUE(tiffDecodes(path));
}

}  // namespace
