#include "platform/stb_image_codec.h"

#include "platform/image_checks.h"
#include "platform/jpeg_huffman_tables.h"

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
    return isSupportedImageSize(width, height) && imageDataComplete(format, bytes.data(), bytes.size(), width, height);
}

bool decodeWithStb(const std::string& path, Image& image) {
    bool read = false;
    const std::vector<std::uint8_t> bytes = readWholeFile(path.c_str(), read);
    int width = 0, height = 0, channels = 0;
    if (!read || !stbImageSound(bytes, width, height)) return false;
    if (imageFormatOf(bytes.data(), bytes.size()) == ImageFormat::Jpeg &&
        !jpegScansUseDefinedHuffmanTables(bytes.data(), bytes.size())) {
        return false;
    }
    std::unique_ptr<unsigned char, StbPixelsFree> pixels(
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 0));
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
