// TIFF decoding and encoding through libtiff.
#pragma once

#include "platform/image.h"

#include <string>

namespace ovo::platform {

// True when the first bytes of the file are a TIFF byte-order mark and magic number.
bool hasTiffSignature(const std::string& path);

// Decodes the first image of a TIFF file, turned upright as its orientation tag says. Channels
// follow the file: gray or RGB, plus alpha when the file has an alpha sample; colour is given
// straight (not premultiplied by alpha), whichever way the file stores it. False when libtiff
// cannot read the file, reports a decode error or a warning about damaged data anywhere in it
// (decoding stops there), or the size is outside isSupportedImageSize. libtiff's own messages are kept off the error stream.
// Memory is taken as the data decodes, so a small file that claims a huge image costs only
// what it really holds. `problem`, when given, is set to the reason of a failure, a clause
// such as "its header declares more image data than the file holds".
bool decodeTiff(const std::string& path, Image& image, std::string* problem = nullptr);

// True when decodeTiff would decode the file; the pixels are decoded a row (or a row of tiles)
// at a time and dropped, so that the whole image is never held.
bool tiffDecodes(const std::string& path, std::string* problem = nullptr);

// The checks decodeTiff makes before it decodes: libtiff reads the header, the size is
// supported, and the file holds the data the header describes.
bool tiffHeaderSound(const std::string& path);

// Writes the image as an LZW-compressed (uncompressed where LZW is not built in) 8-bit TIFF to
// an open file descriptor, which is left open.
bool encodeTiff(const Image& image, int descriptor);

}  // namespace ovo::platform
