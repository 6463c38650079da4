#include "platform/image_checks.h"

#include "platform/bmp_run_length.h"
#include "platform/file_system.h"
#include "platform/image.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace ovo::platform {

namespace {

std::uint32_t little16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t little32(const std::uint8_t* p) { return little16(p) | little16(p + 2) << 16; }
std::uint32_t big16(const std::uint8_t* p) { return std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]); }
std::uint32_t big32(const std::uint8_t* p) { return big16(p) << 16 | big16(p + 2); }

bool startsWith(const std::uint8_t* data, std::size_t size, const char* text) {
    const std::size_t length = std::strlen(text);
    return size >= length && std::memcmp(data, text, length) == 0;
}

// LZW codes take at least three bits and stand for at most 4096 pixels each.
constexpr std::uint64_t kGifPixelsPerByte = 16384;
// A logical screen of 4096 x 4096 pixels (64 MiB as RGBA) around a smaller frame.
constexpr std::uint64_t kGifScreenPixelsTaken = std::uint64_t(4096) * 4096;
// Deflate expands one byte into at most 1032.
constexpr std::uint64_t kDeflateBytesPerByte = 1032;
// Each 8 x 8 block of a JPEG frame takes at least one bit of entropy-coded data.
constexpr std::uint64_t kJpegPixelsPerByte = 8 * 64;

bool bmpComplete(const std::uint8_t* data, std::size_t size) {
    if (size < 30) return false;
    const std::uint32_t dataOffset = little32(data + 10);
    const std::uint32_t headerSize = little32(data + 14);
    std::int64_t width = 0, height = 0;
    std::uint32_t bitsPerPixel = 0, compression = 0;
    if (headerSize == 12) {  // OS/2 core header
        width = little16(data + 18);
        height = static_cast<std::int16_t>(little16(data + 20));
        bitsPerPixel = little16(data + 24);
    } else {
        if (size < 34) return false;
        width = static_cast<std::int32_t>(little32(data + 18));
        height = static_cast<std::int32_t>(little32(data + 22));
        bitsPerPixel = little16(data + 28);
        compression = little32(data + 30);
    }
    if (compression == 1 || compression == 2) return runLengthBmpComplete(data, size);
    // Embedded JPEG or PNG data (4, 5) and unknown codings are read by no decoder here.
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    if (!uncompressed) return false;
    const bool knownDepth = bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 || bitsPerPixel == 16 ||
                            bitsPerPixel == 24 || bitsPerPixel == 32;
    if (!knownDepth || width <= 0 || height == 0) return false;
    const std::uint64_t rowSize = (std::uint64_t(width) * bitsPerPixel + 31) / 32 * 4;
    const std::uint64_t rows = height < 0 ? std::uint64_t(-height) : std::uint64_t(height);
    return size >= std::uint64_t(dataOffset) + rowSize * rows;
}

}  // namespace

// The first frame is complete when its chain of data sub-blocks reaches the terminating empty
// block inside the file; the blocks before it (extensions) are walked the same way.
bool gifFirstFrame(const std::uint8_t* data, std::size_t size, GifFrame& frame) {
    if (size < 13) return false;
    std::size_t at = 13;
    if (data[10] & 0x80) at += 3u * (2u << (data[10] & 0x07));  // global colour table
    const auto skipSubBlocks = [&](std::size_t& position, std::uint64_t& bytes) {
        while (position < size) {
            const std::size_t length = data[position];
            position += 1 + length;
            bytes += length;
            if (length == 0) return position <= size;
        }
        return false;
    };
    while (at < size) {
        const std::uint8_t introducer = data[at];
        if (introducer == 0x21) {  // extension: label, then sub-blocks
            at += 2;
            std::uint64_t ignored = 0;
            if (!skipSubBlocks(at, ignored)) return false;
        } else if (introducer == 0x2C) {  // image: descriptor, optional local table, code size, data
            if (at + 10 > size) return false;
            frame.descriptorAt = at;
            frame.left = static_cast<int>(little16(data + at + 1));
            frame.top = static_cast<int>(little16(data + at + 3));
            frame.width = static_cast<int>(little16(data + at + 5));
            frame.height = static_cast<int>(little16(data + at + 7));
            const std::uint8_t flags = data[at + 9];
            at += 10;
            if (flags & 0x80) at += 3u * (2u << (flags & 0x07));
            at += 1;
            frame.dataBytes = 0;
            return skipSubBlocks(at, frame.dataBytes);
        } else {
            return false;  // trailer or garbage before any image
        }
    }
    return false;
}

namespace {

bool tgaComplete(const std::uint8_t* data, std::size_t size, std::uint64_t pixels) {
    if (size < 18) return false;
    const std::uint32_t idLength = data[0];
    const std::uint32_t colourMapType = data[1];
    const std::uint32_t type = data[2];
    const std::uint32_t colourMapLength = little16(data + 5);
    const std::uint32_t colourMapBits = data[7];
    const std::uint32_t bitsPerPixel = data[16];
    if (colourMapType > 1 || bitsPerPixel == 0) return false;
    std::uint64_t at = 18 + idLength;
    if (colourMapType == 1) at += std::uint64_t(colourMapLength) * ((colourMapBits + 7) / 8);
    const std::uint64_t pixelBytes = (bitsPerPixel + 7) / 8;
    if (type == 1 || type == 2 || type == 3) return at + pixels * pixelBytes <= size;
    if (type != 9 && type != 10 && type != 11) return false;
    // Run-length packets: a count byte, then one pixel repeated or that many raw pixels.
    std::uint64_t covered = 0;
    while (covered < pixels) {
        if (at >= size) return false;
        const std::uint32_t head = data[at++];
        const std::uint64_t count = (head & 0x7F) + 1;
        at += (head & 0x80) ? pixelBytes : count * pixelBytes;
        if (at > size) return false;
        covered += count;
    }
    return true;
}

bool psdComplete(const std::uint8_t* data, std::size_t size, std::uint64_t width, std::uint64_t height) {
    if (size < 26) return false;
    const std::uint64_t channels = big16(data + 12);
    const std::uint64_t depth = big16(data + 22);
    std::uint64_t at = 26;
    for (int section = 0; section < 3; ++section) {  // colour mode data, image resources, layers
        if (at + 4 > size) return false;
        at += 4 + std::uint64_t(big32(data + at));
    }
    if (at + 2 > size) return false;
    const std::uint32_t compression = big16(data + at);
    at += 2;
    // Raw rows are whole bytes: a 1-bit (bitmap mode) row of 10 pixels takes 2.
    if (compression == 0) return at + channels * height * ((width * depth + 7) / 8) <= size;
    if (compression != 1) return false;  // zipped data cannot be checked without inflating it
    // One byte count per row of every channel, then the packed rows.
    const std::uint64_t rowCounts = channels * height;
    if (at + 2 * rowCounts > size) return false;
    std::uint64_t packed = 0;
    for (std::uint64_t i = 0; i < rowCounts; ++i) packed += big16(data + at + 2 * i);
    return at + 2 * rowCounts + packed <= size;
}

bool pngWithinBound(const std::uint8_t* data, std::size_t size, std::uint64_t width, std::uint64_t height) {
    if (size < 29) return false;
    const std::uint32_t depth = data[24];
    const std::uint32_t colourType = data[25];
    const std::uint32_t samples = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    const std::uint64_t rowBytes = (width * samples * depth + 7) / 8;
    return rowBytes * height <= kDeflateBytesPerByte * size;
}

// The chunks follow one another inside the file up to the end chunk.
bool pngChunksComplete(const std::uint8_t* data, std::size_t size) {
    std::uint64_t at = 8;
    while (at + 12 <= size) {
        const std::uint64_t length = big32(data + at);
        const bool end = std::memcmp(data + at + 4, "IEND", 4) == 0;
        at += 12 + length;
        if (at > size) return false;
        if (end) return true;
    }
    return false;
}

bool isJpegStandalone(std::uint8_t marker) {
    return marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7);
}

bool huffmanTablesSound(const std::uint8_t* p, std::size_t length) {
    while (length > 0) {
        if (length < 17) return false;
        const std::uint32_t tableClass = p[0] >> 4, tableId = p[0] & 15;
        if (tableClass > 1 || tableId > 3) return false;
        std::uint32_t total = 0, code = 0;
        for (int bits = 1; bits <= 16; ++bits) {
            const std::uint32_t count = p[bits];
            total += count;
            code += count;
            if (code > (1u << bits)) return false;  // more codes of this length than there are
            code <<= 1;
        }
        if (total > 256 || 17 + total > length) return false;
        p += 17 + total;
        length -= 17 + total;
    }
    return true;
}

bool quantisationTablesSound(const std::uint8_t* p, std::size_t length) {
    while (length > 0) {
        const std::uint32_t precision = p[0] >> 4, tableId = p[0] & 15;
        if (precision > 1 || tableId > 3) return false;
        const std::size_t tableSize = 1 + 64 * (precision + 1);
        if (tableSize > length) return false;
        p += tableSize;
        length -= tableSize;
    }
    return true;
}

}  // namespace

ImageFormat imageFormatOf(const std::uint8_t* data, std::size_t size) {
    if (size >= 4 && ((data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
                      (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43)))) {
        return ImageFormat::Tiff;
    }
    if (startsWith(data, size, "\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
    if (size >= 18 && data[0] == 'B' && data[1] == 'M') {
        const std::uint32_t headerSize = little32(data + 14);
        if (headerSize == 12 || headerSize == 40 || headerSize == 56 || headerSize == 108 || headerSize == 124) {
            return ImageFormat::Bmp;
        }
    }
    if (startsWith(data, size, "GIF87a") || startsWith(data, size, "GIF89a")) return ImageFormat::Gif;
    if (startsWith(data, size, "8BPS")) return ImageFormat::Psd;
    if (startsWith(data, size, "\x53\x80\xF6\x34")) return ImageFormat::Unchecked;  // Softimage PIC
    if (size >= 2 && data[0] == 0xFF) {
        std::size_t at = 1;
        while (at < size && data[at] == 0xFF) ++at;
        if (at < size && data[at] == 0xD8) return ImageFormat::Jpeg;
    }
    if (size >= 2 && data[0] == 'P' && (data[1] == '5' || data[1] == '6')) return ImageFormat::Unchecked;
    if (startsWith(data, size, "#?RADIANCE\n") || startsWith(data, size, "#?RGBE\n")) return ImageFormat::Unchecked;
    // TGA has no signature; the decoder tries it last.
    if (size >= 18 && data[1] <= 1) {
        const std::uint8_t type = data[2];
        if (type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11) return ImageFormat::Tga;
    }
    return ImageFormat::Unknown;
}

bool jpegStreamSound(const std::uint8_t* data, std::size_t size) {
    int width = 0, height = 0;
    return jpegStreamSound(data, size, width, height);
}

bool jpegStreamSound(const std::uint8_t* data, std::size_t size, int& width, int& height) {
    std::size_t at = 0;
    while (at < size && data[at] == 0xFF) ++at;
    if (at == 0 || at >= size || data[at] != 0xD8) return false;
    ++at;
    bool frame = false, scan = false;
    std::uint64_t pixels = 0, entropyBytes = 0;
    while (true) {
        // The decoder passes over padding between segments, looking for the next marker.
        while (at < size && data[at] != 0xFF) ++at;
        while (at < size && data[at] == 0xFF) ++at;
        if (at >= size) return false;  // no end-of-image marker: cut short
        const std::uint8_t marker = data[at++];
        if (marker == 0xD9) break;
        if (marker == 0x00 || isJpegStandalone(marker)) continue;
        if (at + 2 > size) return false;
        const std::size_t length = big16(data + at);
        if (length < 2 || at + length > size) return false;
        const std::uint8_t* body = data + at + 2;
        const std::size_t bodyLength = length - 2;
        at += length;
        if (marker == 0xC4) {
            if (!huffmanTablesSound(body, bodyLength)) return false;
        } else if (marker == 0xDB) {
            if (!quantisationTablesSound(body, bodyLength)) return false;
        } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC8 && marker != 0xCC) {
            if (bodyLength < 6) return false;
            const std::uint32_t components = body[5];
            if (bodyLength != 6 + 3 * std::size_t(components)) return false;
            height = static_cast<int>(big16(body + 1));
            width = static_cast<int>(big16(body + 3));
            pixels = std::uint64_t(width) * std::uint64_t(height);
            frame = true;
        } else if (marker == 0xDA) {
            if (!frame || bodyLength < 1 || bodyLength != 1 + 2 * std::size_t(body[0]) + 3) return false;
            // Entropy-coded data runs to the next marker that is not a stuffed byte or a restart.
            const std::size_t start = at;
            while (at < size) {
                if (data[at] != 0xFF) {
                    ++at;
                    continue;
                }
                if (at + 1 >= size) return false;
                const std::uint8_t next = data[at + 1];
                if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                    at += 2;
                } else {
                    break;
                }
            }
            if (at >= size) return false;
            entropyBytes += at - start;
            scan = true;
        }
    }
    return frame && scan && pixels <= kJpegPixelsPerByte * entropyBytes;
}

namespace {

// The marker and body of the first frame header of a JPEG stream; false when there is none
// before the first scan or the end.
bool jpegFrameHeader(const std::uint8_t* data, std::size_t size, std::uint8_t& marker, const std::uint8_t*& body,
                     std::size_t& bodyLength) {
    std::size_t at = 0;
    while (at < size && data[at] == 0xFF) ++at;
    if (at == 0 || at >= size || data[at] != 0xD8) return false;
    ++at;
    while (true) {
        while (at < size && data[at] != 0xFF) ++at;
        while (at < size && data[at] == 0xFF) ++at;
        if (at >= size) return false;
        marker = data[at++];
        if (marker == 0xD9 || marker == 0xDA) return false;
        if (marker == 0x00 || isJpegStandalone(marker)) continue;
        if (at + 2 > size) return false;
        const std::size_t length = big16(data + at);
        if (length < 2 || at + length > size) return false;
        body = data + at + 2;
        bodyLength = length - 2;
        at += length;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            return bodyLength >= 6;
        }
    }
}

}  // namespace

bool jpegFrameIsHuffman8Bit(const std::uint8_t* data, std::size_t size) {
    std::uint8_t marker = 0;
    const std::uint8_t* body = nullptr;
    std::size_t length = 0;
    return jpegFrameHeader(data, size, marker, body, length) && marker <= 0xC2 && body[0] == 8;
}

int jpegFrameComponents(const std::uint8_t* data, std::size_t size) {
    std::uint8_t marker = 0;
    const std::uint8_t* body = nullptr;
    std::size_t length = 0;
    return jpegFrameHeader(data, size, marker, body, length) ? body[5] : 0;
}

bool imageHeaderSize(ImageFormat format, const std::uint8_t* data, std::size_t size, int& width, int& height) {
    std::int64_t w = 0, h = 0;
    switch (format) {
        case ImageFormat::Png:
            // The header chunk comes first and is 13 bytes long.
            if (size < 29 || big32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
            w = big32(data + 16);
            h = big32(data + 20);
            break;
        case ImageFormat::Jpeg: {
            int jw = 0, jh = 0;
            if (!jpegStreamSound(data, size, jw, jh)) return false;
            w = jw;
            h = jh;
            break;
        }
        case ImageFormat::Bmp:
            if (size < 26) return false;
            if (little32(data + 14) == 12) {
                w = little16(data + 18);
                h = static_cast<std::int16_t>(little16(data + 20));
            } else {
                w = static_cast<std::int32_t>(little32(data + 18));
                h = static_cast<std::int32_t>(little32(data + 22));
            }
            if (h < 0) h = -h;  // rows stored top first
            break;
        case ImageFormat::Gif: {  // the first frame, which is what is decoded of the file
            GifFrame frame;
            if (!gifFirstFrame(data, size, frame)) return false;
            w = frame.width;
            h = frame.height;
            break;
        }
        case ImageFormat::Psd: {  // version 1 (not the large-document format), 1 to 56 channels
            if (size < 26 || big16(data + 4) != 1 || big16(data + 12) == 0 || big16(data + 12) > 56) return false;
            const std::uint32_t depth = big16(data + 22);
            if (depth != 1 && depth != 8 && depth != 16 && depth != 32) return false;
            h = big32(data + 14);
            w = big32(data + 18);
            break;
        }
        case ImageFormat::Tga:
            if (size < 18) return false;
            w = little16(data + 12);
            h = little16(data + 14);
            break;
        default: return false;
    }
    if (!isSupportedImageSize(w, h)) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool imageDataComplete(ImageFormat format, const std::uint8_t* data, std::size_t size, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    switch (format) {
        case ImageFormat::Png:
            return pngWithinBound(data, size, std::uint64_t(width), std::uint64_t(height)) && pngChunksComplete(data, size);
        case ImageFormat::Jpeg: return jpegStreamSound(data, size);
        case ImageFormat::Bmp: return bmpComplete(data, size);
        case ImageFormat::Gif: {
            // Bounded by the frame's own coded data: comments and other extensions hold no pixels.
            // Readers that show the frame on its logical screen allocate the whole screen, so a
            // screen larger than the frame is taken up to a size such readers manage, or as far as
            // the frame's data could have filled it.
            GifFrame frame;
            if (!gifFirstFrame(data, size, frame)) return false;
            const std::uint64_t screen = std::uint64_t(little16(data + 6)) * little16(data + 8);
            const std::uint64_t dataBound = kGifPixelsPerByte * frame.dataBytes;
            return std::uint64_t(frame.width) * std::uint64_t(frame.height) <= dataBound &&
                   screen <= std::max(dataBound, kGifScreenPixelsTaken);
        }
        case ImageFormat::Tga: return tgaComplete(data, size, pixels);
        case ImageFormat::Psd: return psdComplete(data, size, std::uint64_t(width), std::uint64_t(height));
        default: return false;
    }
}

std::vector<std::uint8_t> readWholeFile(const char* path, bool& ok) {
    std::vector<std::uint8_t> bytes;
    ok = false;
    std::uint64_t size = 0;
    const int descriptor = openRegularFileForReading(path, &size);
    if (descriptor < 0) return bytes;
    const auto readInto = [descriptor](std::uint8_t* target, std::size_t wanted) {
        std::size_t got = 0;
        while (got < wanted) {
            const ssize_t n = ::read(descriptor, target + got, wanted - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return static_cast<std::size_t>(-1);
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    };
    // The header decides before the rest is read: a file that is no image of a kind the
    // decoders know, or larger than they take, is refused with only its first bytes read, so
    // that a huge (or sparse) file never comes into memory whole.
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kImageHeaderBytes)));
    std::size_t got = readInto(bytes.data(), bytes.size());
    const bool headerKnown = got != static_cast<std::size_t>(-1) && got == bytes.size() &&
                             imageFormatOf(bytes.data(), bytes.size()) != ImageFormat::Unknown;
    if (headerKnown && size <= kMaxImageFileBytes) {
        bytes.resize(static_cast<std::size_t>(size));
        const std::size_t rest = readInto(bytes.data() + got, bytes.size() - got);
        // A file cut while it was read is taken as far as it reached.
        if (rest != static_cast<std::size_t>(-1)) {
            bytes.resize(got + rest);
            ok = true;
        }
    }
    close(descriptor);
    if (!ok) bytes.clear();
    return bytes;
}

}  // namespace ovo::platform
