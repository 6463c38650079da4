// Decoding and encoding through the stb libraries, with the encoders writing into memory so
// that a file is only ever written complete.
#pragma once

#include "platform/image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ovo::platform {

// Decodes PNG, JPEG, BMP, GIF (first frame), TGA and PSD files with the file's own channel
// count, the format told by the content. False when the file cannot be read or decoded, is cut
// short or damaged (see image_checks.h), is of another format, or its size is outside
// isSupportedImageSize or more than its data can hold.
bool decodeWithStb(const std::string& path, Image& image);

// The checks decodeWithStb makes before it decodes, on a file's bytes; width and height are
// set from the header.
bool stbImageSound(const std::vector<std::uint8_t>& bytes, int& width, int& height);

// Encoders; false when the image is empty or the encoder fails.
bool encodePng(const Image& image, std::vector<std::uint8_t>& bytes);  // rows packed
bool encodeJpeg(const Image& image, int quality, std::vector<std::uint8_t>& bytes);
bool encodeBmp(const Image& image, std::vector<std::uint8_t>& bytes);

}  // namespace ovo::platform
