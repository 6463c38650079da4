/*
 * Checks decode bounds: each side from 1 to 32768, and the product, computed in 64 bits, within
 * 2^28 pixels.
 */
#include "platform/image.h"

namespace ovo::platform {

bool isSupportedImageSize(long long width, long long height) {
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return false;
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxImagePixels;
}

}  // namespace ovo::platform
