/*
 * Turns decoded pixels to match an EXIF orientation value, and finds that value in a JPEG stream.
 * applyOrientation copies every pixel into a new image whose sides swap for values 5 to 8.
 * jpegExifOrientation walks the segments before the first scan and hands the TIFF structure of an
 * APP1 Exif block to tiffStructureOrientation, which reads the first directory's orientation
 * entry. Every failure along the way yields 1, so the result can go straight to applyOrientation.
 */
#include "platform/image_orientation.h"

#include <cstring>
#include <utility>

namespace ovo::platform {

void applyOrientation(Image& image, int orientation) {
    // Value 1, and any value outside 2 to 8, leaves the image and its buffer untouched.
    if (orientation < 2 || orientation > 8) return;
    const int w = image.width, h = image.height, n = image.channels;
    const bool swapsSides = orientation >= 5;
    Image turned;
    turned.width = swapsSides ? h : w;
    turned.height = swapsSides ? w : h;
    turned.channels = n;
    // The pixel count is the same either way, so the source buffer's size fits the turned image.
    turned.pixels.resize(image.pixels.size());
    // For each stored pixel (x, y), where it is shown.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int tx = x, ty = y;
            switch (orientation) {
                case 2: tx = w - 1 - x; break;
                case 3: tx = w - 1 - x; ty = h - 1 - y; break;
                case 4: ty = h - 1 - y; break;
                case 5: tx = y; ty = x; break;
                // Example for 6 on a 4 x 2 image: turned is 2 wide and 4 tall; stored (0, 0) lands
                // at (1, 0), the top right, and stored (3, 1) at (0, 3), the bottom left.
                case 6: tx = h - 1 - y; ty = x; break;
                case 7: tx = h - 1 - y; ty = w - 1 - x; break;
                case 8: tx = y; ty = w - 1 - x; break;
            }
            // The target index uses turned.width, which differs from w once the sides swap; the
            // size_t cast keeps the product from overflowing int.
            std::memcpy(&turned.pixels[(static_cast<std::size_t>(ty) * turned.width + tx) * n],
                        &image.pixels[(static_cast<std::size_t>(y) * w + x) * n], static_cast<std::size_t>(n));
        }
    }
    image = std::move(turned);
}

namespace {

// The orientation entry of the first image file directory of the TIFF structure inside an EXIF
// block.
int tiffStructureOrientation(const std::uint8_t* tiff, std::size_t size) {
    if (size < 8) return 1;
    // The byte order comes from the header: II is little-endian, MM big-endian, anything else is
    // no TIFF structure.
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    const auto get16 = [&](std::size_t at) {
        return little ? unsigned(tiff[at]) | unsigned(tiff[at + 1]) << 8 : unsigned(tiff[at]) << 8 | unsigned(tiff[at + 1]);
    };
    const auto get32 = [&](std::size_t at) {
        return little ? get16(at) | std::uint32_t(get16(at + 2)) << 16 : std::uint32_t(get16(at)) << 16 | get16(at + 2);
    };
    if (get16(2) != 42) return 1;
    // The directory offset counts from the start of the TIFF structure; held in 64 bits so adding
    // to it cannot wrap.
    const std::uint64_t directory = get32(4);
    if (directory + 2 > size) return 1;
    const unsigned entries = get16(directory);
    for (unsigned i = 0; i < entries; ++i) {
        const std::uint64_t entry = directory + 2 + 12 * std::uint64_t(i);
        // Entries are 12 bytes each after a 2-byte count; a directory running past the block ends
        // the search with 1.
        if (entry + 12 > size) return 1;
        // A SHORT held in the entry's value field.
        if (get16(entry) == 0x0112 && get16(entry + 2) == 3 && get32(entry + 4) == 1) {
            const unsigned value = get16(entry + 8);
            // A value outside 1 to 8 is taken as no orientation.
            return value >= 1 && value <= 8 ? int(value) : 1;
        }
    }
    return 1;
}

}  // namespace

int jpegExifOrientation(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 1;
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return 1;
        const std::uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // SOS or EOI: metadata segments come before these, so the search ends without an
        // orientation.
        if (marker == 0xDA || marker == 0xD9) return 1;
        const std::size_t length = std::size_t(data[at + 2]) << 8 | data[at + 3];
        // The length counts its own two bytes, so below 2 is malformed; a segment running past the
        // end also stops the walk.
        if (length < 2 || at + 2 + length > size) return 1;
        const std::uint8_t* body = data + at + 4;
        const std::size_t bodyLength = length - 2;
        if (marker == 0xE1 && bodyLength >= 6 && std::memcmp(body, "Exif\0\0", 6) == 0) {
            return tiffStructureOrientation(body + 6, bodyLength - 6);
        }
        at += 2 + length;
    }
    return 1;
}

}  // namespace ovo::platform
