#include "platform/stb_image_codec.h"

#include "platform/bmp_run_length.h"
#include "platform/image_checks.h"
#include "platform/image_orientation.h"
#include "platform/jpeg_huffman_tables.h"
#include "platform/psd_image.h"

#include <cstring>
#include <limits>
#include <memory>
#include <stb_image.h>
#include <stb_image_write.h>

namespace ovo::platform {

namespace {

struct StbPixelsFree {
    void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

void appendBytes(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* begin = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), begin, begin + size);
}

bool encodable(const Image& image) {
    return image.width > 0 && image.height > 0 && image.channels >= 1 && image.channels <= 4 &&
           image.pixels.size() == static_cast<size_t>(image.width) * image.height * image.channels;
}

}  // namespace

bool stbImageSound(const std::vector<std::uint8_t>& bytes, int& width, int& height) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
    const ImageFormat format = imageFormatOf(bytes.data(), bytes.size());
    if (format == ImageFormat::Unknown || format == ImageFormat::Unchecked || format == ImageFormat::Tiff) return false;
    // stb's JPEG header reader is reached by stbi_info already, so a damaged stream is refused
    // before stb sees any of it.
    if (format == ImageFormat::Jpeg && !jpegStreamSound(bytes.data(), bytes.size())) return false;
    int channels = 0;
    // The header alone first: an absurd size is refused before anything is allocated for it.
    if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels)) return false;
    // stb gives a BMP stored top row first (as a negative height) as it reads it; it decodes
    // such files the right way up.
    if (format == ImageFormat::Bmp && height < 0 && height != std::numeric_limits<int>::min()) height = -height;
    return isSupportedImageSize(width, height) && imageDataComplete(format, bytes.data(), bytes.size(), width, height);
}

namespace {

std::uint32_t big32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

DecodeOutcome damaged(std::string* reason, const char* why) {
    if (reason) *reason = why;
    return DecodeOutcome::Damaged;
}

// A palette PNG whose palette has fewer entries than its depth can index, with the palette
// filled up with entries of the one fill level (opaque): stb keeps its palette in memory it
// never clears, and pixels pointing past the file's entries would take whatever was there.
// Empty when nothing needs to change. stb does not check chunk CRCs, so the new chunk's is left
// zero.
std::vector<std::uint8_t> pngWithWholePalette(const std::vector<std::uint8_t>& bytes, std::uint8_t fill) {
    if (bytes.size() < 33 || bytes[25] != 3) return {};
    const std::uint32_t depth = bytes[24];
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return {};
    const std::uint64_t entries = std::uint64_t(1) << depth;
    std::uint64_t at = 8;
    while (at + 12 <= bytes.size()) {
        const std::uint64_t length = big32(bytes.data() + at);
        if (at + 12 + length > bytes.size()) return {};
        if (std::memcmp(bytes.data() + at + 4, "PLTE", 4) == 0) {
            if (length % 3 != 0 || length >= 3 * entries) return {};
            std::vector<std::uint8_t> whole(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
            const std::uint32_t newLength = static_cast<std::uint32_t>(3 * entries);
            for (int shift = 24; shift >= 0; shift -= 8) whole.push_back(static_cast<std::uint8_t>(newLength >> shift));
            whole.insert(whole.end(), {'P', 'L', 'T', 'E'});
            whole.insert(whole.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
            whole.resize(whole.size() + (newLength - length), fill);
            whole.resize(whole.size() + 4, 0);  // the CRC
            whole.insert(whole.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 12 + length), bytes.end());
            return whole;
        }
        if (std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0) return {};
        at += 12 + length;
    }
    return {};
}

// A GIF whose logical screen is its first frame, placed at the top left corner: stb decodes the
// whole screen (three screens of memory), which may be many times larger than the frame, and
// refuses a frame that passes the screen's edge. Empty when the frame already is the screen.
std::vector<std::uint8_t> gifWithFrameAsScreen(const std::vector<std::uint8_t>& bytes) {
    GifFrame frame;
    if (!gifFirstFrame(bytes.data(), bytes.size(), frame)) return {};
    const auto little16 = [&](std::size_t at) { return int(bytes[at]) | int(bytes[at + 1]) << 8; };
    if (frame.left == 0 && frame.top == 0 && little16(6) == frame.width && little16(8) == frame.height) return {};
    std::vector<std::uint8_t> alone = bytes;
    for (int i = 0; i < 4; ++i) alone[6 + i] = bytes[frame.descriptorAt + 5 + i];
    for (int i = 0; i < 4; ++i) alone[frame.descriptorAt + 1 + i] = 0;
    return alone;
}

DecodeOutcome decodeThroughStb(const std::vector<std::uint8_t>& bytes, ImageFormat format, Image& image,
                               std::string* reason) {
    int width = 0, height = 0, channels = 0;
    if (!stbImageSound(bytes, width, height)) return damaged(reason, "its header or data is damaged or cut short");
    if (format == ImageFormat::Jpeg && !jpegScansUseDefinedHuffmanTables(bytes.data(), bytes.size())) {
        return damaged(reason, "a scan uses a Huffman table the file does not define");
    }
    std::unique_ptr<unsigned char, StbPixelsFree> pixels(
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 0));
    if (!pixels || !isSupportedImageSize(width, height) || channels < 1 || channels > 4) {
        return damaged(reason, "its image data cannot be decoded");
    }
    image.width = width;
    image.height = height;
    image.channels = channels;
    const size_t size = static_cast<size_t>(width) * height * channels;
    image.pixels.assign(pixels.get(), pixels.get() + size);
    return DecodeOutcome::Decoded;
}

}  // namespace

DecodeOutcome decodeImageBytes(const std::vector<std::uint8_t>& bytes, Image& image, std::string* reason) {
    const ImageFormat format = imageFormatOf(bytes.data(), bytes.size());
    Image decoded;
    DecodeOutcome outcome = DecodeOutcome::Damaged;
    switch (format) {
        case ImageFormat::Bmp:
            if (isRunLengthBmp(bytes.data(), bytes.size())) {
                outcome = decodeRunLengthBmp(bytes.data(), bytes.size(), decoded)
                              ? DecodeOutcome::Decoded
                              : damaged(reason, "its run-length coded data is damaged, cut short or too large for it");
            } else {
                outcome = decodeThroughStb(bytes, format, decoded, reason);
            }
            break;
        case ImageFormat::Psd:
            switch (decodePsd(bytes.data(), bytes.size(), decoded, reason)) {
                case PsdOutcome::Decoded: outcome = DecodeOutcome::Decoded; break;
                case PsdOutcome::Unsupported: outcome = DecodeOutcome::Unsupported; break;
                case PsdOutcome::Damaged: outcome = DecodeOutcome::Damaged; break;
            }
            break;
        case ImageFormat::Gif: {
            // The file as a whole is judged as copies of it are, its logical screen included.
            int width = 0, height = 0;
            if (!imageHeaderSize(format, bytes.data(), bytes.size(), width, height) ||
                !imageDataComplete(format, bytes.data(), bytes.size(), width, height)) {
                outcome = damaged(reason, "its first frame or its screen is larger than its data can describe, or it is cut short");
                break;
            }
            const std::vector<std::uint8_t> alone = gifWithFrameAsScreen(bytes);
            outcome = decodeThroughStb(alone.empty() ? bytes : alone, format, decoded, reason);
            break;
        }
        case ImageFormat::Png: {
            const std::vector<std::uint8_t> black = pngWithWholePalette(bytes, 0);
            outcome = decodeThroughStb(black.empty() ? bytes : black, format, decoded, reason);
            if (outcome != DecodeOutcome::Decoded || black.empty()) break;
            // Whether any pixel takes a filled entry: then it changes with the fill.
            Image white;
            if (decodeThroughStb(pngWithWholePalette(bytes, 255), format, white, nullptr) == DecodeOutcome::Decoded &&
                white.pixels != decoded.pixels) {
                if (reason) *reason = "some of its pixels point past the end of its palette";
                outcome = DecodeOutcome::Repaired;
            }
            break;
        }
        case ImageFormat::Jpeg:
            if (jpegStreamSound(bytes.data(), bytes.size()) && !jpegFrameIsHuffman8Bit(bytes.data(), bytes.size())) {
                if (reason) *reason = "its JPEG coding (arithmetic, lossless or 12-bit) is not decoded here";
                outcome = DecodeOutcome::Unsupported;
                break;
            }
            outcome = decodeThroughStb(bytes, format, decoded, reason);
            if (outcome == DecodeOutcome::Decoded) {
                applyOrientation(decoded, jpegExifOrientation(bytes.data(), bytes.size()));
            }
            break;
        case ImageFormat::Tga: outcome = decodeThroughStb(bytes, format, decoded, reason); break;
        default: outcome = damaged(reason, "its content is no image format that is decoded here"); break;
    }
    if (hasPixels(outcome)) image = std::move(decoded);
    return outcome;
}

bool decodeWithStb(const std::string& path, Image& image) {
    bool read = false;
    const std::vector<std::uint8_t> bytes = readWholeFile(path.c_str(), read);
    return read && hasPixels(decodeImageBytes(bytes, image));
}

bool encodePng(const Image& image, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    return encodable(image) &&
           stbi_write_png_to_func(appendBytes, &bytes, image.width, image.height, image.channels,
                                  image.pixels.data(), 0) != 0 &&
           !bytes.empty();
}

bool encodeJpeg(const Image& image, int quality, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    return encodable(image) &&
           stbi_write_jpg_to_func(appendBytes, &bytes, image.width, image.height, image.channels,
                                  image.pixels.data(), quality) != 0 &&
           !bytes.empty();
}

bool encodeBmp(const Image& image, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    return encodable(image) &&
           stbi_write_bmp_to_func(appendBytes, &bytes, image.width, image.height, image.channels,
                                  image.pixels.data()) != 0 &&
           !bytes.empty();
}

}  // namespace ovo::platform
