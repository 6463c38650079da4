#include "platform/stb_image_codec.h"

#include <cstring>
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

bool decodeWithStb(const std::string& path, Image& image) {
    int width = 0, height = 0, channels = 0;
    // The header alone first: an absurd size is refused before anything is allocated for it.
    if (!stbi_info(path.c_str(), &width, &height, &channels)) return false;
    if (!isSupportedImageSize(width, height)) return false;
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
