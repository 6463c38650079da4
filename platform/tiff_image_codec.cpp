#include "platform/tiff_image_codec.h"

#include "platform/file_system.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace ovo::platform {

namespace {

int silenceTiffMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffOptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

struct TiffClose {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

using TiffHandle = std::unique_ptr<TIFF, TiffClose>;

std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> quietOptions() {
    std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
    if (options) {
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), silenceTiffMessage, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), silenceTiffMessage, nullptr);
    }
    return options;
}

bool hasAlphaSample(TIFF* tiff) {
    uint16_t count = 0;
    uint16_t* kinds = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) || count == 0 || !kinds) return false;
    return kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA;
}

// Strip-organised 8-bit gray or RGB files are read sample for sample, so that lossless
// content comes back exactly (the RGBA route premultiplies alpha).
bool readScanlines(TIFF* tiff, Image& image) {
    const tmsize_t rowSize = TIFFScanlineSize(tiff);
    if (rowSize != static_cast<tmsize_t>(image.width) * image.channels) return false;
    for (int row = 0; row < image.height; ++row) {
        uint8_t* target = image.pixels.data() + static_cast<size_t>(row) * rowSize;
        if (TIFFReadScanline(tiff, target, static_cast<uint32_t>(row), 0) < 0) return false;
    }
    return true;
}

// Every other layout libtiff understands (palette, white-is-zero, CMYK, YCbCr, tiles, other
// bit depths) goes through its RGBA conversion.
bool readThroughRgba(TIFF* tiff, Image& image, bool gray, bool alpha) {
    std::vector<uint32_t> raster(static_cast<size_t>(image.width) * image.height);
    if (!TIFFReadRGBAImageOriented(tiff, static_cast<uint32_t>(image.width),
                                   static_cast<uint32_t>(image.height), raster.data(),
                                   ORIENTATION_TOPLEFT, 0)) {
        return false;
    }
    uint8_t* out = image.pixels.data();
    for (const uint32_t pixel : raster) {
        if (gray) {
            *out++ = static_cast<uint8_t>(TIFFGetR(pixel));
        } else {
            *out++ = static_cast<uint8_t>(TIFFGetR(pixel));
            *out++ = static_cast<uint8_t>(TIFFGetG(pixel));
            *out++ = static_cast<uint8_t>(TIFFGetB(pixel));
        }
        if (alpha) *out++ = static_cast<uint8_t>(TIFFGetA(pixel));
    }
    return true;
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

// Opens the file and checks its header; width and height are set from it.
static TiffHandle openSoundTiff(const std::string& path, uint32_t& width, uint32_t& height) {
    auto options = quietOptions();
    if (!options) return nullptr;
    std::uint64_t fileSize = 0;
    const int descriptor = openRegularFileForReading(path, &fileSize);
    if (descriptor < 0) return nullptr;
    TiffHandle tiff(TIFFFdOpenExt(descriptor, path.c_str(), "r", options.get()));
    if (!tiff) {
        close(descriptor);
        return nullptr;
    }
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height)) {
        return nullptr;
    }
    if (!isSupportedImageSize(width, height)) return nullptr;
    if (!dataFitsFile(tiff.get(), fileSize, width, height)) return nullptr;
    return tiff;
}

bool tiffHeaderSound(const std::string& path) {
    uint32_t width = 0, height = 0;
    return openSoundTiff(path, width, height) != nullptr;
}

bool decodeTiff(const std::string& path, Image& image) {
    uint32_t width = 0, height = 0;
    TiffHandle tiff = openSoundTiff(path, width, height);
    if (!tiff) return false;
    uint16_t samples = 1, bits = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    if (!TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISBLACK;

    const bool gray = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    const bool alpha = hasAlphaSample(tiff.get());
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.channels = (gray ? 1 : 3) + (alpha ? 1 : 0);
    image.pixels.assign(static_cast<size_t>(width) * height * image.channels, 0);

    const bool direct = bits == 8 && planar == PLANARCONFIG_CONTIG && !TIFFIsTiled(tiff.get()) &&
                        samples == image.channels &&
                        (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_RGB);
    const bool decoded = direct ? readScanlines(tiff.get(), image)
                                : readThroughRgba(tiff.get(), image, gray, alpha);
    if (!decoded) image = Image{};
    return decoded;
}

bool encodeTiff(const Image& image, int descriptor) {
    if (image.width <= 0 || image.height <= 0 || image.channels < 1 || image.channels > 4 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height * image.channels) {
        return false;
    }
    auto options = quietOptions();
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
