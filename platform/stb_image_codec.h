// Decoding and encoding through the stb libraries, with the encoders writing into memory so
// that a file is only ever written complete.
#pragma once

#include "platform/image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ovo::platform {

// Decodes PNG, JPEG, BMP, GIF (first frame), TGA and PSD bytes with the file's own channel
// count, the format told by the content; mostly with stb_image, with these exceptions and
// amendments:
// - run-length coded BMP is read by decodeRunLengthBmp, PSD by decodePsd (4 channels);
// - a GIF's first frame is decoded in its own size, wherever it lies on the logical screen;
// - palette entries a PNG's indices point past are opaque black (Repaired);
// - a JPEG's pixels are turned as its EXIF orientation says.
// Damaged when the bytes are cut short or damaged (see image_checks.h), of another format, or
// of a size outside isSupportedImageSize or more than their data can hold; reason (when given)
// then says why in a few words.
DecodeOutcome decodeImageBytes(const std::vector<std::uint8_t>& bytes, Image& image, std::string* reason = nullptr);

// decodeImageBytes on a file's bytes: true when it gives pixels.
bool decodeWithStb(const std::string& path, Image& image);

// The checks made before stb decodes, on a file's bytes; width and height are set from the
// header (a BMP's stored top row first counts as its height).
bool stbImageSound(const std::vector<std::uint8_t>& bytes, int& width, int& height);

// Encoders; false when the image is empty or the encoder fails.
bool encodePng(const Image& image, std::vector<std::uint8_t>& bytes);  // rows packed
bool encodeJpeg(const Image& image, int quality, std::vector<std::uint8_t>& bytes);
bool encodeBmp(const Image& image, std::vector<std::uint8_t>& bytes);

}  // namespace ovo::platform
