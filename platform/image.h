// A decoded image: 8-bit samples, rows packed top to bottom, channels interleaved
// (1 gray, 2 gray and alpha, 3 RGB, 4 RGBA).
#pragma once

#include <cstdint>
#include <vector>

namespace ovo::platform {

struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> pixels;  // width * height * channels bytes
};

// Bounds for images this layer decodes. A header claiming more is treated as corrupt, so that
// a damaged or hostile file cannot make a decoder reserve gigabytes before it finds out that
// the data is missing. 16384 x 16384 pixels still fit, as does a 32768-pixel-wide strip.
constexpr int kMaxImageSide = 32768;
constexpr std::uint64_t kMaxImagePixels = std::uint64_t(1) << 28;

bool isSupportedImageSize(long long width, long long height);

// What became of decoding a file.
enum class DecodeOutcome {
    Decoded,
    // A sound file of a kind that no decoder here reads (an arithmetic-coded JPEG, a grey
    // Photoshop file): other readers take it, so a byte copy may keep it.
    Unsupported,
    // Decoded, but with pixels the file leaves undefined given a fixed colour (a PNG's palette
    // indices past its palette): a conversion takes the pixels, while readers refuse the file as
    // it is, so a byte copy of it must not be made.
    Repaired,
    // Damaged, cut short, or no image a reader takes.
    Damaged,
};

// Whether there are pixels to convert.
inline bool hasPixels(DecodeOutcome outcome) {
    return outcome == DecodeOutcome::Decoded || outcome == DecodeOutcome::Repaired;
}

// The longest image file the decoders take: stb decodes from memory with an int length. The
// largest uncompressed 8-bit RGBA image of the bounds above (1 GiB) fits in it.
constexpr std::uint64_t kMaxImageFileBytes = 0x7FFFFFFF;

}  // namespace ovo::platform
