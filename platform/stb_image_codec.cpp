#include "platform/stb_image_codec.h"

#include <cstring>
#include <fstream>
#include <iterator>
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

std::uint32_t little32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// stb_image reads past the end of a BMP file as zeros and reports success, so a cut-off file
// would come out as an image with a black band. An uncompressed BMP's size follows from its
// header; a shorter file is refused. Compressed and unknown layouts are left to the decoder.
bool bmpPixelDataPresent(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return false;
    const auto fileSize = static_cast<std::uint64_t>(file.tellg());
    file.seekg(0);
    unsigned char header[34] = {};
    if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return true;  // too short to judge
    if (header[0] != 'B' || header[1] != 'M') return true;
    const std::uint32_t dataOffset = little32(header + 10);
    const std::uint32_t headerSize = little32(header + 14);
    if (headerSize < 40) return true;  // OS/2 core header: rare, left to the decoder
    const auto width = static_cast<std::int32_t>(little32(header + 18));
    const auto height = static_cast<std::int32_t>(little32(header + 22));
    const std::uint32_t bitsPerPixel = std::uint32_t(header[28]) | std::uint32_t(header[29]) << 8;
    const std::uint32_t compression = little32(header + 30);
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    if (!uncompressed || width <= 0 || height == 0) return true;
    const std::uint64_t rowSize = (std::uint64_t(width) * bitsPerPixel + 31) / 32 * 4;
    const std::uint64_t rows = height < 0 ? std::uint64_t(-std::int64_t(height)) : std::uint64_t(height);
    return fileSize >= std::uint64_t(dataOffset) + rowSize * rows;
}

// stb_image also fills a cut-off GIF with its background colour and reports success. The
// first frame is complete when its chain of data sub-blocks reaches the terminating empty block
// inside the file; the blocks before it (extensions) are walked the same way.
bool gifFirstFrameComplete(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char signature[3] = {};
    if (!file.read(signature, 3) || std::memcmp(signature, "GIF", 3) != 0) return true;  // not a GIF
    file.seekg(0);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(bytes[at]); };
    if (bytes.size() < 13) return false;
    size_t at = 13;
    if (byte(10) & 0x80) at += 3u * (2u << (byte(10) & 0x07));  // global colour table
    // Skips a chain of sub-blocks; false when the file ends first.
    const auto skipSubBlocks = [&](size_t& position) {
        while (position < bytes.size()) {
            const size_t length = byte(position);
            position += 1 + length;
            if (length == 0) return position <= bytes.size();
        }
        return false;
    };
    while (at < bytes.size()) {
        const unsigned char introducer = byte(at);
        if (introducer == 0x21) {  // extension: label, then sub-blocks
            at += 2;
            if (!skipSubBlocks(at)) return false;
        } else if (introducer == 0x2C) {  // image: descriptor, optional local table, code size, data
            if (at + 10 > bytes.size()) return false;
            const unsigned char flags = byte(at + 9);
            at += 10;
            if (flags & 0x80) at += 3u * (2u << (flags & 0x07));
            at += 1;
            return skipSubBlocks(at);
        } else {
            return false;  // trailer or garbage before any image
        }
    }
    return false;
}

}  // namespace

bool decodeWithStb(const std::string& path, Image& image) {
    int width = 0, height = 0, channels = 0;
    // The header alone first: an absurd size is refused before anything is allocated for it.
    if (!stbi_info(path.c_str(), &width, &height, &channels)) return false;
    if (!isSupportedImageSize(width, height)) return false;
    if (!bmpPixelDataPresent(path) || !gifFirstFrameComplete(path)) return false;
    std::unique_ptr<unsigned char, StbPixelsFree> pixels(
        stbi_load(path.c_str(), &width, &height, &channels, 0));
    if (!pixels || !isSupportedImageSize(width, height) || channels < 1 || channels > 4) return false;
    image.width = width;
    image.height = height;
    image.channels = channels;
    const size_t size = static_cast<size_t>(width) * height * channels;
    image.pixels.assign(pixels.get(), pixels.get() + size);
    return true;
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
