// TIFF decoding and encoding through libtiff.
#pragma once

#include "platform/image.h"

#include <string>

namespace ovo::platform {

// True when the first bytes of the file are a TIFF byte-order mark and magic number.
bool hasTiffSignature(const std::string& path);

// Decodes the first image of a TIFF file. Channels follow the file: gray or RGB, plus alpha
// when the file has an alpha sample. False when libtiff cannot read the file, or its size is
// outside isSupportedImageSize. libtiff's own messages are kept off the error stream.
bool decodeTiff(const std::string& path, Image& image);

// The checks decodeTiff makes before it decodes: libtiff reads the header, the size is
// supported, and the file holds the data the header describes.
bool tiffHeaderSound(const std::string& path);

// Writes the image as an LZW-compressed (uncompressed where LZW is not built in) 8-bit TIFF to
// an open file descriptor, which is left open.
bool encodeTiff(const Image& image, int descriptor);

}  // namespace ovo::platform
