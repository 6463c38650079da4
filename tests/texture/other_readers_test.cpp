// Textures as other tools write them (ImageMagick, netpbm, cjpeg, jpegtran, exiftool, Python's
// PIL), made when the test runs, go through the copy, the conversions and the preview; every
// written file is read back by another decoder and compared pixel by pixel with what that
// decoder (or, where decoders disagree, the one named in the row) sees in the source. Files no
// reader decodes, and small files that declare huge pictures, are left out with a reason, within
// the time stated below.
#include "texture/texture_conversion.h"

#include "platform/imaging.h"
#include "run_command.h"
#include "test_images.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

using namespace test_images;
using ovo::gltf::CopyRule;
using ovo::gltf::ExistingDestination;

namespace {

const std::string kConvert = "/usr/bin/convert";
const std::string kPython = "/usr/bin/python3";

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// A decoder other than the exporter's, and how it is asked.
enum class Reader {
    Magick,       // ImageMagick, the first image of the file ("[0]"; a PSD's merged picture), turned
                  // as its orientation (EXIF, TGA origin) says
    MagickLayer,  // ImageMagick, the second image of a PSD: the one layer ImageMagick writes
    Pil,          // Python's PIL, which takes a PSD's merged picture as stored
    LibPng,       // netpbm's pngtopam, which reads with libpng
};

struct Decoded {
    bool ok = false;
    Pixels rgba;  // four channels
    std::string error;
};

Decoded readWith(Reader reader, const std::string& path, const std::string& magickArguments = "") {
    Decoded result;
    std::string command;
    switch (reader) {
        case Reader::Magick:
        case Reader::MagickLayer:
            command = kConvert + " " + quoted(path + (reader == Reader::Magick ? "[0]" : "[1]")) + " -auto-orient " + magickArguments +
                      " -depth 8 -print '%w %h\\n' rgba:- 2>/dev/null";
            break;
        case Reader::Pil:
            command = kPython + " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGBA'); "
                                "sys.stdout.buffer.write(b'%d %d\\n' % im.size + im.tobytes())\" " +
                      quoted(path) + " 2>/dev/null";
            break;
        case Reader::LibPng:
            // A PPM: "P6\nW H\n255\n" and RGB samples.
            command = "pngtopam " + quoted(path) + " 2>/dev/null";
            break;
    }
    auto [code, out] = tarnwick_test::runCommand(command);
    if (code != 0) {
        result.error = "the reader failed on " + path;
        return result;
    }
    std::size_t at = 0;
    int width = 0, height = 0;
    if (reader == Reader::LibPng) {
        int maximum = 0, used = 0;
        if (std::sscanf(out.c_str(), "P6 %d %d %d%n", &width, &height, &maximum, &used) != 3) return result;
        at = static_cast<std::size_t>(used) + 1;
    } else {
        const std::size_t line = out.find('\n');
        if (line == std::string::npos || std::sscanf(out.c_str(), "%d %d", &width, &height) != 2) return result;
        at = line + 1;
    }
    const int channels = reader == Reader::LibPng ? 3 : 4;
    if (out.size() - at != std::size_t(width) * height * channels) {
        result.error = "the reader gave " + std::to_string(out.size() - at) + " bytes for " + std::to_string(width) + " x " +
                       std::to_string(height);
        return result;
    }
    result.rgba = Pixels{width, height, 4, {}};
    for (std::size_t i = at; i < out.size(); i += channels) {
        result.rgba.data.insert(result.rgba.data.end(), out.begin() + std::ptrdiff_t(i),
                                out.begin() + std::ptrdiff_t(i + channels));
        if (channels == 3) result.rgba.data.push_back(255);
    }
    result.ok = true;
    return result;
}

// Largest and mean difference of the colour samples (and of alpha when withAlpha).
struct Difference {
    int largest = 0;
    double mean = 0;
};

Difference compare(const Pixels& a, const Pixels& b, bool withAlpha) {
    Difference d;
    std::uint64_t total = 0, count = 0;
    for (std::size_t i = 0; i < a.data.size() && i < b.data.size(); ++i) {
        if (i % 4 == 3 && !withAlpha) continue;
        const int delta = std::abs(int(a.data[i]) - int(b.data[i]));
        d.largest = std::max(d.largest, delta);
        total += delta;
        ++count;
    }
    d.mean = count ? double(total) / count : 0;
    return d;
}

// What is done with a source, and under which name the result is written.
enum class Mode {
    Copy,     // the same name, every image kept (copy mode)
    Png,      // into "<stem>.png", only what glTF readers decode kept (PNG conversion mode)
    Jpg,      // into "<stem>.jpg", the same (JPEG conversion mode)
    Preview,  // a preview "<stem>_s0.png" of at most 128 pixels a side, from sources above 256
};

const char* modeName(Mode mode) {
    switch (mode) {
        case Mode::Copy: return "copy";
        case Mode::Png: return "png";
        case Mode::Jpg: return "jpg";
        case Mode::Preview: return "preview";
    }
    return "";
}

struct Output {
    bool done = false;
    std::string path;
    std::string problem;
};

Output run(Mode mode, const std::string& source, const std::string& outFolder) {
    const std::string name = fs::path(source).filename().string();
    const std::string stem = fs::path(source).stem().string();
    Output result;
    switch (mode) {
        case Mode::Copy:
            result.path = outFolder + "/" + name;
            result.done = ovo::gltf::convertTextureFile(source, result.path, ExistingDestination::Replace, &result.problem,
                                                        CopyRule::AnyImage);
            break;
        case Mode::Png:
        case Mode::Jpg:
            result.path = outFolder + "/" + stem + (mode == Mode::Png ? ".png" : ".jpg");
            result.done = ovo::gltf::convertTextureFile(source, result.path, ExistingDestination::Replace, &result.problem,
                                                        CopyRule::ReaderFormatsOnly);
            break;
        case Mode::Preview:
            result.path = outFolder + "/" + stem + "_s0.png";
            result.done = ovo::gltf::makePreloadTexture(source, result.path, 256, 128);
            break;
    }
    return result;
}

// Rewrites a made file in place (for variants no tool writes on purpose).
using Patch = std::function<void(std::string&)>;

struct GoodRow {
    std::string name;
    std::string file;     // the source's name: its extension need not match its content
    std::string make;     // shell command run in the folder; $C is ImageMagick's convert, $S the file
    std::vector<Mode> modes;
    Reader reader = Reader::Magick;
    std::string readerArguments;  // e.g. "-auto-orient"
    bool lossySource = false;     // JPEG content: decoders differ within the format's error
    Patch patch = nullptr;
};

std::uint32_t little32(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

void putLittle32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// A bottom-up BMP made top-down: the height negated, the rows in the other order.
void makeTopDown(std::string& bmp) {
    const std::uint32_t offset = little32(bmp, 10);
    const std::int32_t width = std::int32_t(little32(bmp, 18));
    const std::int32_t height = std::int32_t(little32(bmp, 22));
    const std::uint32_t bits = std::uint8_t(bmp[28]) | std::uint8_t(bmp[29]) << 8;
    const std::size_t row = (std::size_t(width) * bits + 31) / 32 * 4;
    std::string rows;
    for (std::int32_t y = height - 1; y >= 0; --y) rows += bmp.substr(offset + y * row, row);
    bmp.replace(offset, rows.size(), rows);
    putLittle32(bmp, 22, std::uint32_t(-height));
}

// Writes a palette PNG whose pixels 0..7 in each row point into a palette of four colours.
const char* kShortPaletteScript = R"(import sys, zlib, struct
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
rows = b''.join(b'\0' + bytes(range(8)) for _ in range(8))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 8, 8, 8, 3, 0, 0, 0))
png += chunk(b'PLTE', bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0]))
png += chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
)";
const std::string kShortPalettePng = "$P short_palette.py $S";

const std::string kRose = "$C rose: ";
// Larger than the preview limit, so that previews are made.
const std::string kBigRose = "$C rose: -resize 300x196! ";
const std::string kHalfAlpha = " -alpha set -channel A -evaluate set 50% +channel ";

GoodRow good(std::string name, std::string file, std::string make, std::vector<Mode> modes, Reader reader = Reader::Magick,
             std::string readerArguments = "", bool lossySource = false, Patch patch = nullptr) {
    return GoodRow{std::move(name), std::move(file), std::move(make), std::move(modes), reader, std::move(readerArguments), lossySource,
                   std::move(patch)};
}

std::vector<GoodRow> goodRows() {
    const std::vector<Mode> all = {Mode::Copy, Mode::Png, Mode::Jpg};
    std::vector<GoodRow> rows = {
        good("png rgb", "rose.png", kRose + "png24:$S", all),
        good("png grey", "grey.png", kRose + "-colorspace Gray png:$S", all),
        good("png grey and alpha", "greya.png", kRose + "-colorspace Gray" + kHalfAlpha + "png:$S", all),
        good("png palette", "pal.png", kRose + "-colors 16 png8:$S", all),
        good("png 16-bit", "deep.png", kRose + "-depth 16 png48:$S", all),
        good("png interlaced", "laced.png", kRose + "-interlace PNG png24:$S", all),
        good("png rgba", "rgba.png", kRose + kHalfAlpha + "png32:$S", all),
        good("png by netpbm", "netpbm.png", kRose + "ppm:- | pnmtopng > $S", all),
        // Pixels 4 to 7 point past the palette: libpng gives them black, ImageMagick refuses.
        good("png indices past the palette", "short.PNG", kShortPalettePng, {Mode::Png, Mode::Jpg}, Reader::LibPng),
        // Named as what it is, but readers refuse it: converted all the same where readers are
        // promised (a copy leaves it out, see below).
        good("png indices past the palette named png", "short.png", kShortPalettePng, {Mode::Png}, Reader::LibPng),
        good("jpeg baseline", "photo.jpg", kRose + "-quality 90 $S", all, Reader::Magick, "", true),
        good("jpeg progressive", "prog.jpg", kRose + "ppm:- | cjpeg -progressive > $S", all, Reader::Magick, "", true),
        good("jpeg grey", "greyj.jpg", kRose + "ppm:- | cjpeg -grayscale > $S", all, Reader::Magick, "", true),
        good("jpeg restart markers", "restart.jpg", kRose + "ppm:- | cjpeg -restart 1 > $S", all, Reader::Magick, "", true),
        good("jpeg 4:4:4", "full.jpg", kRose + "ppm:- | cjpeg -sample 1x1 > $S", all, Reader::Magick, "", true),
        good("jpeg optimised by jpegtran", "tran.jpg", kRose + "ppm:- | cjpeg | jpegtran -optimize -copy none > $S", all,
         Reader::Magick, "", true),
        // Four components: copied in copy mode, converted to three where readers are promised.
        good("jpeg cmyk", "cmyk.jpg", kRose + "-colorspace CMYK $S", all, Reader::Magick, "-colorspace sRGB", true),
        good("bmp 24-bit", "rose.bmp", kRose + "bmp3:$S", all),
        good("bmp 32-bit with alpha", "alpha.bmp", kRose + kHalfAlpha + "bmp:$S", all),
        good("bmp palette", "palette.bmp", kRose + "-colors 200 -type Palette bmp3:$S", all),
        good("bmp by netpbm", "netpbm.bmp", kRose + "ppm:- | ppmtobmp > $S", all),
        good("bmp run-length", "rle.bmp", kBigRose + "-colors 16 -type Palette -compress RLE bmp3:$S",
         {Mode::Copy, Mode::Png, Mode::Jpg, Mode::Preview}),
        good("bmp top-down", "down.bmp", kBigRose + "-flip bmp3:$S", {Mode::Copy, Mode::Png, Mode::Jpg, Mode::Preview},
         Reader::Magick, "", false, makeTopDown),
        good("bmp run-length named png", "rle.png", kBigRose + "-colors 16 -type Palette -compress RLE bmp3:$S",
         {Mode::Png, Mode::Jpg, Mode::Preview}),
        good("bmp run-length without extension", "rle", kRose + "-colors 16 -type Palette -compress RLE bmp3:$S",
         {Mode::Png, Mode::Jpg}),
        good("gif", "rose.gif", kRose + "$S", all),
        good("gif interlaced", "laced.gif", kRose + "-interlace GIF $S", all),
        good("gif transparent", "dot.gif", "$C -size 20x20 xc:none -fill red -draw \"circle 10,10 10,3\" $S", all),
        good("gif by netpbm", "netpbm.gif", kRose + "ppm:- | pnmquant 64 2>/dev/null | ppmtogif 2>/dev/null > $S", all),
        // A crop that keeps its place on the page: a 16 x 16 frame on a 3000 x 3000 screen.
        good("gif frame smaller than its screen", "crop.gif", "$C -size 3000x3000 gradient:red-blue -crop 16x16+100+200 $S", all),
        good("gif named png", "gif.png", kRose + "gif:$S", {Mode::Png}),
        good("tga", "rose.tga", kRose + "$S", all),
        good("tga run-length", "rle.tga", kRose + "-compress RLE $S", all),
        good("tga with alpha", "alpha.tga", kRose + kHalfAlpha + "$S", all),
        good("psd 8-bit raw", "raw.psd", kRose + "-compress None $S", all),
        good("psd 8-bit run-length", "rle.psd", kBigRose + "-compress RLE $S", {Mode::Copy, Mode::Png, Mode::Jpg, Mode::Preview}),
        good("psd 16-bit raw", "raw16.psd", kRose + "-depth 16 -compress None $S", all),
        good("psd 16-bit run-length", "rle16.psd", kRose + "-depth 16 -compress RLE $S", all),
        // Colours as stored: PIL reads them so; ImageMagick and stb remove a white matte.
        good("psd 8-bit half transparent", "half.psd", "$C -size 8x8 xc:'rgba(100,50,0,0.5)' -depth 8 -compress RLE -alpha on $S",
         all, Reader::Pil),
        good("psd 8-bit rose half transparent", "halfrose.psd", kRose + kHalfAlpha + "-depth 8 -compress RLE $S", all, Reader::Pil),
        good("psd 16-bit half transparent", "half16.psd",
         "$C -size 8x8 xc:'rgba(100,50,0,0.5)' -depth 16 -compress RLE -alpha on $S", all, Reader::MagickLayer),
        good("tiff named png", "tiff.png", kBigRose + "-compress lzw tiff:$S", {Mode::Png, Mode::Jpg, Mode::Preview}),
        good("tiff without extension", "tiff", kRose + "tiff:$S", {Mode::Png, Mode::Jpg}),
    };
    // Every EXIF orientation: conversions and previews show the picture as viewers turn it.
    for (int orientation = 2; orientation <= 8; ++orientation) {
        const std::string turned = std::to_string(orientation);
        rows.push_back(good("turned " + turned, "turned" + turned + ".jpeg",
                            kBigRose + "$S && exiftool -q -overwrite_original -n -Orientation=" + turned + " $S",
                            {Mode::Png, Mode::Jpg, Mode::Preview}, Reader::Magick, "", true));
    }
    return rows;
}

bool makeFile(const std::string& folder, const std::string& file, const std::string& make, std::string& error) {
    writeBytes(folder + "/make.sh", "C=" + kConvert + "\nP=" + kPython + "\nS=" + quoted(file) + "\n" + make + "\n");
    auto [code, out] = tarnwick_test::runCommand("cd " + quoted(folder) + " && sh make.sh 2>&1");
    if (code != 0 || !fs::exists(fs::path(folder) / file)) {
        error = make + ": " + out;
        return false;
    }
    return true;
}

// A palette PNG of 256 bright colours, decoded first: pixels that point past a short palette
// then show whatever the decoder's palette memory holds unless the decoder fills it.
void primePaletteMemory(const std::string& folder) {
    std::string error;
    ASSERT_TRUE(makeFile(folder, "bright.png", kConvert + " -size 16x16 xc:'#b0c0d0' -colors 2 png8:$S", error)) << error;
    ASSERT_TRUE(ovo::gltf::convertTextureFile(folder + "/bright.png", folder + "/bright.jpg", ExistingDestination::Replace));
}

}  // namespace

namespace {

void checkGoodRow(const GoodRow& row, const std::string& folder) {
    SCOPED_TRACE(row.name);
    const std::string out = folder + "/out";
    std::string error;
    const std::string source = folder + "/" + row.file;
    ASSERT_TRUE(makeFile(folder, row.file, row.make, error)) << error;
    if (row.patch) {
        std::string bytes = readBytes(source);
        row.patch(bytes);
        writeBytes(source, bytes);
    }
    const Decoded reference = readWith(row.reader, source, row.readerArguments);
    ASSERT_TRUE(reference.ok) << reference.error;
    for (const Mode mode : row.modes) {
        SCOPED_TRACE(modeName(mode));
        if (row.make == kShortPalettePng) primePaletteMemory(folder);
        const Output result = run(mode, source, out);
        EXPECT_TRUE(result.done) << result.problem;
        if (!result.done) continue;
        if (mode == Mode::Copy) {
            EXPECT_TRUE(readBytes(result.path) == readBytes(source)) << "not copied byte for byte";
            continue;
        }
        EXPECT_EQ(ovo::platform::imageTypeAnnouncedBy(result.path), mode == Mode::Jpg ? "image/jpeg" : "image/png");
        if (mode == Mode::Jpg) {
            // A JPEG of one or three components, as glTF readers decode them (not CMYK).
            const auto [code, space] =
                tarnwick_test::runCommand(kConvert + " " + quoted(result.path) + " -format '%[colorspace]' info: 2>&1");
            EXPECT_TRUE(space == "sRGB" || space == "Gray") << space;
        }
        const Decoded written = readWith(Reader::Magick, result.path);
        EXPECT_TRUE(written.ok) << written.error;
        if (!written.ok) continue;
        if (mode == Mode::Preview) {
            // The longer side becomes 128, the other is scaled alike.
            const int longer = std::max(reference.rgba.width, reference.rgba.height);
            const float scale = 128.0f / float(longer);
            EXPECT_EQ(written.rgba.width, int(std::floor(float(reference.rgba.width) * scale)));
            EXPECT_EQ(written.rgba.height, int(std::floor(float(reference.rgba.height) * scale)));
            continue;
        }
        EXPECT_EQ(written.rgba.width, reference.rgba.width);
        EXPECT_EQ(written.rgba.height, reference.rgba.height);
        if (written.rgba.width != reference.rgba.width || written.rgba.height != reference.rgba.height) continue;
        const Difference d = compare(written.rgba, reference.rgba, mode == Mode::Png);
        if (!row.lossySource && mode == Mode::Png) {
            // 16-bit samples keep their high byte here; ImageMagick rounds them to 8 bits.
            const int allowed = row.make.find("-depth 16") != std::string::npos ? 1 : 0;
            EXPECT_LE(d.largest, allowed) << "mean difference " << d.mean;
        } else {
            // Within JPEG's error (BMP and TIFF sources are written at the imaging layer's default
            // quality of 75): a wrong turn, a swapped channel or a stripe shows far above it.
            EXPECT_LE(d.mean, 10.0) << "largest difference " << d.largest;
        }
    }
}

}  // namespace

TEST(OtherReaders, GoodFilesOfEveryKindGiveThePixelsOtherDecodersSee) {
    TempFolder folder;
    // Rows run side by side: most of their time is spent waiting for the other tools.
    const std::vector<GoodRow> rows = goodRows();
    std::atomic<std::size_t> next{0};
    const auto work = [&](int worker) {
        // Each worker has a folder of its own: the rows' make scripts and outputs share names.
        const std::string own = folder / ("worker" + std::to_string(worker));
        fs::create_directories(own + "/out");
        writeBytes(own + "/short_palette.py", kShortPaletteScript);
        for (std::size_t i = next++; i < rows.size(); i = next++) checkGoodRow(rows[i], own);
    };
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 4; ++worker) workers.emplace_back(work, worker);
    for (std::thread& worker : workers) worker.join();
}

namespace {

std::string big16(unsigned v) { return {char(v >> 8), char(v & 0xFF)}; }
std::string big32(std::uint32_t v) { return big16(v >> 16) + big16(v & 0xFFFF); }
std::string little16s(unsigned v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string little32s(std::uint32_t v) { return little16s(v & 0xFFFF) + little16s(v >> 16); }

// A run-length BMP of 32768 x 8192 pixels whose stream is a few runs and the end of the bitmap.
std::string runLengthBomb(int bits, std::size_t streamBytes) {
    const unsigned colours = 1u << bits;
    std::string stream;
    while (stream.size() + 2 < streamBytes) stream += std::string("\xff\x01", 2);
    stream += std::string("\x00\x01", 2);
    const std::uint32_t offset = 14 + 40 + 4 * colours;
    std::string bmp = "BM" + little32s(offset + std::uint32_t(stream.size())) + little32s(0) + little32s(offset);
    bmp += little32s(40) + little32s(32768) + little32s(8192) + little16s(1) + little16s(bits) +
           little32s(bits == 8 ? 1 : 2) + little32s(std::uint32_t(stream.size())) + little32s(2835) + little32s(2835) +
           little32s(colours) + little32s(0);
    for (unsigned i = 0; i < colours; ++i) bmp += little32s(i * 0x010101u);
    return bmp + stream;
}

// A GIF screen of 16384 x 16384 pixels around a 1 x 1 frame, padded with a comment of about
// 16 KB.
std::string gifScreenBomb() {
    std::string gif = std::string("GIF89a") + little16s(16384) + little16s(16384) + std::string("\x80\x00\x00", 3);
    gif += std::string("\x00\x00\x00\xff\xff\xff", 6);  // two colours
    gif += std::string("\x21\xfe", 2);                   // comment
    for (int i = 0; i < 66; ++i) gif += char(250) + std::string(250, 'x');
    gif += '\0';
    gif += std::string("\x2c\0\0\0\0\x01\0\x01\0\0", 10);
    gif += std::string("\x02\x02\x44\x01\0", 5);  // one pixel of colour 0
    return gif + "\x3b";
}

// An RGB PSD of 32768 x 8192 pixels with one channel, run-length coded, every row count 0.
std::string psdRowCountBomb() {
    std::string psd = "8BPS" + big16(1) + std::string(6, '\0') + big16(1) + big32(8192) + big32(32768) + big16(8) + big16(3);
    psd += big32(0) + big32(0) + big32(0) + big16(1);
    return psd + std::string(2 * 8192, '\0');
}

struct RefusedRow {
    const char* name;
    const char* file;
    std::string make;  // as for the good rows; empty: `bytes` gives the file
    std::function<std::string()> bytes;
    Patch patch;
    std::vector<Mode> modes;
};

// Removes every chunk of the given type from a PNG.
Patch withoutPngChunk(const char* type) {
    return [type](std::string& png) {
        std::size_t at = 8;
        while (at + 12 <= png.size()) {
            const std::uint32_t length = std::uint32_t(std::uint8_t(png[at])) << 24 | std::uint32_t(std::uint8_t(png[at + 1])) << 16 |
                                         std::uint32_t(std::uint8_t(png[at + 2])) << 8 | std::uint8_t(png[at + 3]);
            if (png.compare(at + 4, 4, type) == 0) {
                png.erase(at, 12 + length);
            } else {
                at += 12 + length;
            }
        }
    };
}

// Removes the Huffman table segments of a JPEG, whose scans then name tables never defined.
void withoutHuffmanTables(std::string& jpeg) {
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && std::uint8_t(jpeg[at]) == 0xFF && std::uint8_t(jpeg[at + 1]) != 0xDA) {
        const std::size_t length = std::size_t(std::uint8_t(jpeg[at + 2])) << 8 | std::uint8_t(jpeg[at + 3]);
        if (std::uint8_t(jpeg[at + 1]) == 0xC4) {
            jpeg.erase(at, 2 + length);
        } else {
            at += 2 + length;
        }
    }
}

Patch setByte(std::size_t at, unsigned value) {
    return [at, value](std::string& bytes) { bytes[at] = char(value); };
}

// The longest any of these may take, in any mode: refused from what they hold, not after
// decoding what they claim.
constexpr double kBudgetSeconds = 1.0;

void checkRefusedRow(const RefusedRow& row, const std::string& folder) {
    SCOPED_TRACE(row.name);
    const std::string source = folder + "/" + row.file;
    std::string error;
    if (row.bytes) {
        writeBytes(source, row.bytes());
    } else {
        ASSERT_TRUE(makeFile(folder, row.file, row.make, error)) << error;
    }
    if (row.patch) {
        std::string bytes = readBytes(source);
        row.patch(bytes);
        writeBytes(source, bytes);
    }
    for (const Mode mode : row.modes) {
        SCOPED_TRACE(modeName(mode));
        const auto start = std::chrono::steady_clock::now();
        const Output result = run(mode, source, folder + "/out");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_FALSE(result.done) << "kept";
        EXPECT_FALSE(fs::exists(result.path)) << "a file was written";
        if (mode != Mode::Preview) {
            EXPECT_FALSE(result.problem.empty()) << "no reason given";
        }
        EXPECT_LE(seconds, kBudgetSeconds);
    }
}

}  // namespace

TEST(OtherReaders, FilesNoReaderDecodesAreLeftOutWithTheirReasonInEveryMode) {
    TempFolder folder;
    const std::string out = folder / "out";
    fs::create_directories(out);
    writeBytes(folder / "short_palette.py", kShortPaletteScript);
    const std::vector<Mode> all = {Mode::Copy, Mode::Png, Mode::Jpg, Mode::Preview};
    const std::vector<RefusedRow> rows = {
        {"png indices past the palette, copied", "short.png", kShortPalettePng, nullptr, nullptr, {Mode::Copy}},
        {"psd with no channels", "none.psd", kBigRose + "$S", nullptr, [](std::string& b) { b[12] = b[13] = 0; }, all},
        {"png without image data", "empty.png", kBigRose + "png24:$S", nullptr, withoutPngChunk("IDAT"), all},
        {"png of colour type 5", "five.png", kBigRose + "png24:$S", nullptr, setByte(25, 5), all},
        {"jpeg without Huffman tables", "nohuff.jpg", kBigRose + "ppm:- | cjpeg > $S", nullptr, withoutHuffmanTables, all},
        {"tga of 7 bits a pixel", "seven.tga", kBigRose + "-type Grayscale $S", nullptr, setByte(16, 7), all},
        {"rle4 bmp of 32768 x 8192 in 246 bytes", "rle4.bmp", "", [] { return runLengthBomb(4, 128); }, nullptr, all},
        {"rle8 bmp of 32768 x 8192 in 1.2 KB", "rle8.bmp", "", [] { return runLengthBomb(8, 150); }, nullptr, all},
        {"gif screen of 16384 x 16384 padded with a comment", "screen.gif", "", gifScreenBomb, nullptr, all},
        {"psd of 32768 x 8192 with row counts 0", "rows.psd", "", psdRowCountBomb, nullptr, all},
    };
    for (const RefusedRow& row : rows) checkRefusedRow(row, folder.path());
}

// Names up to the file system's limit of 255 bytes, ASCII and Japanese, copy and convert.
TEST(OtherReaders, EveryNameTheFileSystemTakesIsWritten) {
    TempFolder folder;
    const std::string out = folder / "out";
    fs::create_directories(out);
    std::string japanese;
    for (int i = 0; i < 83; ++i) japanese += "\xe3\x83\x86";  // 249 bytes of katakana
    const std::vector<std::string> stems = {std::string(240, 'a'), std::string(251, 'b'), japanese};
    for (const std::string& stem : stems) {
        SCOPED_TRACE(std::to_string(stem.size() + 4) + "-byte name");
        const std::string source = folder / (stem + ".png");
        writePng(source, pattern(9, 7, 3));
        for (const Mode mode : {Mode::Copy, Mode::Jpg}) {
            const Output result = run(mode, source, out);
            EXPECT_TRUE(result.done) << modeName(mode) << ": " << result.problem;
            EXPECT_TRUE(fs::exists(result.path)) << modeName(mode);
        }
    }
}
