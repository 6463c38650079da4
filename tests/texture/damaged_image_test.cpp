// Damaged, cut and lying image files: each is refused by loading, by the stb route and by the
// content check a copy makes, while the whole file of each format still loads. Every format is
// cut at several points, so a check that only looks at the header does not pass.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/image_checks.h"
#include "platform/imaging.h"
#include "platform/stb_image_codec.h"
#include "test_folder.h"
#include "test_images.h"

namespace {

namespace fs = std::filesystem;
using namespace test_images;

std::string tgaFile(bool runLength) {
    const Pixels p = pattern(10, 5, 3);
    std::string bytes(18, '\0');
    bytes[2] = runLength ? 10 : 2;
    bytes[12] = 10;
    bytes[14] = 5;
    bytes[16] = 24;
    bytes[17] = 0x20;  // top-left origin
    for (size_t i = 0; i < p.data.size(); i += 3) {
        if (runLength) bytes += '\0';  // a raw packet of one pixel
        bytes += std::string{char(p.data[i + 2]), char(p.data[i + 1]), char(p.data[i])};
    }
    return bytes;
}

// A 2 x 2 RGB PSD, uncompressed.
std::string psdFile() {
    std::string bytes = "8BPS";
    bytes += std::string("\0\1", 2) + std::string(6, '\0') + std::string("\0\3", 2);  // version, channels
    bytes += std::string("\0\0\0\2\0\0\0\2", 8) + std::string("\0\x08\0\3", 4);      // size, depth, RGB
    bytes += std::string(12, '\0') + std::string(2, '\0');                            // sections, raw
    for (int i = 0; i < 12; ++i) bytes += char(20 * i);
    return bytes;
}

// A TIFF whose header claims 16384 x 16384 LZW-coded pixels held in one strip of 10 bytes.
std::string hugeClaimTiff() {
    std::string bytes("II*\0", 4);
    auto u16 = [&](unsigned v) { bytes += char(v & 0xFF); bytes += char(v >> 8); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF); u16(v >> 16); };
    u32(8);
    const unsigned entries = 9;
    u16(entries);
    auto entry = [&](unsigned tag, unsigned type, unsigned value) {
        u16(tag);
        u16(type);
        u32(1);
        if (type == 3) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    };
    entry(256, 4, 16384);
    entry(257, 4, 16384);
    entry(258, 3, 8);
    entry(259, 3, 5);
    entry(262, 3, 1);
    entry(273, 4, 8 + 2 + entries * 12 + 4);
    entry(277, 3, 1);
    entry(278, 4, 16384);
    entry(279, 4, 10);
    u32(0);
    return bytes + std::string(10, '\x80');
}

class DamagedImages : public tarnwick_test::TestFolder {
protected:
    void SetUp() override { makeFolder("tarnwick_damaged_images_" + std::to_string(::getpid())); }
    std::string at(const std::string& name) const { return (folder / name).string(); }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(at(name), std::ios::binary) << bytes;
        return at(name);
    }
    std::string bytesOf(const std::string& name) const {
        std::ifstream in(at(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

struct FormatRow {
    const char* name;         // file name: its extension gives the label the content must match
    const char* mimeType;
    bool loadable;            // through loadImageFile (TIFF, BMP, PNG, JPEG, GIF)
};

// Whole files load; every cut copy of them is refused by all three ways in.
TEST_F(DamagedImages, WholeFilesLoadAndEveryCutCopyIsRefused) {
    writePng(at("a.png"), pattern(13, 7, 3));
    writeJpeg(at("a.jpg"), ramp(40, 24, 3));
    writeBmp(at("a.bmp"), pattern(13, 7, 3));
    const std::uint8_t palette[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    std::vector<std::uint8_t> indices(13 * 7);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i % 4);
    writeGif(at("a.gif"), 13, 7, indices, palette);
    writeTiff(at("a.tif"), pattern(13, 7, 3));
    write("a.tga", tgaFile(false));
    write("rle.tga", tgaFile(true));
    write("a.psd", psdFile());
    const std::vector<FormatRow> rows = {
        {"a.png", "image/png", true},  {"a.jpg", "image/jpeg", true}, {"a.bmp", "image/bmp", true},
        {"a.gif", "image/gif", true},  {"a.tif", "image/tiff", true}, {"a.tga", "image/tga", false},
        {"rle.tga", "image/tga", false}, {"a.psd", "", false},
    };
    for (const FormatRow& row : rows) {
        const std::string whole = bytesOf(row.name);
        ovo::platform::Image image;
        if (row.loadable) {
            EXPECT_TRUE(ovo::platform::loadImageFile(at(row.name), image)) << row.name;
        }
        if (std::string(row.mimeType) != "image/tiff") {
            EXPECT_TRUE(ovo::platform::decodeWithStb(at(row.name), image)) << row.name;
        }
        if (*row.mimeType) {
            EXPECT_TRUE(ovo::platform::fileHoldsImageOfType(at(row.name), row.mimeType)) << row.name;
        }
        for (const double part : {0.25, 0.5, 0.75, 0.95}) {
            const size_t length = std::max<size_t>(1, static_cast<size_t>(whole.size() * part));
            const std::string cut = write(std::string("cut-") + row.name, whole.substr(0, length));
            const std::string what = std::string(row.name) + " cut to " + std::to_string(length) + " of " +
                                     std::to_string(whole.size()) + " bytes";
            EXPECT_FALSE(ovo::platform::loadImageFile(cut, image)) << what;
            EXPECT_FALSE(ovo::platform::decodeWithStb(cut, image)) << what;
            if (*row.mimeType) {
                EXPECT_FALSE(ovo::platform::fileHoldsImageOfType(cut, row.mimeType)) << what;
            }
        }
    }
}

// The process's peak of resident memory in KiB (VmHWM). Starting a measurement sets the peak back
// to the memory in use now, where the system allows it, so that each row is measured on its own.
long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

long startMemoryPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return peakResidentKiB();
}

struct HostileRow {
    const char* name;
    std::function<std::string()> bytes;
};

// Files made to reach faults in the decoders, or to make them reserve and fill memory for data
// the file does not hold: refused by every way in, before any decoder fills a raster of the size
// the file claims (16384 x 16384 pixels are 256 MiB even at one byte each; a refusal needs next
// to nothing).
TEST_F(DamagedImages, HostileFilesAreRefusedBeforeTheDecoderWorksOnThem) {
    const std::vector<HostileRow> rows = {
        // A Huffman table with more than 256 codes: stb_image 2.27 writes past its table.
        {"huffman.jpg", [] { return std::string("\xff\xd8\xff\xc4\x01\x71\x13\x71\xd9", 9); }},
        {"tga-40-of-168.tga", [] { return tgaFile(false).substr(0, 40); }},
        {"huge.tif", hugeClaimTiff},
        // A JPEG frame of 16384 x 16384 pixels with a few bytes of scan data.
        {"huge.jpg",
         [] {
             std::string jpeg("\xff\xd8", 2);
             jpeg += std::string("\xff\xc0\x00\x0b\x08\x40\x00\x40\x00\x01\x01\x11\x00", 13);
             jpeg += std::string("\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00", 10) + std::string(16, '\x55');
             return jpeg + std::string("\xff\xd9", 2);
         }},
        // A GIF screen of 16384 x 16384 pixels in a few bytes.
        {"huge.gif",
         [] {
             return std::string("GIF89a\x00\x40\x00\x40\x00\x00\x00", 13) +
                    std::string("\x2c\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0\x3b", 16);
         }},
        {"text.png", [] { return std::string("root:x:0:0:root:/root:/bin/bash\n"); }},
        {"empty.jpg", [] { return std::string(); }},
    };
    for (const HostileRow& row : rows) {
        const std::string path = write(row.name, row.bytes());
        const long peakBefore = startMemoryPeak();
        ASSERT_GT(peakBefore, 0) << "no VmHWM in /proc/self/status";
        ovo::platform::Image image;
        EXPECT_FALSE(ovo::platform::loadImageFile(path, image)) << row.name;
        EXPECT_FALSE(ovo::platform::decodeWithStb(path, image)) << row.name;
        for (const char* type : {"image/png", "image/jpeg", "image/tiff", "image/gif", "image/tga", "image/bmp"}) {
            EXPECT_FALSE(ovo::platform::fileHoldsImageOfType(path, type)) << row.name << " as " << type;
        }
        EXPECT_LT(peakResidentKiB() - peakBefore, 64 * 1024) << row.name << ": KiB of memory filled beyond the peak before";
    }
}

// The content, not the name, must be of the labelled type.
TEST_F(DamagedImages, ContentMustBeOfTheTypeItIsLabelledWith) {
    writePng(at("a.png"), pattern(8, 8, 3));
    writeJpeg(at("a.jpg"), ramp(8, 8, 3));
    EXPECT_TRUE(ovo::platform::fileHoldsImageOfType(at("a.png"), "image/png"));
    EXPECT_FALSE(ovo::platform::fileHoldsImageOfType(at("a.png"), "image/jpeg"));
    EXPECT_FALSE(ovo::platform::fileHoldsImageOfType(at("a.jpg"), "image/png"));
    EXPECT_FALSE(ovo::platform::fileHoldsImageOfType(at("a.png"), "image/webp"));
    EXPECT_FALSE(ovo::platform::fileHoldsImageOfType(at("missing.png"), "image/png"));
    EXPECT_FALSE(ovo::platform::fileHoldsImageOfType(folder.string(), "image/png"));
}

}  // namespace
