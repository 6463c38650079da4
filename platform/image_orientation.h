// The orientation tag of EXIF (and TIFF): how the stored rows and columns are turned for display.
// Viewers show a photo turned as its tag says, so a conversion that writes a format without the
// tag turns the pixels instead.
#pragma once

#include "platform/image.h"

#include <cstddef>
#include <cstdint>

namespace ovo::platform {

// 1: as stored; 2: mirrored left to right; 3: turned half round; 4: mirrored top to bottom;
// 5: mirrored along the main diagonal (transposed); 6: turned a quarter clockwise; 7: mirrored
// along the other diagonal; 8: turned a quarter anticlockwise. Other values change nothing.
void applyOrientation(Image& image, int orientation);

// The orientation an EXIF block (APP1 "Exif\0\0") of a JPEG stream gives its picture, 1 when the
// stream has none or it cannot be read. Only the segments before the first scan are looked at.
int jpegExifOrientation(const std::uint8_t* data, std::size_t size);

}  // namespace ovo::platform
