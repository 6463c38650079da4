// Texture files checked against an independent decoder. Each row makes one image file at run
// time with the tools artists' files come from (ImageMagick, libtiff's tools, netpbm, cjpeg,
// jpegtran, exiftool, gifsicle), sometimes with one edit of its bytes for a variant no tool
// writes (a damaged or hostile header). ImageMagick decodes it (orientation applied, warnings
// counted as errors) and is the reference. Then the file is exported as the texture of a quad in
// every texture mode: plain glTF with conversion 0, 1 and 2, each with and without previews, and
// binary glTF and VRM with conversion 0, 1 and 2. Each export, run as a child process, must stay
// within the budget below and either
//  - keep the texture: a copy byte for byte (conversion 0, or 1 and 2 where the file already is
//    a PNG or JPEG of that name) that the reference decodes, labelled by its content; or a
//    conversion into a PNG or a 1- or 3-component JPEG whose pixels are the reference's (exact
//    for PNG, within JPEG's error for JPEG; alpha, orientation and channels included); with a
//    preview of the same picture where one is due; or
//  - leave it out with exactly one warning line naming the file and the reason.
// Every document must pass the Khronos validator (copies of types other than PNG and JPEG get
// its one error about their MIME type, a copied CMYK JPEG the one about its data).
//
// The default run holds every variant of each format once and the damaged and hostile files;
// TARNWICK_IMAGE_ORACLE=long adds a cut and a garbled copy of every good file and a name of
// 255 bytes. TARNWICK_KEEP_TEST_FILES keeps each row's files.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <picojson.h>

#include "e2e_support.h"
#include "image_bytes.h"
#include "image_file_edits.h"
#include "measured_command.h"
#include "row_names.h"
#include "run_command.h"
#include "test_folder.h"
#include "text_file.h"
#include "texture_export_support.h"

namespace fs = std::filesystem;
using namespace tarnwick_test;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// What one export of one texture may cost (processor time and peak memory of the export's
// process). In the normal build a quad with a 300 x 40 texture costs under 0.05 s and 10 MiB,
// the 3000 x 3000 GIF screen 36 MiB, and refusing a hostile file as little; the budget leaves
// room for images of a few megapixels and none for decoding what a file cannot hold (those cost
// seconds and gigabytes). The sanitizer build runs several times slower and keeps shadow memory
// and a quarantine of freed blocks.
struct Budget {
    double cpuSeconds;
    long peakMiB;
};
constexpr Budget kBudget = kSanitized ? Budget{12.0, 768} : Budget{1.0, 128};
// A runaway export is killed here, well past the budget, so that the row fails instead of hanging.
constexpr double kKillAfterSeconds = kSanitized ? 240 : 60;

// JPEG coding moves single samples far at sharp edges and in noise (a garbled file's pixels), but
// keeps the average of every small block: a JPEG result is compared in blocks of 4 x 4 pixels,
// with the largest and the mean difference (colour weighted by the reference's alpha) that
// coding at the exporter's quality leaves there. A preview (a shrunken copy, written as JPEG at
// a low quality) may differ from the reference shrunk by area averaging by kPreviewMean on
// average. A flipped, shifted, darkened or channel-swapped picture differs by several times as
// much.
constexpr int kJpegBlock = 4;
constexpr double kJpegBlockWorst = 32;
constexpr double kJpegBlockMean = 4.0;
constexpr double kPreviewMean = 20.0;

bool longRun()
{
    const char* run = std::getenv("TARNWICK_IMAGE_ORACLE");
    return run && std::string(run) == "long";
}

// ---------------------------------------------------------------- pictures

// A decoded picture, always as RGBA; `alpha` tells whether the file had an alpha channel.
struct Picture {
    int width = 0;
    int height = 0;
    bool alpha = false;
    std::vector<std::uint8_t> rgba;
    const std::uint8_t* at(int x, int y) const { return rgba.data() + (size_t(y) * width + x) * 4; }
};

// A portable arbitrary map (the format ImageMagick writes with "pam:") as RGBA.
std::optional<Picture> readPam(const std::string& bytes)
{
    const size_t end = bytes.find("ENDHDR\n");
    if (bytes.compare(0, 3, "P7\n") != 0 || end == std::string::npos) return std::nullopt;
    std::istringstream header(bytes.substr(3, end - 3));
    int depth = 0, maxval = 0;
    Picture p;
    std::string type;
    for (std::string key; header >> key;) {
        if (key == "WIDTH") header >> p.width;
        else if (key == "HEIGHT") header >> p.height;
        else if (key == "DEPTH") header >> depth;
        else if (key == "MAXVAL") header >> maxval;
        else if (key == "TUPLTYPE") header >> type;
    }
    const size_t pixels = size_t(p.width) * p.height;
    if (maxval != 255 || depth < 1 || depth > 4 || bytes.size() < end + 7 + pixels * depth) return std::nullopt;
    p.alpha = depth == 2 || depth == 4;
    p.rgba.resize(pixels * 4);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes.data()) + end + 7;
    for (size_t i = 0; i < pixels; ++i, in += depth) {
        std::uint8_t* o = p.rgba.data() + i * 4;
        if (depth <= 2) o[0] = o[1] = o[2] = in[0];
        else std::copy(in, in + 3, o);
        o[3] = p.alpha ? in[depth - 1] : 255;
    }
    return p;
}

// The reference decoder: ImageMagick, one image or frame (the first), every warning an error. With
// `orient` the file's orientation (EXIF or TIFF) is applied; with `canvas` a frame is placed on
// its logical screen, transparent around it (a GIF's first frame, as a reader shows it).
std::optional<Picture> referenceDecode(const fs::path& file, const fs::path& scratch, bool orient, bool canvas,
                                       std::string* why = nullptr, int frame = 0)
{
    const fs::path out = scratch / "reference.pam";
    std::string command =
        "PATH=/usr/bin:$PATH convert -regard-warnings " + shellQuote(file.string() + "[" + std::to_string(frame) + "]");
    if (orient) command += " -auto-orient";
    if (canvas) command += " -background none -flatten";
    command += " -colorspace sRGB -depth 8 " + shellQuote("pam:" + out.string()) + " 2>&1";
    const auto [exitCode, output] = runCommand(command);
    std::optional<Picture> picture;
    if (exitCode == 0) picture = readPam(readFile(out));
    if (!picture && why) *why = output.empty() ? "no picture" : output;
    fs::remove(out);
    return picture;
}

struct Difference {
    double worst = 0;
    double mean = 0;
    std::string where;  // the worst sample
};

// Colour differences are weighted by the reference's alpha: a transparent pixel has no colour,
// and one of little alpha has little of it (un-premultiplying a stored colour amplifies its
// rounding). `withAlpha` compares the alpha channel too.
Difference compare(const Picture& reference, const Picture& got, bool withAlpha)
{
    Difference d;
    if (reference.width != got.width || reference.height != got.height) {
        d.worst = d.mean = 255;
        d.where = "a picture of another size";
        return d;
    }
    double sum = 0;
    size_t count = 0;
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x) {
            const std::uint8_t* r = reference.at(x, y);
            const std::uint8_t* g = got.at(x, y);
            for (int c = 0; c < (withAlpha ? 4 : 3); ++c) {
                const double weight = c == 3 ? 1.0 : r[3] / 255.0;
                const double diff = std::abs(int(r[c]) - int(g[c])) * weight;
                sum += diff;
                ++count;
                if (diff > d.worst) {
                    d.worst = diff;
                    std::ostringstream where;
                    where << "(" << x << ", " << y << ") channel " << c << ": reference " << int(r[0]) << "," << int(r[1])
                          << "," << int(r[2]) << "," << int(r[3]) << " exported " << int(g[0]) << "," << int(g[1]) << ","
                          << int(g[2]) << "," << int(g[3]);
                    d.where = where.str();
                }
            }
        }
    d.mean = count ? sum / double(count) : 0;
    return d;
}

// The reference shrunk to a preview's size by averaging the area each preview pixel covers,
// colours premultiplied.
Picture shrink(const Picture& p, int width, int height)
{
    Picture out{width, height, p.alpha, std::vector<std::uint8_t>(size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int x0 = x * p.width / width, x1 = std::max(x0 + 1, (x + 1) * p.width / width);
            const int y0 = y * p.height / height, y1 = std::max(y0 + 1, (y + 1) * p.height / height);
            double sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    const std::uint8_t* s = p.at(sx, sy);
                    for (int c = 0; c < 3; ++c) sum[c] += s[c] * (s[3] / 255.0);
                    sum[3] += s[3];
                }
            const double n = double(x1 - x0) * (y1 - y0);
            std::uint8_t* o = out.rgba.data() + (size_t(y) * width + x) * 4;
            o[3] = static_cast<std::uint8_t>(std::lround(sum[3] / n));
            for (int c = 0; c < 3; ++c)
                o[c] = sum[3] > 0 ? static_cast<std::uint8_t>(std::min(255.0, std::round(sum[c] * 255.0 / sum[3]))) : 0;
        }
    return out;
}

// What a file's first bytes say it is.
std::string contentType(const std::string& b)
{
    if (b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return "image/png";
    if (b.compare(0, 3, "\xFF\xD8\xFF") == 0) return "image/jpeg";
    if (b.compare(0, 4, "GIF8") == 0) return "image/gif";
    if (b.compare(0, 2, "BM") == 0) return "image/bmp";
    if (b.compare(0, 4, "II*\0", 4) == 0 || b.compare(0, 4, "MM\0*", 4) == 0) return "image/tiff";
    if (b.compare(0, 4, "8BPS") == 0) return "image/vnd.adobe.photoshop";
    return "other";
}

// A JPEG that browsers and glTF readers decode: a baseline or progressive frame of 1 (grey) or
// 3 (YCbCr) components, not 4 (CMYK).
bool readerJpeg(const std::string& b)
{
    for (const auto& [marker, at] : jpegSegments(b)) {
        if (marker >= 0xC0 && marker <= 0xC2) return at + 7 < b.size() && (b[at + 7] == 1 || b[at + 7] == 3);
        if (marker == 0xDA) break;
    }
    return false;
}

// ---------------------------------------------------------------- the corpus

enum class Expect {
    Keep,          // a good file: every mode keeps it, with the reference's pixels
    KeepOrRefuse,  // kept with the reference's pixels, or left out with a reason
    Refuse,        // no decoder should take it: every mode, copies included, leaves it out
    AsReference,   // Refuse when the reference cannot decode it, otherwise KeepOrRefuse
    TooLarge,      // a tiny file declaring a huge image: no conversion takes it; a copy, which
                   // decodes nothing, may keep it
};

enum Flags : unsigned {
    kNone = 0,
    kCanvas = 1,          // decoded onto its logical screen (GIF frames)
    kOrientOrSay = 2,     // a conversion may instead keep the stored orientation and say so
    kLong = 4,            // only in the long run
    kNoDamage = 8,        // no cut and garbled copies in the long run (they would repeat another row)
    // The reference reads the PSD's layer: ImageMagick mixes the alpha channel into the colours
    // when it reads the merged image of a PSD with alpha (Pillow, which reads only 8 bits, and the
    // file's single full-size layer both give the colours written).
    kLayer = 16,
};

bool noEdit(std::string&);

struct Row {
    std::string name;
    std::string file;    // the texture's file name
    std::string recipe;  // shell command run in the row's folder, where base.pam, base.ppm are
    std::function<bool(std::string&)> edit;  // then applied to the file's bytes, when set
    Expect expect = Expect::Keep;
    int sourceError = 0;  // how far a right decode may differ from the reference (16-bit scaling, JPEG decoders)
    unsigned flags = kNone;
    // When set, the reference decodes the file with this edit instead: what a right decoder
    // makes of a damaged part (palette entries the file lacks read as opaque black).
    std::function<bool(std::string&)> referenceEdit = nullptr;
};

// Rows print as their name in test reports.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

bool noEdit(std::string&) { return true; }

std::function<bool(std::string&)> cut(double fraction)
{
    return [fraction](std::string& b) { cutTo(b, fraction); return true; };
}

std::function<bool(std::string&)> garbled(double from, double to)
{
    return [from, to](std::string& b) { garble(b, from, to); return true; };
}

// A hostile TIFF: the size tags of a small file changed, every row in one strip.
std::function<bool(std::string&)> tiffSize(std::uint32_t width, std::uint32_t height, bool garbleData)
{
    return [=](std::string& b) {
        if (garbleData) garble(b, 0.05, 0.6);  // tools put the directory last
        return setTiffTag(b, 256, width) && setTiffTag(b, 257, height) && setTiffTag(b, 278, height);
    };
}

// A run-length BMP (4 or 8 bits) of a small picture whose header claims a huge one.
std::string runLengthBomb(int bits)
{
    const std::vector<PaletteColour> palette = {{0, 0, 0}, {200, 30, 30}, {30, 200, 30}, {30, 30, 200}};
    std::vector<std::vector<std::uint8_t>> rows(4, std::vector<std::uint8_t>(8));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) rows[y][x] = std::uint8_t((x + y) % 4);
    std::string bytes = runLengthBmp(bits, rows, palette);
    setBmpSize(bytes, 32768, 8192);
    return bytes;
}

// An RLE PSD of 32768 x 8192 pixels whose every row count is 0.
std::string psdRowCountBomb()
{
    std::string out = "8BPS";
    detail::put16be(out, 1);
    out += std::string(6, '\0');
    detail::put16be(out, 3);
    detail::put32be(out, 8192);
    detail::put32be(out, 32768);
    detail::put16be(out, 8);
    detail::put16be(out, 3);
    out += std::string(12, '\0');
    detail::put16be(out, 1);
    out += std::string(3 * 8192 * 2, '\0');
    return out;
}

// Writes bytes made in the test itself as the row's file; the recipe then only creates it.
std::function<bool(std::string&)> made(std::function<std::string()> bytes)
{
    return [bytes](std::string& b) { b = bytes(); return true; };
}

std::string longName(const std::string& unit, size_t bytes, const std::string& extension)
{
    std::string name;
    while (name.size() + unit.size() + extension.size() <= bytes) name += unit;
    return name + extension;
}

std::vector<Row> corpus()
{
    const std::string strips = "convert base.ppm -compress None tif:base.tif && ";
    const std::string alphaStrips = "convert base.pam -compress None -define tiff:alpha=unassociated tif:base-a.tif && ";
    std::vector<Row> rows = {
        // PNG: colour types, bit depths, palettes, interlacing.
        {"png rgb", "rgb.png", "convert base.ppm -define png:color-type=2 rgb.png", noEdit},
        {"png rgba", "rgba.png", "convert base.pam png32:rgba.png", noEdit},
        {"png rgba 16 bit", "rgba16.png", "convert base.pam -depth 16 png64:rgba16.png", noEdit, Expect::Keep, 1},
        {"png rgb 16 bit", "rgb16.png", "convert base.ppm -depth 16 png48:rgb16.png", noEdit, Expect::Keep, 1},
        {"png rgb netpbm", "netpbm.png", "pnmtopng -interlace base.ppm > netpbm.png 2>/dev/null", noEdit},
        {"png grey 8 bit", "grey8.png", "convert base.ppm -colorspace gray -depth 8 -define png:color-type=0 grey8.png", noEdit},
        {"png grey 4 bit", "grey4.png",
         "convert base.ppm -colorspace gray -depth 4 -define png:color-type=0 -define png:bit-depth=4 grey4.png", noEdit},
        {"png grey 1 bit", "grey1.png", "convert base.ppm -monochrome -define png:bit-depth=1 grey1.png", noEdit},
        {"png grey alpha", "greya.png", "convert base.pam -colorspace gray -define png:color-type=4 greya.png", noEdit},
        {"png interlaced", "interlaced.png", "convert base.pam -interlace PNG png32:interlaced.png", noEdit},
        {"png palette with tRNS", "palette-trns.png",
         "convert base.pam -channel A -threshold 50% +channel +dither -colors 64 png8:palette-trns.png", noEdit},
        {"png palette 4 bit", "palette4.png", "convert base.ppm +dither -colors 16 -define png:bit-depth=4 png8:palette4.png", noEdit},
        // JPEG: baseline, progressive, grey, 4:4:4, CMYK, EXIF orientations.
        {"jpeg baseline", "baseline.jpg", "cjpeg -quality 90 base.ppm > baseline.jpg", noEdit, Expect::Keep, 6},
        {"jpeg progressive", "progressive.jpg", "cjpeg -quality 90 base.ppm | jpegtran -progressive > progressive.jpg", noEdit,
         Expect::Keep, 6},
        {"jpeg grey", "grey.jpg", "cjpeg -quality 90 -grayscale base.ppm > grey.jpg", noEdit, Expect::Keep, 6},
        {"jpeg 444", "s444.jpg", "cjpeg -quality 90 -sample 1x1 base.ppm > s444.jpg", noEdit, Expect::Keep, 6},
        {"jpeg cmyk", "cmyk.jpg", "convert base.ppm -colorspace CMYK -quality 90 cmyk.jpg", noEdit, Expect::Keep, 8},
        {"jpeg exif orientation 3", "orient3.jpg",
         "cjpeg -quality 90 base.ppm > orient3.jpg && exiftool -q -overwrite_original -n -Orientation=3 orient3.jpg", noEdit,
         Expect::Keep, 6, kOrientOrSay},
        {"jpeg exif orientation 6", "orient6.jpg",
         "cjpeg -quality 90 base.ppm > orient6.jpg && exiftool -q -overwrite_original -n -Orientation=6 orient6.jpg", noEdit,
         Expect::Keep, 6, kOrientOrSay},
        // BMP: 1, 4, 8, 16, 24 and 32 bits, run-length coded, top row first.
        {"bmp 1 bit", "p1.bmp", "convert base.ppm +dither -colors 2 -type palette -depth 1 -compress None bmp3:p1.bmp", noEdit},
        {"bmp 4 bit", "p4.bmp", "convert base.ppm +dither -colors 16 -type palette -depth 4 -compress None bmp3:p4.bmp", noEdit},
        {"bmp 8 bit", "p8.bmp", "convert base.ppm +dither -colors 200 -type palette -compress None bmp3:p8.bmp", noEdit},
        {"bmp rle8", "rle8.bmp", "convert base.ppm +dither -colors 200 -type palette -compress RLE bmp3:rle8.bmp", noEdit},
        // No tool writes RLE4; the rows are coded as the format describes (tests/support/image_bytes.h).
        {"bmp rle4", "rle4.bmp", "touch rle4.bmp", made([] {
             const std::vector<PaletteColour> palette = {{60, 60, 60}, {160, 100, 100}, {100, 160, 100}, {100, 100, 160}};
             std::vector<std::vector<std::uint8_t>> indices(40, std::vector<std::uint8_t>(300));
             for (int y = 0; y < 40; ++y)
                 for (int x = 0; x < 300; ++x) indices[y][x] = std::uint8_t((x / 25 + y / 10) % 4);
             return runLengthBmp(4, indices, palette);
         })},
        {"bmp 16 bit", "rgb565.bmp", "convert base.ppm -define bmp:subtype=RGB565 bmp:rgb565.bmp", noEdit},
        {"bmp 24 bit", "rgb24.bmp", "ppmtobmp base.ppm > rgb24.bmp 2>/dev/null", noEdit},
        {"bmp 32 bit alpha", "rgba32.bmp", "convert base.pam -define bmp:format=bmp4 bmp:rgba32.bmp", noEdit},
        {"bmp top down", "topdown.bmp", "convert base.ppm -type truecolor bmp3:topdown.bmp", makeBmpTopDown},
        // TGA
        {"tga rgb", "rgb.tga", "convert base.ppm tga:rgb.tga", noEdit},
        {"tga rgba", "rgba.tga", "convert base.pam tga:rgba.tga", noEdit},
        {"tga rgba rle", "rle.tga", "convert base.pam -compress RLE tga:rle.tga", noEdit},
        {"tga grey", "grey.tga", "convert base.ppm -colorspace gray tga:grey.tga", noEdit},
        {"tga palette", "palette.tga", "convert base.ppm +dither -colors 200 -type palette tga:palette.tga", noEdit},
        {"tga rle netpbm", "netpbm.tga", "ppmtotga -rgb base.ppm > netpbm.tga 2>/dev/null", noEdit},
        // PSD: 8 and 16 bits, raw and run-length coded, with and without alpha.
        {"psd 8 bit raw", "raw8.psd", "convert base.ppm -compress None psd:raw8.psd", noEdit},
        {"psd 8 bit rle", "rle8.psd", "convert base.ppm -compress RLE psd:rle8.psd", noEdit},
        {"psd 16 bit raw", "raw16.psd", "convert base.ppm -depth 16 -compress None psd:raw16.psd", noEdit, Expect::Keep, 1},
        {"psd 16 bit rle", "rle16.psd", "convert base.ppm -depth 16 -compress RLE psd:rle16.psd", noEdit, Expect::KeepOrRefuse, 1},
        {"psd 8 bit rle alpha", "rle8a.psd", "convert base.pam -compress RLE -alpha on psd:rle8a.psd", noEdit,
         Expect::KeepOrRefuse, 1, kLayer},
        {"psd 8 bit raw alpha", "raw8a.psd", "convert base.pam -compress None -alpha on psd:raw8a.psd", noEdit,
         Expect::KeepOrRefuse, 1, kLayer},
        {"psd 16 bit rle alpha", "rle16a.psd", "convert base.pam -depth 16 -compress RLE -alpha on psd:rle16a.psd", noEdit,
         Expect::KeepOrRefuse, 1, kLayer},
        {"psd 0 channels", "zero-channels.psd", "convert base.ppm -compress None psd:zero-channels.psd",
         [](std::string& b) { setBe16(b, 12, 0); return true; }, Expect::Refuse},
        // TIFF: strips, tiles, planes; codings; bit depths; palette, CMYK; alpha; orientations.
        {"tiff strips", "strips.tif", "convert base.ppm -compress None tif:strips.tif", noEdit},
        {"tiff lzw", "lzw.tif", strips + "tiffcp -c lzw base.tif lzw.tif", noEdit},
        {"tiff deflate", "deflate.tif", strips + "tiffcp -c zip base.tif deflate.tif", noEdit},
        {"tiff packbits", "packbits.tif", strips + "tiffcp -c packbits base.tif packbits.tif", noEdit},
        {"tiff jpeg", "jpeg.tif", strips + "tiffcp -c jpeg:90 -r 16 base.tif jpeg.tif", noEdit, Expect::Keep, 8},
        {"tiff tiles", "tiles.tif", strips + "tiffcp -t -w 16 -l 16 base.tif tiles.tif", noEdit},
        {"tiff planar", "planar.tif", strips + "tiffcp -p separate base.tif planar.tif", noEdit},
        {"tiff g4 1 bit", "g4.tif", "convert base.ppm -monochrome -compress Group4 tif:g4.tif", noEdit},
        {"tiff 1 bit", "bilevel.tif", "convert base.ppm -monochrome -compress Group4 tif:g4.tif && tiffcp -c none g4.tif bilevel.tif",
         noEdit},
        {"tiff grey 16 bit", "grey16.tif", "convert base.ppm -colorspace gray -depth 16 -compress None tif:grey16.tif", noEdit,
         Expect::Keep, 1},
        {"tiff rgb 16 bit", "rgb16.tif", "convert base.ppm -depth 16 -compress None tif:rgb16.tif", noEdit, Expect::Keep, 1},
        {"tiff palette", "palette.tif", "convert base.ppm +dither -colors 200 -type palette -compress None tif:palette.tif", noEdit,
         Expect::Keep, 1},
        {"tiff cmyk", "cmyk.tif", "convert base.ppm -colorspace CMYK -compress None tif:cmyk.tif", noEdit, Expect::Keep, 1},
        {"tiff rgba unassociated strips", "rgba-strips.tif", alphaStrips + "mv base-a.tif rgba-strips.tif", noEdit},
        {"tiff rgba unassociated tiles", "rgba-tiles.tif", alphaStrips + "tiffcp -t -w 16 -l 16 base-a.tif rgba-tiles.tif",
         noEdit},
        {"tiff rgba unassociated planar", "rgba-planar.tif", alphaStrips + "tiffcp -p separate base-a.tif rgba-planar.tif",
         noEdit},
        {"tiff rgba unassociated 16 bit", "rgba16.tif",
         "convert base.pam -depth 16 -compress None -define tiff:alpha=unassociated tif:rgba16.tif", noEdit, Expect::Keep, 1},
        {"tiff rgba associated strips", "assoc-strips.tif",
         "convert base.pam -compress None -define tiff:alpha=associated tif:assoc-strips.tif", noEdit, Expect::Keep, 2},
        {"tiff rgba associated tiles", "assoc-tiles.tif",
         "convert base.pam -compress None -define tiff:alpha=associated tif:a.tif && tiffcp -t -w 16 -l 16 a.tif assoc-tiles.tif", noEdit,
         Expect::Keep, 2},
        {"tiff orientation 3 strips", "orient3.tif", strips + "mv base.tif orient3.tif && tiffset -s 274 3 orient3.tif", noEdit},
        {"tiff orientation 6 strips", "orient6.tif", strips + "mv base.tif orient6.tif && tiffset -s 274 6 orient6.tif", noEdit},
        {"tiff orientation 3 tiles", "orient3-tiles.tif",
         strips + "tiffset -s 274 3 base.tif && tiffcp -t -w 16 -l 16 base.tif orient3-tiles.tif", noEdit},
        {"tiff netpbm lzw", "netpbm.tif", "pnmtotiff -lzw base.ppm > netpbm.tif 2>/dev/null", noEdit},
        // GIF
        {"gif", "plain.gif", "convert base.ppm +dither -colors 64 gif:plain.gif", noEdit},
        {"gif transparency", "trans.gif", "convert base.pam -channel A -threshold 50% +channel +dither -colors 64 gif:trans.gif", noEdit},
        {"gif interlaced gifsicle", "gifsicle.gif", "convert base.ppm +dither -colors 64 gif:- | gifsicle --interlace > gifsicle.gif",
         noEdit},
        {"gif frame smaller than screen", "cropped.gif", "convert base.ppm -crop 16x16+40+10 gif:cropped.gif", noEdit,
         Expect::Keep, 0, kCanvas},
        {"gif frame smaller than a large screen", "cropped-large.gif",
         "convert base.ppm -resize 3000x3000! +dither -colors 4 -crop 16x16+1500+1500 gif:cropped-large.gif", noEdit, Expect::Keep, 0,
         kCanvas | kNoDamage},
        // Content under another name.
        {"tiff named png", "tiff-content.png", "convert base.ppm -compress None tif:tiff-content.png", noEdit},
        {"tiff without extension", "tiff-content", "convert base.ppm -compress None tif:tiff-content", noEdit},
        {"rle8 bmp named png", "rle8-content.png", "convert base.ppm +dither -colors 200 -type palette -compress RLE bmp3:rle8-content.png",
         noEdit},
        {"gif named png", "gif-content.png", "convert base.ppm +dither -colors 64 gif:gif-content.png", noEdit},
        {"png named jpg", "png-content.jpg", "convert base.pam png32:png-content.jpg", noEdit},
        // Long names the file system takes.
        {"ascii name of 251 bytes", longName("a", 251, ".png"), "convert base.pam png32:" + longName("a", 251, ".png"), noEdit,
         Expect::Keep, 0, kNoDamage},
        {"japanese name of 250 bytes", longName("テクスチャ", 250, ".png"),
         "convert base.pam png32:" + longName("テクスチャ", 250, ".png"), noEdit, Expect::Keep, 0, kNoDamage},
        {"ascii name of 255 bytes", longName("b", 255, ".tga"), "convert base.pam tga:" + longName("b", 255, ".tga"), noEdit,
         Expect::Keep, 0, kNoDamage | kLong},
        // Files no decoder reads.
        {"png without IDAT", "no-idat.png", "convert base.pam png32:no-idat.png",
         [](std::string& b) { return removePngChunks(b, "IDAT"); }, Expect::Refuse},
        {"png colour type 5", "colour-type-5.png", "convert base.pam png32:colour-type-5.png",
         [](std::string& b) { return setPngHeader(b, 0, 0, 5); }, Expect::Refuse},
        {"png palette indices past a 4 entry palette", "short-palette.png",
         "convert base.ppm +dither -colors 16 -define png:bit-depth=4 png8:short-palette.png",
         [](std::string& b) { return shortenPngPalette(b, 4); }, Expect::KeepOrRefuse, 0, kNone,
         [](std::string& b) { return shortenPngPalette(b, 4) && padPngPalette(b, 16); }},
        {"jpeg scan naming undefined huffman tables", "no-tables.jpg", "cjpeg -quality 90 base.ppm > no-tables.jpg",
         pointJpegScanAtMissingTables, Expect::Refuse},
        {"tiff jpeg tables past the end", "tables-past-end.tif", strips + "tiffcp -c jpeg:90 -r 16 base.tif tables-past-end.tif",
         [](std::string& b) { return setTiffTagCount(b, 347, 1u << 20); }, Expect::Refuse},
        {"tga 7 bit", "seven-bit.tga", "convert base.ppm tga:seven-bit.tga",
         [](std::string& b) { b[16] = 7; return true; }, Expect::Refuse},
        // Damaged files: cut short or garbled in the middle.
        {"png cut", "cut.png", "convert base.pam png32:cut.png", cut(0.6), Expect::AsReference},
        {"png garbled", "garbled.png", "convert base.pam png32:garbled.png", garbled(0.4, 0.45), Expect::AsReference},
        {"jpeg cut", "cut.jpg", "cjpeg -quality 90 base.ppm > cut.jpg", cut(0.6), Expect::AsReference},
        {"bmp cut", "cut.bmp", "ppmtobmp base.ppm > cut.bmp 2>/dev/null", cut(0.6), Expect::AsReference},
        {"bmp rle8 cut", "cut-rle8.bmp", "convert base.ppm +dither -colors 200 -type palette -compress RLE bmp3:cut-rle8.bmp", cut(0.6),
         Expect::AsReference},
        {"tga cut", "cut.tga", "convert base.pam tga:cut.tga", cut(0.6), Expect::AsReference},
        {"psd rle cut", "cut.psd", "convert base.ppm -compress RLE psd:cut.psd", cut(0.6), Expect::AsReference},
        {"gif cut", "cut.gif", "convert base.ppm +dither -colors 64 gif:cut.gif", cut(0.6), Expect::AsReference},
        {"tiff strips cut", "cut-strips.tif", strips + "tiffcp -c zip base.tif cut-strips.tif", cut(0.6), Expect::AsReference},
        {"tiff deflate tiles garbled", "garbled-tiles.tif", strips + "tiffcp -c zip -t -w 16 -l 16 base.tif garbled-tiles.tif",
         garbled(0.3, 0.35), Expect::AsReference},
        {"tiff lzw tiles garbled", "garbled-lzw-tiles.tif", strips + "tiffcp -c lzw -t -w 16 -l 16 base.tif garbled-lzw-tiles.tif",
         garbled(0.3, 0.35), Expect::AsReference},
        {"tiff palette lzw garbled", "garbled-palette.tif",
         "convert base.ppm +dither -colors 200 -type palette -compress LZW tif:garbled-palette.tif", garbled(0.3, 0.35),
         Expect::AsReference},
        {"tiff jpeg garbled", "garbled-jpeg.tif", strips + "tiffcp -c jpeg:90 -r 16 base.tif garbled-jpeg.tif", garbled(0.3, 0.35),
         Expect::AsReference},
        // Tiny files that declare huge images.
        {"png bomb", "bomb.png", "convert base.pam png32:bomb.png", [](std::string& b) { return setPngHeader(b, 30000, 30000); },
         Expect::TooLarge},
        {"jpeg bomb", "bomb.jpg", "cjpeg -quality 90 base.ppm > bomb.jpg",
         [](std::string& b) { return setJpegFrameSize(b, 60000, 60000); }, Expect::TooLarge},
        {"bmp rle4 bomb", "bomb-rle4.bmp", "touch bomb-rle4.bmp", made([] { return runLengthBomb(4); }), Expect::TooLarge},
        {"bmp rle8 bomb", "bomb-rle8.bmp", "touch bomb-rle8.bmp", made([] { return runLengthBomb(8); }), Expect::TooLarge},
        {"bmp rle8 bomb from a tool", "bomb-rle8-tool.bmp",
         "convert base.ppm +dither -colors 200 -type palette -compress RLE bmp3:bomb-rle8-tool.bmp",
         [](std::string& b) { return setBmpSize(b, 32768, 8192); }, Expect::TooLarge},
        {"tga bomb", "bomb.tga", "convert base.ppm -compress RLE tga:bomb.tga",
         [](std::string& b) { setLe(b, 12, 2, 30000); setLe(b, 14, 2, 30000); return true; }, Expect::TooLarge},
        {"gif bomb", "bomb.gif", "convert -size 1x1 xc:red gif:bomb.gif",
         [](std::string& b) { return growGifScreen(b, 16384, 16384, 16600); }, Expect::TooLarge},
        {"psd bomb", "bomb.psd", "touch bomb.psd", made(psdRowCountBomb), Expect::TooLarge},
        {"tiff g4 bomb", "bomb-g4.tif", "convert base.ppm -monochrome -compress Group4 tif:bomb-g4.tif",
         tiffSize(32768, 8192, false), Expect::TooLarge},
        {"tiff lzw 1 bit bomb", "bomb-lzw1.tif", "convert base.ppm -monochrome -compress LZW tif:bomb-lzw1.tif",
         tiffSize(32768, 8192, false), Expect::TooLarge},
        {"tiff lzw garbage bomb", "bomb-lzw.tif", strips + "tiffcp -c lzw base.tif bomb-lzw.tif", tiffSize(16384, 16384, true),
         Expect::TooLarge},
        {"tiff jpeg garbage bomb", "bomb-jpeg.tif", strips + "tiffcp -c jpeg:90 -r 16 base.tif bomb-jpeg.tif",
         tiffSize(16384, 16384, true), Expect::TooLarge},
    };
    if (!longRun()) {
        rows.erase(std::remove_if(rows.begin(), rows.end(), [](const Row& r) { return r.flags & kLong; }), rows.end());
        return rows;
    }
    // The long run: a cut and a garbled copy of every good file.
    std::vector<Row> damaged;
    for (const Row& row : rows) {
        if (row.expect != Expect::Keep || (row.flags & kNoDamage)) continue;
        for (int variant = 0; variant < 2; ++variant) {
            Row d = row;
            d.name = row.name + (variant ? " garbled at half" : " cut to 70 percent");
            d.file = (variant ? "garbled-" : "cut-") + row.file;
            d.recipe = row.recipe + " && mv " + shellQuote(row.file) + " " + shellQuote(d.file);
            const auto first = row.edit;
            d.edit = [first, variant](std::string& b) {
                if (!first(b)) return false;
                if (variant) garble(b, 0.5, 0.53);
                else cutTo(b, 0.7);
                return true;
            };
            d.expect = Expect::AsReference;
            damaged.push_back(d);
        }
    }
    rows.insert(rows.end(), damaged.begin(), damaged.end());
    return rows;
}

// ---------------------------------------------------------------- the texture modes

struct Mode {
    const char* kind;
    int convert;  // convert_texture_format
    bool previews;
};

const Mode kModes[] = {
    {"gltf", 0, false}, {"gltf", 0, true}, {"gltf", 1, false}, {"gltf", 1, true}, {"gltf", 2, false}, {"gltf", 2, true},
    {"glb", 0, false},  {"glb", 1, false}, {"glb", 2, false},  {"vrm", 0, false}, {"vrm", 1, false}, {"vrm", 2, false},
};

std::string modeName(const Mode& m)
{
    return std::string(m.kind) + "-c" + std::to_string(m.convert) + (m.previews ? "-previews" : "");
}

// The base picture: 300 x 40 (wider than the preview limit; its rotations show in its shape),
// smooth ramps with a checker for lossy coding to keep, and alpha opaque, half and ramped.
std::string basePam()
{
    const int w = 300, h = 40;
    std::string out = "P7\nWIDTH 300\nHEIGHT 40\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool check = ((x / 10) + (y / 10)) % 2;
            out += char(20 + x * 200 / w);
            out += char(30 + y * 190 / h);
            out += char(98 + (check ? 60 : 0));
            out += char(x < 100 ? 255 : x < 200 ? 128 : (x - 200) * 255 / 99);
        }
    return out;
}

class ImageOracle : public TestFolder, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override
    {
        makeFolder("tarnwick-image-oracle-" + std::to_string(::getpid()) + "-" + currentTestFileName());
        corpusFolder = folder / "made";
        scene = folder / "scene";
        out = folder / "out";
        temporary = folder / "tmp";
        for (const fs::path& f : {corpusFolder, scene / "textures", out, temporary}) fs::create_directories(f);
    }

    // What a row's file must export as.
    struct Expected {
        fs::path source;
        std::string sourceBytes;
        // The pictures a right decode may give: the reference's (orientation applied), and for
        // some rows another reading it allows (a GIF frame on its logical screen; a JPEG as stored,
        // when the export says that it dropped the orientation).
        std::optional<Picture> reference;
        std::optional<Picture> alternative;
        bool alternativeNeedsALine = false;
        std::string why;  // why the reference decoder refused the file
        bool copyReadable = false;
        bool allowRefusal = false;
        bool mustRefuseConversions = false;
        bool mustRefuseCopies = false;
    };

    // Which of the allowed pictures `got` is (the closer one); false for the alternative.
    static bool isReference(const Expected& e, const Picture& got)
    {
        if (!e.alternative) return true;
        const bool fitsReference = got.width == e.reference->width && got.height == e.reference->height;
        const bool fitsAlternative = got.width == e.alternative->width && got.height == e.alternative->height;
        if (fitsReference != fitsAlternative) return fitsReference;
        return compare(*e.reference, got, false).mean <= compare(*e.alternative, got, false).mean;
    }

    // One export of the row's file in one mode, checked; the document is added to `documents`.
    void checkExport(const Row& row, const Mode& mode, const Expected& e, std::vector<fs::path>& documents,
                     std::map<fs::path, bool>& isCopyMode)
    {
        const std::string name = modeName(mode);
        const std::string options = "convert_texture_format=" + std::to_string(mode.convert) +
                                    ";make_preload_texture=" + (mode.previews ? "1" : "0") + ";";
        const fs::path document = std::string(mode.kind) == "gltf" ? out / name / (name + ".gltf") : out / (name + "." + mode.kind);
        const MeasuredRun run = runMeasured({binaryPath("tarnwick-export-kind"), "--kind", mode.kind, "--options", options,
                                             (scene / "scene.json").string(), (out / (name + "." + mode.kind)).string()},
                                            {"TMPDIR=" + temporary.string()}, (folder / "output.txt").string(),
                                            kKillAfterSeconds);
        worstCpuSeconds = std::max(worstCpuSeconds, run.cpuSeconds);
        worstPeakKiB = std::max(worstPeakKiB, run.peakKiB);
        if (run.timedOut) {
            // What the killed export left is no finding of the next one.
            for (const auto& entry : fs::directory_iterator(temporary)) fs::remove_all(entry.path());
            FAIL() << "killed after " << kKillAfterSeconds << " s";
        }
        EXPECT_LE(run.cpuSeconds, kBudget.cpuSeconds) << "processor time over the budget";
        EXPECT_LE(run.peakKiB, kBudget.peakMiB * 1024) << "peak memory over the budget (KiB)";
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(fs::is_empty(temporary)) << "left in the temporary folder";
        ASSERT_TRUE(fs::is_regular_file(document)) << run.output;
        documents.push_back(document);
        isCopyMode[document] = mode.convert == 0;

        std::vector<std::string> naming;
        for (const std::string& line : lines(run.output))
            if (line.find(row.file) != std::string::npos) naming.push_back(line);
        auto images = imagesByMaterial(document);
        if (images.count("paint0") == 0) {
            EXPECT_TRUE(e.allowRefusal) << "a good file was left out: " << run.output;
            ASSERT_EQ(naming.size(), 1u) << "a texture left out needs exactly one line naming it and the reason:\n" << run.output;
            EXPECT_GT(naming[0].size(), e.source.string().size() + 20) << "no reason given: " << naming[0];
            return;
        }
        const WrittenImage& written = images["paint0"];
        const std::string type = contentType(written.bytes);
        if (std::string(mode.kind) != "gltf" && type != "other") {
            EXPECT_EQ(written.mimeType, type) << "labelled other than its content";
        }
        // A line naming a kept texture is due only where the export changed what the file shows.
        bool lineDue = false;

        // A conversion mode may copy a file that already is what its name asks for; the copy
        // keeps the file's orientation, which a reader applies.
        const bool copied = written.bytes == e.sourceBytes;
        if (mode.convert == 0) {
            EXPECT_TRUE(copied) << "the copy is not the file byte for byte";
        }
        if (copied) {
            EXPECT_FALSE(e.mustRefuseCopies) << "a file no decoder reads was copied";
            // A file declaring a huge image may be copied undecoded; any other copy must be readable.
            EXPECT_TRUE(e.copyReadable || e.mustRefuseConversions) << "a copy of a file the reference decoder does not read";
        }
        if (mode.convert != 0) {
            EXPECT_FALSE(e.mustRefuseConversions) << "a file no decoder reads was converted";
            ASSERT_TRUE(type == "image/png" || (type == "image/jpeg" && readerJpeg(written.bytes)))
                << "conversion " << mode.convert << " gave a file a glTF reader does not take: " << type;
            std::ofstream(folder / "written.img", std::ios::binary) << written.bytes;
            std::string why;
            const std::optional<Picture> got = referenceDecode(folder / "written.img", folder, copied, false, &why);
            ASSERT_TRUE(got) << "the written image does not decode: " << why;
            ASSERT_TRUE(e.reference);
            const bool reference = isReference(e, *got);
            const Picture& want = reference ? *e.reference : *e.alternative;
            lineDue = !reference && e.alternativeNeedsALine;
            ASSERT_EQ(got->width, want.width) << (reference ? "" : "(the alternative reading)");
            ASSERT_EQ(got->height, want.height);
            const bool png = type == "image/png";
            const auto blocks = [](const Picture& p) {
                return shrink(p, (p.width + kJpegBlock - 1) / kJpegBlock, (p.height + kJpegBlock - 1) / kJpegBlock);
            };
            // A JPEG has no alpha: its pixels are averaged with the reference's alpha as weights,
            // as the colour a transparent pixel is given counts for nothing.
            Picture weighted = *got;
            for (size_t i = 3; i < weighted.rgba.size(); i += 4) weighted.rgba[i] = want.rgba[i];
            const Difference d = png ? compare(want, *got, true) : compare(blocks(want), blocks(weighted), false);
            const double worst = row.sourceError + (png ? 0 : kJpegBlockWorst);
            const double mean = png ? row.sourceError : row.sourceError / 2.0 + kJpegBlockMean;
            EXPECT_LE(d.worst, worst) << "pixels differ from the reference at " << d.where;
            EXPECT_LE(d.mean, mean) << "pixels differ from the reference on average";
        }

        // A preview is due for an image wider or taller than the limit, when its name fits.
        if (mode.previews && e.reference && !e.mustRefuseConversions) {
            const Picture& any = *e.reference;
            const bool due = std::max(any.width, any.height) > 256 && fs::path(row.file).stem().string().size() + 7 <= 255;
            std::string why;
            const std::optional<Picture> preview =
                written.previewUri.empty()
                    ? std::nullopt
                    : referenceDecode(document.parent_path() / written.previewUri, folder, false, false, &why);
            if (!due) {
                EXPECT_TRUE(written.previewUri.empty()) << written.previewUri;
            } else if (!preview) {
                ADD_FAILURE() << "no preview, or one that does not decode: " << written.previewUri << " " << why;
            } else {
                const auto sizeFor = [](const Picture& p) {
                    const float scale = 128.0f / float(std::max(p.width, p.height));
                    return std::make_pair(std::max(1, int(std::floor(float(p.width) * scale))),
                                          std::max(1, int(std::floor(float(p.height) * scale))));
                };
                const auto fitsSize = [&](const Picture& p) { return sizeFor(p) == std::make_pair(preview->width, preview->height); };
                const auto meanTo = [&](const Picture& p) {
                    return fitsSize(p) ? compare(shrink(p, preview->width, preview->height), *preview, false).mean : 255.0;
                };
                const bool reference = !e.alternative || meanTo(*e.reference) <= meanTo(*e.alternative);
                const Picture& want = reference ? *e.reference : *e.alternative;
                if (!reference && e.alternativeNeedsALine) lineDue = true;
                EXPECT_TRUE(fitsSize(want)) << "a preview of " << preview->width << " x " << preview->height;
                EXPECT_LE(meanTo(want), kPreviewMean) << "the preview is not the picture";
            }
        }
        if (lineDue) {
            EXPECT_EQ(naming.size(), 1u) << "the orientation was dropped without a word:\n" << run.output;
        } else {
            EXPECT_TRUE(naming.empty()) << run.output;
        }
    }

    fs::path corpusFolder, scene, out, temporary;
    double worstCpuSeconds = 0;
    long worstPeakKiB = 0;
};

TEST_P(ImageOracle, ExportsTheReferencePixelsOrLeavesTheTextureOutWithAReason)
{
    const Row& row = GetParam();
    // Make the file.
    {
        std::ofstream(corpusFolder / "base.pam", std::ios::binary) << basePam();
        const auto [code, output] = runCommand("PATH=/usr/bin:$PATH; cd " + shellQuote(corpusFolder.string()) +
                                               " && convert base.pam -alpha off base.ppm && (" + row.recipe + ") 2>&1");
        ASSERT_EQ(code, 0) << "the recipe failed: " << row.recipe << "\n" << output;
    }
    Expected e;
    e.source = scene / "textures" / row.file;
    {
        std::string bytes = readFile(corpusFolder / row.file);
        ASSERT_TRUE(fs::exists(corpusFolder / row.file)) << "the recipe made no " << row.file;
        if (row.referenceEdit) {
            std::string edited = bytes;
            ASSERT_TRUE(row.referenceEdit(edited)) << "the reference's edit does not fit the file the recipe made";
            std::ofstream(folder / ("reference-" + row.file), std::ios::binary) << edited;
        }
        ASSERT_TRUE(row.edit(bytes)) << "the edit does not fit the file the recipe made";
        ASSERT_FALSE(bytes.empty());
        std::ofstream(e.source, std::ios::binary) << bytes;
        e.sourceBytes = bytes;
    }
    const fs::path decoded = row.referenceEdit ? folder / ("reference-" + row.file) : e.source;
    const int frame = (row.flags & kLayer) ? 1 : 0;
    e.reference = referenceDecode(decoded, folder, true, false, &e.why, frame);
    // A copy must be a file the reference reads as it is (not only after the reference's edit).
    e.copyReadable = !row.referenceEdit ? e.reference.has_value() : referenceDecode(e.source, folder, true, false).has_value();
    if (row.flags & kCanvas) e.alternative = referenceDecode(decoded, folder, true, true);
    if (row.flags & kOrientOrSay) {
        e.alternative = referenceDecode(decoded, folder, false, false);
        e.alternativeNeedsALine = true;
    }
    Expect expect = row.expect;
    if (expect == Expect::AsReference) expect = e.reference ? Expect::KeepOrRefuse : Expect::Refuse;
    if (expect == Expect::Keep || expect == Expect::KeepOrRefuse) {
        ASSERT_TRUE(e.reference) << "the reference decoder does not read the file: " << e.why;
    }
    e.allowRefusal = expect != Expect::Keep;
    e.mustRefuseConversions = expect == Expect::Refuse || expect == Expect::TooLarge;
    e.mustRefuseCopies = expect == Expect::Refuse;

    std::ofstream(scene / "scene.json") << sceneWith({{"textures/" + row.file}});
    std::vector<fs::path> documents;
    std::map<fs::path, bool> isCopyMode;
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(modeName(mode) + " (" + row.file + ")");
        checkExport(row, mode, e, documents, isCopyMode);
    }
    std::cout << "cost of the costliest export: " << worstCpuSeconds << " s of processor time, " << worstPeakKiB / 1024
              << " MiB at the peak (budget " << kBudget.cpuSeconds << " s, " << kBudget.peakMiB << " MiB)\n";

    // Every document holds up in the Khronos validator. A copy of a type other than PNG and JPEG
    // gets the error about its MIME type only, and a copied CMYK JPEG (which browsers decode, and
    // the validator does not take) the one about its data.
    std::string words;
    for (const fs::path& d : documents) words += " " + shellQuote(d.string());
    const auto [code, report] =
        runCommand("node " + shellQuote(std::string(TARNWICK_TOOLS_DIR) + "/validate.mjs") + words + " 2>&1");
    EXPECT_LE(code, 1) << report;
    const bool cmykJpeg = contentType(e.sourceBytes) == "image/jpeg" && !readerJpeg(e.sourceBytes);
    fs::path current;
    for (const std::string& line : lines(report)) {
        if (line.rfind("  error ", 0) != 0) {
            current = line.substr(0, line.find(": "));
            continue;
        }
        const bool mimeType = line.rfind("  error TEXTURE_INVALID_IMAGE_MIME_TYPE ", 0) == 0;
        const bool cmykData = cmykJpeg && line.rfind("  error IMAGE_DATA_INVALID ", 0) == 0;
        EXPECT_TRUE((mimeType || cmykData) && isCopyMode[current]) << current << "\n" << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, ImageOracle, ::testing::ValuesIn(corpus()), RowNameOf{});

}  // namespace
