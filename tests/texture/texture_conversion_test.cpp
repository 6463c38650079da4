/*
 * Checks the texture helpers against real image files. Each fixture test gets a fresh folder from
 * TempFolder and builds paths with at(). Images are written with the test_images writers, passed
 * through convertTextureFile or makePreloadTexture, and decoded again with readBack to compare
 * sizes, channels and samples. Parameterized suites take one row per route (Conversion) or per
 * kind of broken source (BadSources). Expectations cover both the return value and what is left on
 * disk: no leftovers, an untouched source, and an existing destination that is kept or replaced.
 */
#include "texture/texture_conversion.h"

#include "test_images.h"

#include <functional>
#include "row_names.h"

using namespace test_images;
using ovo::gltf::ExistingDestination;

namespace {

// Chooses the writer from the extension reported by getFileExtension, so the writer and the code
// under test see the same extension. An unknown extension ends in FAIL(), which only returns from
// this function. Callers therefore wrap it in ASSERT_NO_FATAL_FAILURE to stop the test.
void writeAs(const std::string& path, const Pixels& p) {
    const std::string ext = ovo::gltf::getFileExtension(path);
    // ".PNG" and the four TIFF spellings are listed so that the mixed-case rows in the Conversion
    // suite can be written.
    if (ext == ".png" || ext == ".PNG") writePng(path, p);
    else if (ext == ".jpg" || ext == ".jpeg") writeJpeg(path, p);
    else if (ext == ".bmp") writeBmp(path, p);
    else if (ext == ".tif" || ext == ".tiff" || ext == ".TIF" || ext == ".Tiff") writeTiff(path, p);
    else FAIL() << "no writer for " << path;
}

}  // namespace

// A dot in a folder's name is no extension: an extensionless file there was taken for one of
// another type than its copy's and left out.
TEST(FileExtension, TakesTheTextFromTheLastDotOfTheFileName) {
    // The extension starts at the last dot after the last '/' or '\\' and keeps the dot and its
    // letter case. A name ending in a dot gives ".", and a dot in any folder name (v1.2, j.smith,
    // tmp.x1) counts for nothing.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"C:/maps/wood.png", ".png"},   {"wood.tiff", ".tiff"},       {"a.tar.gz", ".gz"},
        {"wood.PNG", ".PNG"},           {"noextension", ""},          {"", ""},
        {"C:/v1.2/wood", ""},           {"dir\\file.", "."},         {"C:\\j.smith\\wood", ""},
        {"/tmp/tmp.x1/maps/wood.jpg", ".jpg"},
    };
    for (const auto& [path, extension] : rows) EXPECT_EQ(ovo::gltf::getFileExtension(path), extension) << path;
}

TEST(ImageMimeType, LooksTheExtensionUpExactly) {
    // Only the exact lowercase extensions in the table have their own type. Anything else,
    // including ".PNG", ".gif" and no extension at all, falls back to "image/jpeg".
    const std::vector<std::pair<std::u16string, std::u16string>> rows = {
        {u"a.jpg", u"image/jpeg"},  {u"a.jpeg", u"image/jpeg"}, {u"C:/x/a.png", u"image/png"},
        {u"a.tiff", u"image/tiff"}, {u"a.tif", u"image/tiff"},  {u"a.tga", u"image/tga"},
        {u"a.bmp", u"image/bmp"},   {u"a.PNG", u"image/jpeg"},  {u"a.gif", u"image/jpeg"},
        {u"noextension", u"image/jpeg"},
    };
    for (const auto& [path, type] : rows) EXPECT_EQ(ovo::gltf::getImageMimeTypeW(path), type);
}

TEST(EncoderClsid, ExistsForTheFourWrittenFormatsOnly) {
    const std::vector<std::pair<std::u16string, bool>> rows = {
        {u"image/png", true},  {u"image/jpeg", true}, {u"image/bmp", true}, {u"image/tiff", true},
        {u"image/gif", false}, {u"image/tga", false}, {u"image/PNG", false}, {u"image/pn", false}, {u"", false},
    };
    // Collects the clsid values of the accepted types. If two types returned the same value,
    // insert would report no insertion and the expectation would fail.
    std::set<int> seen;
    for (const auto& [type, expected] : rows) {
        // A fresh clsid for each row, so a value left over from an earlier row cannot satisfy a
        // later one.
        ovo::platform::EncoderClsid clsid;
        EXPECT_EQ(ovo::gltf::getEncoderClsid(type, clsid), expected);
        if (expected) {
            EXPECT_TRUE(seen.insert(clsid.value).second) << "encoders must be told apart";
        }
    }
}

// The TempFolder member is created per test and removed with everything in it when the test ends.
class TextureFiles : public ::testing::Test {
protected:
    TempFolder folder;
    std::string at(const std::string& name) const { return folder / name; }
};

// With equal extensions the file is copied byte for byte. Under the default ExistingDestination a
// present destination is kept and false is returned. Only ExistingDestination::Replace overwrites
// it.
TEST_F(TextureFiles, EqualExtensionsCopyBytesAndNeverReplaceByDefault) {
    writePng(at("a.png"), pattern(5, 4, 3));
    writePng(at("other.png"), pattern(7, 7, 4));
    const std::string original = readBytes(at("a.png"));

    EXPECT_TRUE(ovo::gltf::convertTextureFile(at("a.png"), at("b.png")));
    EXPECT_EQ(readBytes(at("b.png")), original);

    EXPECT_FALSE(ovo::gltf::convertTextureFile(at("other.png"), at("b.png")));
    EXPECT_EQ(readBytes(at("b.png")), original) << "the first copy stays";

    EXPECT_TRUE(ovo::gltf::convertTextureFile(at("other.png"), at("b.png"), ExistingDestination::Replace));
    EXPECT_EQ(readBytes(at("b.png")), readBytes(at("other.png")));
}

// Both extensions empty: a copy of the JPEG data; a file that is no image is left out.
TEST_F(TextureFiles, PathsWithoutExtensionAreCopiedWhenTheyHoldJpegData) {
    // Neither path has an extension, so both extensions are equal. The copy still goes ahead only
    // because the content is JPEG data.
    writeJpeg(at("plain"), ramp(16, 8, 3));
    EXPECT_TRUE(ovo::gltf::convertTextureFile(at("plain"), at("copy")));
    EXPECT_EQ(readBytes(at("copy")), readBytes(at("plain")));

    // Folders with dots in their names (j.smith, v1.2) give the files in them no extension.
    fs::create_directories(at("j.smith/maps"));
    fs::create_directories(at("v1.2"));
    writeJpeg(at("j.smith/maps/wood"), ramp(16, 8, 3));
    EXPECT_TRUE(ovo::gltf::convertTextureFile(at("j.smith/maps/wood"), at("v1.2/wood")));
    EXPECT_EQ(readBytes(at("v1.2/wood")), readBytes(at("j.smith/maps/wood")));

    // A file that is not an image gives false, creates no destination and reports its reason
    // through the optional problem pointer, with this exact text.
    writeBytes(at("text"), "not an image at all");
    std::string problem;
    EXPECT_FALSE(ovo::gltf::convertTextureFile(at("text"), at("text-copy"), ExistingDestination::Keep, &problem));
    EXPECT_FALSE(fs::exists(at("text-copy")));
    EXPECT_EQ(problem, "its content is not a complete image of a known type");
}

// result is the expected return value and written is whether the destination should exist
// afterwards; they can differ. For example, a.png to a.tga returns true yet writes nothing.
struct ConversionRow {
    std::string source;       // file name; its extension picks how the test writes it
    int channels;
    std::string destination;
    bool result;
    bool written;
    int expectedChannels;     // channels of the written file
    bool lossless;
};

class Conversion : public TextureFiles, public ::testing::WithParamInterface<ConversionRow> {};

TEST_P(Conversion, WritesTheDestinationFormatWithTheImageIntact) {
    const ConversionRow& row = GetParam();
    // pattern has sharp neighbour differences, so a lossless route must reproduce it exactly. ramp
    // is smooth, so JPEG loses little and a mean check can stay tight.
    const Pixels input = row.lossless ? pattern(19, 11, row.channels) : ramp(19, 11, row.channels);
    const std::string source = at(row.source);
    ASSERT_NO_FATAL_FAILURE(writeAs(source, input));
    Pixels decodedSource;
    // The expected pixels are the decoded source, not the input. This matters for a JPEG source:
    // for a.jpg to a.png the PNG must match the JPEG's decoded samples, not the pattern written
    // into it.
    ASSERT_TRUE(readBack(source, decodedSource));
    const std::string sourceBytes = readBytes(source);
    // Destinations go into their own "out" folder, so listing it shows exactly what the conversion
    // left behind.
    fs::create_directories(at("out"));
    const std::string destination = at("out/" + row.destination);

    EXPECT_EQ(ovo::gltf::convertTextureFile(source, destination), row.result);
    EXPECT_EQ(readBytes(source), sourceBytes) << "the source is never touched";
    EXPECT_EQ(fs::exists(destination), row.written);
    if (!row.written) {
        EXPECT_TRUE(listFolder(at("out")).empty()) << "no leftovers";
        return;
    }
    // Exactly one entry means the destination and no temporary or partial file beside it.
    EXPECT_EQ(listFolder(at("out")).size(), 1u) << "no leftovers";
    Pixels output;
    ASSERT_TRUE(readBack(destination, output));
    EXPECT_EQ(output.width, input.width);
    EXPECT_EQ(output.height, input.height);
    EXPECT_EQ(output.channels, row.expectedChannels);
    if (row.lossless) {
        EXPECT_EQ(output.data, decodedSource.data);
    } else if (output.channels == decodedSource.channels) {
        EXPECT_LE(meanDifference(output, decodedSource), 4.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Routes, Conversion,
    ::testing::Values(
        // stb route
        ConversionRow{"a.png", 3, "a.jpg", true, true, 3, false},
        ConversionRow{"a.png", 3, "a.jpeg", true, true, 3, false},
        ConversionRow{"a.jpg", 3, "a.png", true, true, 3, true},
        ConversionRow{"a.PNG", 4, "a.png", true, true, 4, true},  // letter case differs: decoded and written again
        ConversionRow{"a.png", 3, "a.tga", true, false, 0, false},
        ConversionRow{"a.jpg", 3, "a.gif", false, false, 0, false},
        // imaging route: either side TIFF or BMP
        ConversionRow{"a.tif", 3, "a.png", true, true, 3, true},
        ConversionRow{"a.tiff", 4, "a.png", true, true, 4, true},
        ConversionRow{"a.tif", 1, "a.png", true, true, 1, true},
        ConversionRow{"a.tif", 2, "a.png", true, true, 2, true},
        ConversionRow{"a.TIF", 3, "a.png", true, true, 3, true},  // a TIFF in any letter case is read as one
        ConversionRow{"a.Tiff", 3, "a.jpg", true, true, 3, false},
        ConversionRow{"a.png", 3, "a.bmp", true, true, 3, true},
        ConversionRow{"a.png", 4, "a.bmp", true, true, 4, true},
        ConversionRow{"a.bmp", 3, "a.png", true, true, 3, true},
        ConversionRow{"a.bmp", 3, "a.tif", true, true, 3, true},
        ConversionRow{"a.png", 4, "a.tiff", true, true, 4, true},
        ConversionRow{"a.bmp", 3, "a.jpg", true, true, 3, false},
        ConversionRow{"a.tif", 3, "a.tga", false, false, 0, false}),
    [](const auto& info) { return tarnwick_test::placedRowName(info.index, info.param.source + " " + std::to_string(info.param.channels) + " channels to " + info.param.destination); });  // no encoder for image/tga

TEST_F(TextureFiles, GifSourcesDecodeToTheirPaletteColours) {
    const std::uint8_t palette[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {250, 250, 250}};
    // Twelve palette indices make a 4 x 3 image, read row by row.
    const std::vector<std::uint8_t> indices = {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 1, 1};  // 4 x 3
    writeGif(at("a.gif"), 4, 3, indices, palette);

    // The same GIF goes to PNG and to TIFF. The test's own comment marks these as the stb route
    // and the imaging route.
    for (const std::string name : {"a.png", "a.tif"}) {  // stb route and imaging route
        ASSERT_TRUE(ovo::gltf::convertTextureFile(at("a.gif"), at(name))) << name;
        Pixels output;
        ASSERT_TRUE(readBack(at(name), output));
        ASSERT_EQ(output.width, 4);
        ASSERT_EQ(output.height, 3);
        // At least three channels are required, and only the first three of each pixel are
        // compared. This leaves room for an alpha channel, whose value is not checked.
        ASSERT_GE(output.channels, 3);
        for (size_t i = 0; i < indices.size(); ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(output.data[i * output.channels + c], palette[indices[i]][c]) << name << " pixel " << i;
    }
}

// Bad sources: each conversion route and the preview give false, write nothing and leave the
// source as it was.
struct BadSource {
    std::string name;
    std::function<void(const std::string&)> make;
};

// Writes into a scratch TempFolder, which is deleted when the function returns; only the bytes
// survive.
std::string validPng() {
    TempFolder scratch;
    writePng(scratch / "v.png", pattern(300, 20, 3));
    return readBytes(scratch / "v.png");
}

// Stores value most significant byte first at offset at; at + 4 must lie within bytes. For
// example, 60000 = 0x0000EA60 becomes 00 00 EA 60.
std::string withBigEndian32(std::string bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
    return bytes;
}

// Least significant byte first, so 60000 becomes 60 EA 00 00. Offsets 18 and 22 of a BMP are the
// width and height that follow the 14-byte file header and the 4-byte header size.
std::string withLittleEndian32(std::string bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

// The extension must be one writeAs knows, or the scratch write fails the test.
std::string validFile(const std::string& extension) {
    TempFolder scratch;
    writeAs(scratch / ("v" + extension), pattern(64, 48, 3));
    return readBytes(scratch / ("v" + extension));
}

// A JPEG whose frame header claims 60000 x 60000 pixels (both 16-bit fields of the first SOF0).
std::string hugeJpeg() {
    std::string bytes = validFile(".jpg");
    // In SOF0 the marker and its two length bytes are followed by one precision byte, so the
    // height sits at sof + 5 and the width at sof + 7. This needs sof + 9 bytes. Each field
    // becomes 0xEA, 0x60.
    const size_t sof = bytes.find("\xFF\xC0");
    if (sof == std::string::npos || sof + 9 > bytes.size()) {
        // ADD_FAILURE is not fatal. The bytes are returned unchanged, and the bad-source check
        // then runs on an ordinary JPEG.
        ADD_FAILURE() << "no frame header in the JPEG";
        return bytes;
    }
    for (size_t field : {sof + 5, sof + 7}) {
        bytes[field] = char(60000 >> 8);
        bytes[field + 1] = char(60000 & 0xFF);
    }
    return bytes;
}

// Only the directory is written and no strips follow. Decoding the claimed 100000 x 100000 x 3
// samples would need 30,000,000,000 bytes.
void writeHugeTiffHeader(const std::string& path) {
    // A directory that claims 100000 x 100000 pixels and holds no data.
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 100000u);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 100000u);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1u);
    TIFFWriteDirectory(t);
    TIFFClose(t);
}

class BadSources : public TextureFiles, public ::testing::WithParamInterface<std::string> {};

TEST_P(BadSources, GiveFalseWriteNothingAndKeepTheSource) {
    const std::string kind = GetParam();
    const std::vector<std::string> extensions = {".png", ".tif", ".bmp", ".jpg"};
    for (const std::string& ext : extensions) {
        const std::string source = at("bad" + ext);
        // Nothing is written for "missing", so the source path does not exist.
        if (kind == "missing") {
        } else if (kind == "empty") {
            writeBytes(source, "");
        } else if (kind == "truncated") {
            TempFolder scratch;
            ASSERT_NO_FATAL_FAILURE(writeAs(scratch / ("t" + ext), pattern(64, 64, 3)));
            const std::string whole = readBytes(scratch / ("t" + ext));
            // Keeps the first third of a valid file, so the header is intact but the data ends
            // early.
            writeBytes(source, whole.substr(0, whole.size() / 3));
        } else if (kind == "corrupt") {
            TempFolder scratch;
            ASSERT_NO_FATAL_FAILURE(writeAs(scratch / ("t" + ext), pattern(64, 64, 3)));
            std::string bytes = readBytes(scratch / ("t" + ext));
            // XOR with 0x5A scrambles every byte from offset 16 on. The first 16 bytes, which hold
            // the format's signature, stay as they were.
            for (size_t i = 16; i < bytes.size(); ++i) bytes[i] = char(bytes[i] ^ 0x5A);
            writeBytes(source, bytes);
        } else if (kind == "absurd-size") {
            if (ext == ".tif") {
                ASSERT_NO_FATAL_FAILURE(writeHugeTiffHeader(source));
            } else if (ext == ".png") {
                // Width and height of the header chunk set to 60000 each.
                writeBytes(source, withBigEndian32(withBigEndian32(validPng(), 16, 60000), 20, 60000));
            } else if (ext == ".bmp") {
                // Width and height of the information header set to 60000 each.
                writeBytes(source, withLittleEndian32(withLittleEndian32(validFile(".bmp"), 18, 60000), 22, 60000));
            } else {
                writeBytes(source, hugeJpeg());
            }
        } else if (kind == "directory") {
            fs::create_directories(source);
        }
        const bool existed = fs::exists(source);
        // There are no bytes to compare for a missing source or a directory, so before is left
        // empty.
        const std::string before = existed && !fs::is_directory(source) ? readBytes(source) : "";

        const std::vector<std::pair<std::string, std::function<bool(const std::string&)>>> operations = {
            {"to png", [&](const std::string& d) { return ovo::gltf::convertTextureFile(source, d + ".png"); }},
            {"to bmp", [&](const std::string& d) { return ovo::gltf::convertTextureFile(source, d + ".bmp"); }},
            {"to jpg", [&](const std::string& d) { return ovo::gltf::convertTextureFile(source, d + ".jpg"); }},
            {"preview", [&](const std::string& d) { return ovo::gltf::makePreloadTexture(source, d + ".png", 16, 8); }},
        };
        for (const auto& [label, run] : operations) {
            // One output folder per kind, extension and operation, so each emptiness check sees
            // only that operation's results.
            const std::string out = at("out-" + kind + ext + "-" + label);
            fs::create_directories(out);
            const std::string destinationStem = out + "/result";
            // The label matches the source type exactly when the operation converts to the
            // source's own extension. For example, ".jpg" gives "to jpg", which is a byte copy.
            const bool byteCopy = label == "to " + ext.substr(1);
            // A copy does not decode, so broken content would still be copied. Only "missing" and
            // "directory" sources, which have nothing to copy, are checked on that route.
            if (byteCopy && kind != "missing" && kind != "directory") continue;  // copies need no decoding
            EXPECT_FALSE(run(destinationStem)) << kind << " " << ext << " " << label;
            EXPECT_TRUE(listFolder(out).empty()) << kind << " " << ext << " " << label;
        }
        // Whether the source exists must not change, and a regular-file source must keep its exact
        // bytes.
        EXPECT_EQ(fs::exists(source), existed);
        if (existed && !fs::is_directory(source)) {
            EXPECT_EQ(readBytes(source), before) << kind << ext;
        }
    }
}

TEST_F(TextureFiles, CutOffGifsGiveFalse) {
    const std::uint8_t palette[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    std::vector<std::uint8_t> indices(48 * 48);
    // 48 x 48 = 2304 indices cycling through 0 to 3, long enough that the cuts below fall at
    // different points in the stream.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = std::uint8_t(i % 4);
    writeGif(at("whole.gif"), 48, 48, indices, palette);
    const std::string whole = readBytes(at("whole.gif"));
    ASSERT_TRUE(ovo::gltf::convertTextureFile(at("whole.gif"), at("whole.png")));
    EXPECT_TRUE(ovo::gltf::convertTextureFile(at("whole.gif"), at("whole.tif"))) << "imaging route";

    // Dropping the last byte removes only the trailer, which comes after the complete image data.
    writeBytes(at("no-trailer.gif"), whole.substr(0, whole.size() - 1));
    EXPECT_TRUE(ovo::gltf::convertTextureFile(at("no-trailer.gif"), at("no-trailer.png")))
        << "a complete frame without the trailer byte still counts";
    for (const double fraction : {0.05, 0.3, 0.6, 0.95}) {
        const std::string name = "cut-" + std::to_string(int(fraction * 100));
        // The cut length is truncated by the size_t conversion. For example, with fraction 0.3 a
        // 1000-byte file keeps 300 bytes.
        writeBytes(at(name + ".gif"), whole.substr(0, size_t(double(whole.size()) * fraction)));
        EXPECT_FALSE(ovo::gltf::convertTextureFile(at(name + ".gif"), at(name + ".png"))) << name;
        EXPECT_FALSE(ovo::gltf::convertTextureFile(at(name + ".gif"), at(name + ".bmp"))) << name;
        EXPECT_FALSE(fs::exists(at(name + ".png")));
        EXPECT_FALSE(fs::exists(at(name + ".bmp")));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, BadSources,
                         ::testing::Values("missing", "empty", "truncated", "corrupt", "absurd-size", "directory"),
    [](const auto& info) { return tarnwick_test::rowName(info.param); });

// The parent is either a regular file or a folder that does not exist, so no destination can be
// created under it.
TEST_F(TextureFiles, UnwritableDestinationsGiveFalseAndKeepTheSource) {
    writePng(at("a.png"), pattern(300, 40, 3));
    writeTiff(at("a.tif"), pattern(300, 40, 3));
    writeBytes(at("file"), "a regular file where a folder should be");
    const std::string before = readBytes(at("a.png"));
    for (const std::string& parent : {at("file"), at("missing/folder")}) {
        EXPECT_FALSE(ovo::gltf::convertTextureFile(at("a.png"), parent + "/b.png")) << "copy into " << parent;
        EXPECT_FALSE(ovo::gltf::convertTextureFile(at("a.png"), parent + "/b.jpg")) << "stb into " << parent;
        EXPECT_FALSE(ovo::gltf::convertTextureFile(at("a.png"), parent + "/b.bmp")) << "imaging into " << parent;
        EXPECT_FALSE(ovo::gltf::convertTextureFile(at("a.tif"), parent + "/b.png")) << "imaging into " << parent;
        EXPECT_FALSE(ovo::gltf::makePreloadTexture(at("a.png"), parent + "/b_s0.jpg", 256, 128)) << parent;
        EXPECT_FALSE(ovo::gltf::makePreloadTexture(at("a.tif"), parent + "/b_s0.png", 256, 128)) << parent;
    }
    EXPECT_EQ(readBytes(at("a.png")), before);
    // The listing must be unchanged: no destination, no temporary file and no created parent
    // folder.
    EXPECT_EQ(listFolder(folder.path()), (std::set<std::string>{"a.png", "a.tif", "file"}));
}

TEST_F(TextureFiles, AFailedConversionLeavesAnExistingDestinationAsItWas) {
    // The file starts with a PNG signature but holds no valid chunks. Decoding fails after the
    // type has been recognized.
    writeBytes(at("broken.png"), "\x89PNG\r\n\x1a\n garbage");
    writePng(at("old.jpg"), pattern(4, 4, 3));
    const std::string old = readBytes(at("old.jpg"));
    // old.jpg actually holds PNG data; only its bytes matter here.
    EXPECT_FALSE(ovo::gltf::convertTextureFile(at("broken.png"), at("old.jpg")));
    EXPECT_EQ(readBytes(at("old.jpg")), old);
    // Nothing else may appear in the folder, such as a partial or temporary destination.
    EXPECT_EQ(listFolder(folder.path()), (std::set<std::string>{"broken.png", "old.jpg"}));
}

// Unlike the equal-extension copy, which keeps an existing file by default, a conversion
// overwrites the destination here.
TEST_F(TextureFiles, AConversionReplacesAnExistingDestination) {
    writePng(at("a.png"), pattern(9, 9, 3));
    writeBytes(at("a.jpg"), "outdated");
    EXPECT_TRUE(ovo::gltf::convertTextureFile(at("a.png"), at("a.jpg")));
    Pixels output;
    ASSERT_TRUE(readBack(at("a.jpg"), output));
    EXPECT_EQ(output.width, 9);
}

TEST_F(TextureFiles, NarrowPathsThatCannotBeWidenedGiveFalse) {
    writePng(at("a.png"), pattern(4, 4, 3));
    const std::string longName = at(std::string(250, 'x') + ".bmp");
    // The 250-letter file name is appended to the folder path, making a path that the function is
    // expected to reject without creating a file.
    EXPECT_FALSE(ovo::gltf::convertImageFileGdiplus(at("a.png"), longName));
    // The byte 0xFF cannot appear in UTF-8, so this name cannot be widened.
    EXPECT_FALSE(ovo::gltf::convertImageFileGdiplus(at("a.png"), at("bad\xff.bmp")));
    EXPECT_FALSE(fs::exists(longName));

    // Non-ASCII names widen and work.
    EXPECT_TRUE(ovo::gltf::convertImageFileGdiplus(at("a.png"), at("holz-\xc3\xa4.bmp")));
    // The name contains a valid two-byte UTF-8 sequence, so it widens and the written BMP can be
    // decoded again.
    Pixels output;
    EXPECT_TRUE(readBack(at("holz-\xc3\xa4.bmp"), output));
}
