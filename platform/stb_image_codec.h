// Decoding and encoding through the stb libraries, with the encoders writing into memory so
// that a file is only ever written complete.
#pragma once

#include "platform/image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ovo::platform {

// Decodes any file stb_image reads (PNG, JPEG, BMP, GIF's first frame, TGA, ...) with the
// file's own channel count. False when the file cannot be read or decoded, or its size is
// outside isSupportedImageSize.
bool decodeWithStb(const std::string& path, Image& image);

// Encoders; false when the image is empty or the encoder fails.
bool encodePng(const Image& image, std::vector<std::uint8_t>& bytes);  // rows packed
bool encodeJpeg(const Image& image, int quality, std::vector<std::uint8_t>& bytes);
bool encodeBmp(const Image& image, std::vector<std::uint8_t>& bytes);

}  // namespace ovo::platform
