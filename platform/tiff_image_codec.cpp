#include "platform/tiff_image_codec.h"

#include "platform/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace ovo::platform {

namespace {

// The largest block libtiff may allocate for one file: as much as the decoded 8-bit RGBA image
// of the largest size this layer takes (its RGBA reader's buffer for a whole strip fits). A
// header that makes libtiff ask for more is refused, as libtiff's own tools refuse a raster over
// their memory limit.
constexpr tmsize_t kMaxTiffAllocation = tmsize_t(kMaxImagePixels) * 4;

// What libtiff reported while one file was open. Its decoders report much damaged data as a
// warning and go on with made-up pixels (libjpeg with grey blocks for a scan cut short, the fax
// decoders with rows of the wrong length, PackBits with runs past the row), so a warning while
// pixel data is read counts as a decode error. The LZW decoder's notes (old-style codes, a strip
// without its end code) lose nothing and are let through.
struct TiffMessages {
    bool readingPixels = false;
    bool decodeError = false;
    std::string first;  // the first error, or the decode warning that counted as one
};

// Some codecs name the file where others name themselves; the file is named by the caller.
void keepFirst(TiffMessages& messages, TIFF* tiff, const char* module, const char* format, va_list arguments) {
    if (!messages.first.empty()) return;
    char text[512] = {};
    std::vsnprintf(text, sizeof text, format, arguments);
    const bool named = module && *module && !(tiff && std::strcmp(module, TIFFFileName(tiff)) == 0);
    messages.first = (named ? std::string(module) + ": " : std::string()) + text;
}

int noteTiffError(TIFF* tiff, void* user, const char* module, const char* format, va_list arguments) {
    auto* messages = static_cast<TiffMessages*>(user);
    if (!messages) return 1;
    if (messages->readingPixels) messages->decodeError = true;
    keepFirst(*messages, tiff, module, format, arguments);
    return 1;
}

int noteTiffWarning(TIFF* tiff, void* user, const char* module, const char* format, va_list arguments) {
    auto* messages = static_cast<TiffMessages*>(user);
    if (messages && messages->readingPixels && !(module && std::strncmp(module, "LZW", 3) == 0)) {
        messages->decodeError = true;
        keepFirst(*messages, tiff, module, format, arguments);
    }
    return 1;
}

struct TiffOptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

struct TiffClose {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

using TiffHandle = std::unique_ptr<TIFF, TiffClose>;
using TiffOptions = std::unique_ptr<TIFFOpenOptions, TiffOptionsFree>;

// libtiff's messages are kept off the error stream; while reading they go to `messages`.
TiffOptions quietOptions(TiffMessages* messages) {
    TiffOptions options(TIFFOpenOptionsAlloc());
    if (options) {
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), noteTiffError, messages);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), noteTiffWarning, messages);
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxTiffAllocation);
    }
    return options;
}

// The file's alpha sample, if its first extra sample is one.
enum class Alpha { None, Straight, Premultiplied };

Alpha alphaSample(TIFF* tiff) {
    uint16_t count = 0;
    uint16_t* kinds = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) || count == 0 || !kinds) return Alpha::None;
    if (kinds[0] == EXTRASAMPLE_ASSOCALPHA) return Alpha::Premultiplied;
    if (kinds[0] == EXTRASAMPLE_UNASSALPHA) return Alpha::Straight;
    return Alpha::None;
}

// The most bytes one byte of coded data can stand for, by coding; 0 for codings bounded by
// pixels instead. Deflate expands a byte into at most 1032; an LZW code (9 bits at the least)
// stands for a string of at most libtiff's 5119-entry table, under 4096 bytes per coded byte;
// PackBits repeats one byte 128 times for two.
std::uint64_t maxBytesPerCodedByte(uint16_t compression) {
    switch (compression) {
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE: return 1032;
        case COMPRESSION_LZW: return 4096;
        case COMPRESSION_PACKBITS: return 64;
        default: return 0;
    }
}

// Every strip or tile must lie inside the file, and the image must not be larger than its data
// can describe: the exact size for uncompressed data; for the byte-oriented codings the
// decoded bytes of its sample layout (so a 1-bit mask may hold eight pixels per decoded byte)
// at the coding's largest expansion; otherwise a bound no real file reaches (fax coding takes a
// bit per row at the least, the other codings a byte per 4096 pixels), so that a small file
// cannot make the decoder reserve and fill gigabytes.
bool dataFitsFile(TIFF* tiff, std::uint64_t fileSize, std::uint64_t width, std::uint64_t height) {
    const std::uint32_t count = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    if (count == 0) return false;
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        int error = 0;
        const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, i, &error);
        if (error) return false;
        const std::uint64_t bytes = TIFFGetStrileByteCountWithErr(tiff, i, &error);
        if (error || offset > fileSize || bytes > fileSize - offset) return false;
        total += bytes;
    }
    uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const std::uint64_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    // The bytes the decoded strips or tiles hold, as the sample layout packs them.
    const std::uint64_t decodedBytes = TIFFIsTiled(tiff) ? std::uint64_t(TIFFTileSize64(tiff)) * count
                                                         : std::uint64_t(TIFFScanlineSize64(tiff)) * height * planes;
    if (compression == COMPRESSION_NONE) return decodedBytes > 0 && total >= decodedBytes;
    const std::uint64_t expansion = maxBytesPerCodedByte(compression);
    if (expansion > 0) return decodedBytes > 0 && decodedBytes <= expansion * total;
    const bool fax = compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
                     compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTRLEW;
    if (fax) return height <= 8 * total;
    return width * height <= 4096 * total;
}

// One open file, its header checked.
struct OpenTiff {
    std::unique_ptr<TiffMessages> messages = std::make_unique<TiffMessages>();
    TiffHandle tiff;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string problem;  // why the file was not opened
    std::string path;
};

// One more handle on the file, its messages going to the same place.
TiffHandle openTiffHandle(const std::string& path, TiffMessages* messages, std::uint64_t* fileSize = nullptr) {
    auto options = quietOptions(messages);
    if (!options) return nullptr;
    const int descriptor = openRegularFileForReading(path, fileSize);
    if (descriptor < 0) return nullptr;
    TiffHandle tiff(TIFFFdOpenExt(descriptor, path.c_str(), "r", options.get()));
    if (!tiff) close(descriptor);
    return tiff;
}

OpenTiff openSoundTiff(const std::string& path) {
    OpenTiff open;
    open.path = path;
    std::uint64_t fileSize = 0;
    TiffHandle tiff = openTiffHandle(path, open.messages.get(), &fileSize);
    if (!tiff) {
        open.problem = open.messages->first.empty() ? "it cannot be opened"
                                                    : "libtiff cannot read it (" + open.messages->first + ")";
        return open;
    }
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &open.width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &open.height)) {
        open.problem = "its header gives no image size";
        return open;
    }
    if (!isSupportedImageSize(open.width, open.height)) {
        open.problem = "its header declares " + std::to_string(open.width) + " x " + std::to_string(open.height) +
                       " pixels, more than can be decoded";
        return open;
    }
    if (!dataFitsFile(tiff.get(), fileSize, open.width, open.height)) {
        open.problem = "its header declares more image data than the file holds";
        return open;
    }
    open.tiff = std::move(tiff);
    return open;
}

// Where the rows first..first+count-1 of the image (as stored, top row first; width times
// channels 8-bit samples each) are to be written; the rows come in order, each band once it has
// decoded.
using RowTarget = std::function<uint8_t*(uint32_t first, uint32_t count)>;

// A buffer libtiff decodes into. It is not cleared first: only what is decoded is ever touched,
// so a header that promises far more than the data holds costs no memory beyond that.
template <typename T>
std::unique_ptr<T[]> uninitialised(std::uint64_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<size_t>(count)]);
}

// Colour samples given relative to their alpha are divided by it, rounding to the nearest, at
// the precision of the file's samples.
uint32_t straightColour(uint32_t colour, uint32_t alpha, uint32_t maximum) {
    if (alpha == 0 || colour >= alpha) return alpha == 0 ? colour : maximum;
    return (colour * maximum + alpha / 2) / alpha;
}

// A sample of `bits` bits (at most 16) in 8 bits, rounded to the nearest.
uint8_t to8Bits(uint32_t sample, uint16_t bits) {
    if (bits == 8) return static_cast<uint8_t>(sample);
    const uint32_t maximum = (uint32_t(1) << bits) - 1;
    return static_cast<uint8_t>((sample * 255 + maximum / 2) / maximum);
}

// Gray, RGB, CMYK and palette files of whole unsigned samples (1 to 8 bits a sample for gray
// and palette, 8 or 16 for the others), in strips or tiles, one plane or one per sample, are
// read sample for sample: lossless content comes back exactly, straight alpha stays straight
// (the RGBA conversion premultiplies it) and CMYK keeps its alpha (which the conversion drops).
enum class Colours { Gray, Rgb, Cmyk, Palette };

struct SampleLayout {
    uint16_t bits = 1;
    uint16_t samples = 1;
    bool planar = false;
    bool whiteIsZero = false;
    Colours colours = Colours::Gray;
    int inks = 1;  // the samples that hold colour, before the alpha sample
    Alpha alpha = Alpha::None;
    const uint16_t* palette[3] = {};
    bool palette8Bits = false;  // old writers put 8-bit values into the 16-bit colour map

    int channels() const { return (colours == Colours::Gray ? 1 : 3) + (alpha != Alpha::None ? 1 : 0); }
};

bool readsSampleForSample(TIFF* tiff, SampleLayout& layout) {
    uint16_t photometric = PHOTOMETRIC_MINISBLACK, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    uint16_t inkSet = INKSET_CMYK;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkSet);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISBLACK;
    layout.planar = planar == PLANARCONFIG_SEPARATE;
    layout.whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
    layout.alpha = alphaSample(tiff);
    bool depthRead = false;
    switch (photometric) {
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MINISWHITE:
            layout.colours = Colours::Gray;
            layout.inks = 1;
            depthRead = layout.bits <= 8 || layout.bits == 16;
            break;
        case PHOTOMETRIC_RGB:
            layout.colours = Colours::Rgb;
            layout.inks = 3;
            depthRead = layout.bits == 8 || layout.bits == 16;
            break;
        case PHOTOMETRIC_SEPARATED:
            layout.colours = Colours::Cmyk;
            layout.inks = 4;
            depthRead = (layout.bits == 8 || layout.bits == 16) && inkSet == INKSET_CMYK;
            break;
        case PHOTOMETRIC_PALETTE: {
            layout.colours = Colours::Palette;
            layout.inks = 1;
            depthRead = layout.bits <= 8 && TIFFGetField(tiff, TIFFTAG_COLORMAP, &layout.palette[0],
                                                          &layout.palette[1], &layout.palette[2]);
            if (!depthRead) break;
            layout.palette8Bits = true;
            for (uint32_t i = 0; i < (uint32_t(1) << layout.bits); ++i) {
                for (const uint16_t* map : layout.palette) layout.palette8Bits = layout.palette8Bits && map[i] < 256;
            }
            break;
        }
        case PHOTOMETRIC_YCBCR: {
            // libjpeg turns JPEG-coded YCbCr into RGB itself when asked to (as libtiff's RGBA
            // reader asks it), and the rows can then be read like any RGB rows.
            uint16_t compression = COMPRESSION_NONE;
            TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
            layout.colours = Colours::Rgb;
            layout.inks = 3;
            depthRead = compression == COMPRESSION_JPEG && !layout.planar && layout.bits == 8 &&
                        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            break;
        }
        default:
            layout.colours = Colours::Rgb;  // CIE L*a*b* and the rest come out as RGB
            return false;
    }
    const int used = layout.inks + (layout.alpha != Alpha::None ? 1 : 0);
    return depthRead && layout.bits >= 1 && format == SAMPLEFORMAT_UINT && layout.samples >= used;
}

// One decoded strip or tile (or one plane of it): `rowBytes` bytes from one row to the next,
// `step` samples from one pixel to the next.
struct DecodedBlock {
    const uint8_t* data = nullptr;
    std::size_t rowBytes = 0;
    std::size_t step = 1;
};

uint32_t sampleAt(const uint8_t* row, std::size_t index, uint16_t bits) {
    switch (bits) {
        case 8: return row[index];
        case 16: return reinterpret_cast<const uint16_t*>(row)[index];
        default: {
            const std::size_t bit = index * bits;
            const uint32_t pair = uint32_t(row[bit / 8]) << 8 | (bit % 8 + bits > 8 ? row[bit / 8 + 1] : 0);
            return (pair >> (16 - bit % 8 - bits)) & ((uint32_t(1) << bits) - 1);
        }
    }
}

// Looks the samples of one row up in `table` (`channels` bytes an entry). Bits 0 stands for a
// depth given at run time.
template <int Bits>
void lookUpRow(const uint8_t* in, std::size_t first, std::size_t step, uint32_t columns, const uint8_t* table,
               int channels, uint8_t* out, uint16_t bits = Bits) {
    for (uint32_t x = 0; x < columns; ++x) {
        const std::size_t index = first + x * step;
        uint32_t sample = 0;
        if constexpr (Bits == 8) {
            sample = in[index];
        } else if constexpr (Bits == 0) {
            sample = sampleAt(in, index, bits);
        } else {
            sample = (in[index * Bits / 8] >> (8 - Bits - (index * Bits) % 8)) & ((1u << Bits) - 1);
        }
        const uint8_t* entry = table + sample * channels;
        for (int c = 0; c < channels; ++c) *out++ = entry[c];
    }
}

// Writes `columns` x `rows` pixels of the blocks (sample s of a pixel in blocks[s] at offset
// first[s]) as 8-bit straight samples into the image's rows.
void convertSamples(const SampleLayout& layout, const DecodedBlock* blocks, const std::size_t* first, uint32_t columns,
                    uint32_t rows, uint8_t* target, std::size_t targetStride) {
    const int used = layout.inks + (layout.alpha != Alpha::None ? 1 : 0);
    const uint32_t maximum = (uint32_t(1) << layout.bits) - 1;
    const uint16_t bits = layout.bits;
    // 8-bit gray or RGB samples with straight or no alpha are the image's samples as they are.
    const bool asStored = bits == 8 && !layout.whiteIsZero && layout.alpha != Alpha::Premultiplied &&
                          (layout.colours == Colours::Gray || layout.colours == Colours::Rgb);
    if (asStored) {
        for (uint32_t y = 0; y < rows; ++y) {
            uint8_t* out = target + y * targetStride;
            if (!layout.planar && blocks[0].step == std::size_t(used)) {
                std::memcpy(out, blocks[0].data + y * blocks[0].rowBytes + first[0], std::size_t(columns) * used);
                continue;
            }
            for (int s = 0; s < used; ++s) {
                const uint8_t* in = blocks[s].data + y * blocks[s].rowBytes + first[s];
                const std::size_t step = blocks[s].step;
                for (uint32_t x = 0; x < columns; ++x) out[std::size_t(x) * used + s] = in[x * step];
            }
        }
        return;
    }
    // One sample of at most 8 bits a pixel (palettes, bilevel masks, other gray) is looked up.
    if (bits <= 8 && used == 1 && (layout.colours == Colours::Gray || layout.colours == Colours::Palette)) {
        const int channels = layout.channels();
        std::vector<uint8_t> table;
        for (uint32_t v = 0; v <= maximum; ++v) {
            if (layout.colours == Colours::Gray) {
                table.push_back(to8Bits(layout.whiteIsZero ? maximum - v : v, bits));
                continue;
            }
            for (const uint16_t* map : layout.palette) {
                table.push_back(layout.palette8Bits ? static_cast<uint8_t>(map[v])
                                                    : static_cast<uint8_t>((uint32_t(map[v]) + 128) / 257));
            }
        }
        for (uint32_t y = 0; y < rows; ++y) {
            const uint8_t* in = blocks[0].data + y * blocks[0].rowBytes;
            uint8_t* out = target + y * targetStride;
            switch (bits) {
                case 1: lookUpRow<1>(in, first[0], blocks[0].step, columns, table.data(), channels, out); break;
                case 2: lookUpRow<2>(in, first[0], blocks[0].step, columns, table.data(), channels, out); break;
                case 4: lookUpRow<4>(in, first[0], blocks[0].step, columns, table.data(), channels, out); break;
                case 8: lookUpRow<8>(in, first[0], blocks[0].step, columns, table.data(), channels, out); break;
                default: lookUpRow<0>(in, first[0], blocks[0].step, columns, table.data(), channels, out, bits); break;
            }
        }
        return;
    }
    // 16-bit gray or RGB with straight or no alpha: each sample rounded to 8 bits.
    if (bits == 16 && !layout.whiteIsZero && layout.alpha != Alpha::Premultiplied &&
        (layout.colours == Colours::Gray || layout.colours == Colours::Rgb)) {
        for (uint32_t y = 0; y < rows; ++y) {
            uint8_t* out = target + y * targetStride;
            for (int s = 0; s < used; ++s) {
                const uint16_t* in = reinterpret_cast<const uint16_t*>(blocks[s].data + y * blocks[s].rowBytes) + first[s];
                const std::size_t step = blocks[s].step;
                for (uint32_t x = 0; x < columns; ++x) out[std::size_t(x) * used + s] = to8Bits(in[x * step], 16);
            }
        }
        return;
    }
    for (uint32_t y = 0; y < rows; ++y) {
        uint8_t* out = target + y * targetStride;
        for (uint32_t x = 0; x < columns; ++x) {
            uint32_t value[5] = {};
            for (int s = 0; s < used; ++s) {
                const DecodedBlock& block = blocks[s];
                value[s] = sampleAt(block.data + y * block.rowBytes, first[s] + x * block.step, bits);
            }
            const uint32_t alpha = layout.alpha != Alpha::None ? value[layout.inks] : maximum;
            for (int s = 0; s < layout.inks; ++s) {
                if (layout.whiteIsZero) value[s] = maximum - value[s];
                if (layout.alpha == Alpha::Premultiplied) value[s] = straightColour(value[s], alpha, maximum);
            }
            switch (layout.colours) {
                case Colours::Gray: *out++ = to8Bits(value[0], bits); break;
                case Colours::Rgb:
                    for (int c = 0; c < 3; ++c) *out++ = to8Bits(value[c], bits);
                    break;
                case Colours::Cmyk:
                    // Each ink takes away its share of the light the black ink leaves.
                    for (int c = 0; c < 3; ++c) {
                        const std::uint64_t light = std::uint64_t(maximum - value[c]) * (maximum - value[3]);
                        *out++ = to8Bits(static_cast<uint32_t>((light + maximum / 2) / maximum), bits);
                    }
                    break;
                case Colours::Palette:
                    for (const uint16_t* map : layout.palette) {
                        *out++ = layout.palette8Bits ? static_cast<uint8_t>(map[value[0]])
                                                     : static_cast<uint8_t>((uint32_t(map[value[0]]) + 128) / 257);
                    }
                    break;
            }
            if (layout.alpha != Alpha::None) *out++ = to8Bits(alpha, bits);
        }
    }
}

// Strips are read a row at a time: libtiff decodes a strip as far as it is asked to, so a strip
// that claims a huge image but fails early costs no more than what came before the failure (a
// whole strip read at once is cleared to its end when its decoding fails). A file of one plane
// per sample is read through one handle a plane, each going through its strips in order.
bool readStripRows(OpenTiff& open, const SampleLayout& layout, const RowTarget& target) {
    TiffMessages& messages = *open.messages;
    const int used = layout.inks + (layout.alpha != Alpha::None ? 1 : 0);
    const int planesRead = layout.planar ? used : 1;
    std::vector<TiffHandle> more;
    std::vector<TIFF*> handles{open.tiff.get()};
    for (int p = 1; p < planesRead; ++p) {
        more.push_back(openTiffHandle(open.path, &messages));
        if (!more.back()) return false;
        handles.push_back(more.back().get());
    }
    const tmsize_t scanline = TIFFScanlineSize(open.tiff.get());
    if (scanline <= 0) return false;
    std::vector<std::vector<uint8_t>> rows(planesRead, std::vector<uint8_t>(static_cast<std::size_t>(scanline)));
    DecodedBlock blocks[5];
    std::size_t first[5] = {};
    for (int s = 0; s < used; ++s) {
        blocks[s].data = rows[layout.planar ? s : 0].data();
        blocks[s].rowBytes = static_cast<std::size_t>(scanline);
        blocks[s].step = layout.planar ? 1 : layout.samples;
        first[s] = layout.planar ? 0 : s;
    }
    const std::size_t rowBytes = std::size_t(open.width) * layout.channels();
    messages.readingPixels = true;
    for (uint32_t y = 0; y < open.height; ++y) {
        for (int p = 0; p < planesRead; ++p) {
            if (TIFFReadScanline(handles[p], rows[p].data(), y, static_cast<uint16_t>(p)) < 0 || messages.decodeError) {
                return false;
            }
        }
        uint8_t* out = target(y, 1);
        if (!out) return false;
        convertSamples(layout, blocks, first, open.width, 1, out, rowBytes);
    }
    return true;
}

// Tiles are read a tile at a time, a row of tiles making a band of the image's rows. A large
// tile is first decoded as far as its first row, and room for whole tiles is made only once one
// has: a tile that fails at once must not cost the memory of all the rows it claims.
constexpr std::uint64_t kTileTriedFirstBytes = std::uint64_t(16) << 20;

bool readTiles(TIFF* tiff, uint32_t width, uint32_t height, const SampleLayout& layout, const RowTarget& target,
               TiffMessages& messages) {
    const int used = layout.inks + (layout.alpha != Alpha::None ? 1 : 0);
    const std::size_t rowBytes = std::size_t(width) * layout.channels();
    const int planesRead = layout.planar ? used : 1;
    uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    const std::uint64_t tileRowBytes = TIFFTileRowSize64(tiff);
    // A tile is always whole, past the image's edges too.
    const std::uint64_t tileBytes = tileRowBytes * tileHeight;
    if (tileWidth == 0 || tileHeight == 0 || tileRowBytes == 0) return false;
    std::vector<std::unique_ptr<uint8_t[]>> buffers(planesRead);
    std::vector<uint8_t> firstRow(tileBytes > kTileTriedFirstBytes ? static_cast<std::size_t>(tileRowBytes) : 0);
    DecodedBlock blocks[5];
    std::size_t first[5] = {};
    for (int s = 0; s < used; ++s) {
        blocks[s].rowBytes = static_cast<std::size_t>(tileRowBytes);
        blocks[s].step = layout.planar ? 1 : layout.samples;
        first[s] = layout.planar ? 0 : s;
    }
    messages.readingPixels = true;
    for (uint32_t top = 0; top < height; top += tileHeight) {
        const uint32_t rows = std::min(tileHeight, height - top);
        uint8_t* band = nullptr;  // asked for once there is something to put into it
        for (uint32_t left = 0; left < width; left += tileWidth) {
            const uint32_t columns = std::min(tileWidth, width - left);
            for (int p = 0; p < planesRead; ++p) {
                const uint32_t tile = TIFFComputeTile(tiff, left, top, 0, static_cast<uint16_t>(layout.planar ? p : 0));
                if (!firstRow.empty() &&
                    (TIFFReadEncodedTile(tiff, tile, firstRow.data(), static_cast<tmsize_t>(firstRow.size())) !=
                         static_cast<tmsize_t>(firstRow.size()) ||
                     messages.decodeError)) {
                    return false;
                }
                if (!buffers[p] && !(buffers[p] = uninitialised<uint8_t>(tileBytes))) return false;
                const tmsize_t expected = static_cast<tmsize_t>(tileBytes);
                if (TIFFReadEncodedTile(tiff, tile, buffers[p].get(), expected) != expected || messages.decodeError) {
                    return false;
                }
            }
            if (!band && !(band = target(top, rows))) return false;
            for (int s = 0; s < used; ++s) blocks[s].data = buffers[layout.planar ? s : 0].get();
            convertSamples(layout, blocks, first, columns, rows, band + std::size_t(left) * layout.channels(), rowBytes);
        }
    }
    return true;
}

// Every other layout libtiff understands (palette, white-is-zero, CMYK, YCbCr, JPEG, other bit
// depths) goes through its RGBA conversion, a strip or a row of tiles at a time, stopping at
// the first error. The rows come as stored: the orientation is applied afterwards.
bool readThroughRgba(TIFF* tiff, uint32_t width, uint32_t height, bool gray, bool alpha, const RowTarget& target,
                     TiffMessages& messages) {
    char problem[1024] = {};
    TIFFRGBAImage reader;
    if (!TIFFRGBAImageOK(tiff, problem) || !TIFFRGBAImageBegin(&reader, tiff, 1, problem)) {
        if (messages.first.empty()) messages.first = problem;
        return false;
    }
    std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> end(&reader, TIFFRGBAImageEnd);
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    reader.req_orientation = orientation;

    uint32_t bandHeight = height;
    if (TIFFIsTiled(tiff)) {
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &bandHeight);
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &bandHeight);
    }
    bandHeight = std::max<uint32_t>(1, std::min(bandHeight, height));
    auto raster = uninitialised<uint32_t>(std::uint64_t(width) * bandHeight);
    if (!raster) return false;
    messages.readingPixels = true;
    for (uint32_t top = 0; top < height; top += bandHeight) {
        const uint32_t rows = std::min(bandHeight, height - top);
        reader.row_offset = static_cast<int>(top);
        reader.col_offset = 0;
        if (!TIFFRGBAImageGet(&reader, raster.get(), width, rows) || messages.decodeError) return false;
        uint8_t* out = target(top, rows);
        if (!out) return false;
        const uint32_t* pixel = raster.get();
        for (std::uint64_t i = 0, n = std::uint64_t(width) * rows; i < n; ++i, ++pixel) {
            // The conversion gives colour premultiplied by alpha, whatever the file holds.
            const uint32_t a = alpha ? TIFFGetA(*pixel) : 255;
            const uint32_t colour[3] = {TIFFGetR(*pixel), TIFFGetG(*pixel), TIFFGetB(*pixel)};
            for (int c = 0; c < (gray ? 1 : 3); ++c) {
                *out++ = static_cast<uint8_t>(alpha ? straightColour(colour[c], a, 255) : colour[c]);
            }
            if (alpha) *out++ = static_cast<uint8_t>(a);
        }
    }
    return true;
}

// Decodes the first image into rows as stored; channels is set before the first row is asked for.
bool decodeStoredRows(OpenTiff& open, int& channels, const std::function<RowTarget(int)>& makeTarget,
                      std::string* problem) {
    TIFF* tiff = open.tiff.get();
    SampleLayout layout;
    const bool direct = readsSampleForSample(tiff, layout);
    channels = layout.channels();
    const RowTarget target = makeTarget(channels);
    const bool decoded = direct ? (TIFFIsTiled(tiff) ? readTiles(tiff, open.width, open.height, layout, target, *open.messages)
                                                     : readStripRows(open, layout, target))
                                : readThroughRgba(tiff, open.width, open.height, layout.colours == Colours::Gray,
                                                  layout.alpha != Alpha::None, target, *open.messages);
    if (decoded && !open.messages->decodeError) return true;
    if (problem) {
        *problem = open.messages->first.empty() ? "libtiff cannot decode its pixels"
                                                : "libtiff stops decoding it (" + open.messages->first + ")";
    }
    return false;
}

// The picture as it is meant to be seen, from rows as stored: the orientation tag tells where
// the first stored row and column belong.
Image orientedImage(Image stored, uint16_t orientation) {
    if (orientation <= ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT) return stored;
    const bool swap = orientation >= ORIENTATION_LEFTTOP;
    Image shown;
    shown.width = swap ? stored.height : stored.width;
    shown.height = swap ? stored.width : stored.height;
    shown.channels = stored.channels;
    shown.pixels.resize(stored.pixels.size());
    const std::size_t c = static_cast<std::size_t>(stored.channels);
    const int w = stored.width, h = stored.height;
    for (int row = 0; row < h; ++row) {
        for (int column = 0; column < w; ++column) {
            int x = column, y = row;
            switch (orientation) {
                case ORIENTATION_TOPRIGHT: x = w - 1 - column; break;
                case ORIENTATION_BOTRIGHT: x = w - 1 - column; y = h - 1 - row; break;
                case ORIENTATION_BOTLEFT: y = h - 1 - row; break;
                case ORIENTATION_LEFTTOP: x = row; y = column; break;
                case ORIENTATION_RIGHTTOP: x = h - 1 - row; y = column; break;
                case ORIENTATION_RIGHTBOT: x = h - 1 - row; y = w - 1 - column; break;
                case ORIENTATION_LEFTBOT: x = row; y = w - 1 - column; break;
                default: break;
            }
            std::memcpy(shown.pixels.data() + (std::size_t(y) * shown.width + x) * c,
                        stored.pixels.data() + (std::size_t(row) * w + column) * c, c);
        }
    }
    return shown;
}

}  // namespace

bool hasTiffSignature(const std::string& path) {
    const int descriptor = openRegularFileForReading(path);
    if (descriptor < 0) return false;
    unsigned char head[4] = {};
    ssize_t got = 0;
    do {
        got = read(descriptor, head, sizeof head);
    } while (got < 0 && errno == EINTR);
    close(descriptor);
    if (got != 4) return false;
    const bool little = head[0] == 'I' && head[1] == 'I' && ((head[2] == 42 && head[3] == 0) || (head[2] == 43 && head[3] == 0));
    const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
    return little || big;
}

bool tiffHeaderSound(const std::string& path) { return openSoundTiff(path).tiff != nullptr; }

bool tiffDecodes(const std::string& path, std::string* problem) {
    OpenTiff open = openSoundTiff(path);
    if (!open.tiff) {
        if (problem) *problem = open.problem;
        return false;
    }
    std::vector<uint8_t> band;
    int channels = 0;
    return decodeStoredRows(open, channels, [&](int c) -> RowTarget {
        const std::size_t rowBytes = std::size_t(open.width) * c;
        return [&band, rowBytes](uint32_t, uint32_t count) {
            band.resize(rowBytes * count);
            return band.data();
        };
    }, problem);
}

bool decodeTiff(const std::string& path, Image& image, std::string* problem) {
    OpenTiff open = openSoundTiff(path);
    if (!open.tiff) {
        if (problem) *problem = open.problem;
        return false;
    }
    Image stored;
    stored.width = static_cast<int>(open.width);
    stored.height = static_cast<int>(open.height);
    const bool decoded = decodeStoredRows(open, stored.channels, [&](int channels) -> RowTarget {
        const std::size_t rowBytes = std::size_t(open.width) * channels;
        const std::size_t imageBytes = rowBytes * open.height;
        return [&stored, rowBytes, imageBytes](uint32_t first, uint32_t count) {
            // Room for the whole image is reserved once the first rows have decoded, and filled
            // only as rows are decoded.
            if (stored.pixels.capacity() < imageBytes) stored.pixels.reserve(imageBytes);
            stored.pixels.resize(rowBytes * (std::size_t(first) + count));
            return stored.pixels.data() + rowBytes * first;
        };
    }, problem);
    if (!decoded) return false;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(open.tiff.get(), TIFFTAG_ORIENTATION, &orientation);
    image = orientedImage(std::move(stored), orientation);
    return true;
}

bool encodeTiff(const Image& image, int descriptor) {
    if (image.width <= 0 || image.height <= 0 || image.channels < 1 || image.channels > 4 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height * image.channels) {
        return false;
    }
    auto options = quietOptions(nullptr);
    const int own = dup(descriptor);  // libtiff closes the descriptor it is given
    if (!options || own < 0) {
        if (own >= 0) close(own);
        return false;
    }
    TiffHandle tiff(TIFFFdOpenExt(own, "image.tif", "w", options.get()));
    if (!tiff) {
        close(own);
        return false;
    }
    TIFF* t = tiff.get();
    const bool gray = image.channels <= 2;
    const bool alpha = image.channels == 2 || image.channels == 4;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(image.channels));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    if (alpha) {
        const uint16_t kind = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(1), &kind);
    }
    const bool lzw = TIFFIsCODECConfigured(COMPRESSION_LZW) != 0;
    TIFFSetField(t, TIFFTAG_COMPRESSION, lzw ? COMPRESSION_LZW : COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));

    const size_t rowSize = static_cast<size_t>(image.width) * image.channels;
    std::vector<uint8_t> row(rowSize);  // libtiff may change the buffer it is given
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(row.data(), image.pixels.data() + rowSize * y, rowSize);
        if (TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) < 0) return false;
    }
    if (!TIFFFlush(t)) return false;
    return true;
}

}  // namespace ovo::platform
