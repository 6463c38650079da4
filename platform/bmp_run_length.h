// Run-length coded BMP files (RLE8 for 8-bit and RLE4 for 4-bit palette images), which common
// image tools write for palette BMPs and which stb_image does not read.
#pragma once

#include "platform/image.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ovo::platform {

// True when the bytes are a BMP file whose pixels are run-length coded.
bool isRunLengthBmp(const std::uint8_t* data, std::size_t size);

// True when the run-length stream lies inside the file and ends with its end-of-bitmap marker
// (or after its last row), its header and palette are sound, its height is no more than its
// stream can reach (a delta moves at most 255 rows in four bytes), and its picture no larger
// than 2048 pixels a byte of stream.
bool runLengthBmpComplete(const std::uint8_t* data, std::size_t size);

// Decodes a complete run-length BMP into RGB (three channels), top row first. Pixels the stream
// passes over (with a delta, an early end of line or of the bitmap) take the first palette
// colour. False for anything runLengthBmpComplete refuses.
bool decodeRunLengthBmp(const std::uint8_t* data, std::size_t size, Image& image);

// The same for a file; false too when it cannot be read.
bool decodeRunLengthBmpFile(const std::string& path, Image& image);

}  // namespace ovo::platform
