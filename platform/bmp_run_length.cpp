#include "platform/bmp_run_length.h"

#include "platform/image_checks.h"

#include <array>
#include <functional>
#include <vector>

namespace ovo::platform {

namespace {

constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
// A delta escape (four bytes) moves down at most 255 rows.
constexpr std::uint64_t kRowsPerStreamByte = 64;
// A run codes at most 255 pixels in two bytes, so coders of pictures stay under 128 pixels a byte
// of stream; passing over pixels with deltas and early ends of lines is allowed up to 16 times
// that. Without such a bound a few hundred bytes could declare a picture of gigabytes.
constexpr std::uint64_t kPixelsPerStreamByte = 2048;

std::uint32_t little16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t little32(const std::uint8_t* p) { return little16(p) | little16(p + 2) << 16; }

struct RunLengthHeader {
    std::uint32_t dataOffset = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // rows are stored bottom first; top-down files cannot be run-length coded
    std::uint32_t bitsPerPixel = 0;
    std::array<std::array<std::uint8_t, 3>, 256> palette{};  // RGB; colours the file leaves out are black
};

bool readHeader(const std::uint8_t* data, std::size_t size, RunLengthHeader& header) {
    if (!isRunLengthBmp(data, size)) return false;
    const std::uint32_t infoSize = little32(data + 14);
    header.dataOffset = little32(data + 10);
    header.width = static_cast<std::int32_t>(little32(data + 18));
    header.height = static_cast<std::int32_t>(little32(data + 22));
    header.bitsPerPixel = little16(data + 28);
    const std::uint32_t compression = little32(data + 30);
    if ((compression == kRle8) != (header.bitsPerPixel == 8) || (compression == kRle4) != (header.bitsPerPixel == 4)) {
        return false;
    }
    if (!isSupportedImageSize(header.width, header.height)) return false;
    const std::uint64_t maxColours = std::uint64_t(1) << header.bitsPerPixel;
    std::uint64_t colours = little32(data + 46);
    if (colours == 0 || colours > maxColours) colours = maxColours;
    const std::uint64_t paletteAt = 14 + std::uint64_t(infoSize);
    if (paletteAt + 4 * colours > header.dataOffset || header.dataOffset >= size) return false;
    for (std::uint64_t i = 0; i < colours; ++i) {
        const std::uint8_t* entry = data + paletteAt + 4 * i;  // blue, green, red, reserved
        header.palette[i] = {entry[2], entry[1], entry[0]};
    }
    const std::uint64_t streamBytes = size - header.dataOffset;
    return std::uint64_t(header.height) <= kRowsPerStreamByte * streamBytes &&
           std::uint64_t(header.width) * std::uint64_t(header.height) <= kPixelsPerStreamByte * streamBytes;
}

// Walks the stream from its start; put(x, row, index) is called for each coded pixel inside the
// image, row 0 being the bottom one. True when the stream ends inside the file.
bool walkStream(const std::uint8_t* data, std::size_t size, const RunLengthHeader& header,
                const std::function<void(std::int64_t, std::int64_t, std::uint8_t)>& put) {
    const bool fourBits = header.bitsPerPixel == 4;
    std::size_t at = header.dataOffset;
    std::int64_t x = 0, y = 0;
    const auto emit = [&](std::uint8_t index) {
        if (x < header.width && y < header.height) put(x, y, index);
        ++x;
    };
    while (y < header.height) {
        if (at + 2 > size) return false;  // cut short before the end of the bitmap
        const std::uint32_t count = data[at];
        const std::uint8_t value = data[at + 1];
        at += 2;
        if (count > 0) {  // a run: one index, or two alternating ones in 4-bit files
            for (std::uint32_t i = 0; i < count; ++i) {
                emit(fourBits ? ((i % 2 == 0) ? value >> 4 : value & 0x0F) : value);
            }
        } else if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            return true;
        } else if (value == 2) {  // delta: move right and down
            if (at + 2 > size) return false;
            x += data[at];
            y += data[at + 1];
            at += 2;
        } else {  // absolute: `value` indices follow, padded to a 16-bit boundary
            std::size_t bytes = fourBits ? (value + 1) / 2 : value;
            bytes += bytes & 1;
            if (at + bytes > size) return false;
            for (std::uint32_t i = 0; i < value; ++i) {
                const std::uint8_t packed = data[at + (fourBits ? i / 2 : i)];
                emit(fourBits ? ((i % 2 == 0) ? packed >> 4 : packed & 0x0F) : packed);
            }
            at += bytes;
        }
    }
    return true;  // every row ended; an end-of-bitmap marker after them adds nothing
}

}  // namespace

bool isRunLengthBmp(const std::uint8_t* data, std::size_t size) {
    if (size < 54 || data[0] != 'B' || data[1] != 'M') return false;
    const std::uint32_t infoSize = little32(data + 14);
    if (infoSize != 40 && infoSize != 56 && infoSize != 108 && infoSize != 124) return false;
    const std::uint32_t compression = little32(data + 30);
    return compression == kRle8 || compression == kRle4;
}

bool runLengthBmpComplete(const std::uint8_t* data, std::size_t size) {
    RunLengthHeader header;
    return readHeader(data, size, header) && walkStream(data, size, header, [](std::int64_t, std::int64_t, std::uint8_t) {});
}

bool decodeRunLengthBmp(const std::uint8_t* data, std::size_t size, Image& image) {
    RunLengthHeader header;
    if (!readHeader(data, size, header)) return false;
    Image decoded;
    decoded.width = static_cast<int>(header.width);
    decoded.height = static_cast<int>(header.height);
    decoded.channels = 3;
    decoded.pixels.resize(static_cast<std::size_t>(decoded.width) * decoded.height * 3);
    for (std::size_t i = 0; i < decoded.pixels.size(); i += 3) {
        for (int c = 0; c < 3; ++c) decoded.pixels[i + c] = header.palette[0][c];
    }
    const auto put = [&](std::int64_t x, std::int64_t row, std::uint8_t index) {
        const std::size_t at = (static_cast<std::size_t>(header.height - 1 - row) * decoded.width + x) * 3;
        for (int c = 0; c < 3; ++c) decoded.pixels[at + c] = header.palette[index][c];
    };
    if (!walkStream(data, size, header, put)) return false;
    image = std::move(decoded);
    return true;
}

bool decodeRunLengthBmpFile(const std::string& path, Image& image) {
    bool read = false;
    const std::vector<std::uint8_t> bytes = readWholeFile(path.c_str(), read);
    return read && decodeRunLengthBmp(bytes.data(), bytes.size(), image);
}

}  // namespace ovo::platform
