#include "platform/psd_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ovo::platform {

namespace {

std::uint32_t big16(const std::uint8_t* p) { return std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]); }
std::uint32_t big32(const std::uint8_t* p) { return big16(p) << 16 | big16(p + 2); }

constexpr std::uint32_t kRgbMode = 3;
constexpr std::uint32_t kMaxChannels = 56;

PsdOutcome refuse(PsdOutcome outcome, std::string* reason, const char* why) {
    if (reason) *reason = why;
    return outcome;
}

// Unpacks one channel's PackBits stream of `wanted` bytes starting at `at`, into `out` when it
// is given. False when a run would pass the bytes the channel holds or the stream would run past
// the end of the file.
bool unpackChannel(const std::uint8_t* data, std::size_t size, std::size_t& at, std::uint64_t wanted,
                   std::uint8_t* out) {
    std::uint64_t done = 0;
    while (done < wanted) {
        if (at >= size) return false;
        const std::uint32_t head = data[at++];
        if (head == 128) continue;  // no operation
        if (head < 128) {           // head + 1 bytes as they are
            const std::uint64_t count = head + 1;
            if (count > wanted - done || at + count > size) return false;
            if (out) std::memcpy(out + done, data + at, static_cast<std::size_t>(count));
            at += static_cast<std::size_t>(count);
            done += count;
        } else {  // one byte repeated 257 - head times
            const std::uint64_t count = 257 - head;
            if (count > wanted - done || at >= size) return false;
            if (out) std::memset(out + done, data[at], static_cast<std::size_t>(count));
            ++at;
            done += count;
        }
    }
    return true;
}

}  // namespace

PsdOutcome decodePsd(const std::uint8_t* data, std::size_t size, Image& image, std::string* reason) {
    if (size < 26 || std::memcmp(data, "8BPS", 4) != 0) return refuse(PsdOutcome::Damaged, reason, "its header is cut short");
    if (big16(data + 4) != 1) return refuse(PsdOutcome::Unsupported, reason, "it is a large-document Photoshop file");
    const std::uint32_t channels = big16(data + 12);
    const std::uint32_t height = big32(data + 14);
    const std::uint32_t width = big32(data + 18);
    const std::uint32_t depth = big16(data + 22);
    const std::uint32_t mode = big16(data + 24);
    if (channels == 0) return refuse(PsdOutcome::Damaged, reason, "its header gives it no channels");
    if (channels > kMaxChannels) return refuse(PsdOutcome::Damaged, reason, "its header gives it more channels than a Photoshop file has");
    if (!isSupportedImageSize(width, height)) return refuse(PsdOutcome::Damaged, reason, "its size is outside what can be decoded");
    if (mode != kRgbMode || (depth != 8 && depth != 16)) {
        return refuse(PsdOutcome::Unsupported, reason, "only RGB Photoshop files of 8 or 16 bits are decoded");
    }
    std::uint64_t at = 26;
    for (int section = 0; section < 3; ++section) {  // colour mode data, image resources, layers
        if (at + 4 > size) return refuse(PsdOutcome::Damaged, reason, "its sections run past the end of the file");
        at += 4 + std::uint64_t(big32(data + at));
    }
    if (at + 2 > size) return refuse(PsdOutcome::Damaged, reason, "its picture data is missing");
    const std::uint32_t compression = big16(data + at);
    at += 2;
    if (compression > 1) return refuse(PsdOutcome::Unsupported, reason, "its picture is zip compressed");

    const std::uint32_t read = std::min<std::uint32_t>(channels, 4);
    const std::uint64_t sampleBytes = depth / 8;
    const std::uint64_t pixels = std::uint64_t(width) * height;
    const std::uint64_t planeBytes = pixels * sampleBytes;
    // Every channel's rows, found before anything is allocated for them.
    std::vector<std::size_t> planeAt(read);
    if (compression == 0) {
        for (std::uint32_t c = 0; c < read; ++c) planeAt[c] = static_cast<std::size_t>(at + c * planeBytes);
        if (at + read * planeBytes > size) return refuse(PsdOutcome::Damaged, reason, "its picture data is cut short");
    } else {
        // A byte count per row of every channel, then the channels' PackBits streams one after
        // another. The counts are not needed to find the streams; a stream of one channel may
        // even run on into the next row, as the rows follow each other without a gap.
        at += 2 * std::uint64_t(channels) * height;
        if (at > size) return refuse(PsdOutcome::Damaged, reason, "its row counts are cut short");
        std::size_t position = static_cast<std::size_t>(at);
        for (std::uint32_t c = 0; c < read; ++c) {
            planeAt[c] = position;
            if (!unpackChannel(data, size, position, planeBytes, nullptr)) {
                return refuse(PsdOutcome::Damaged, reason, "its run-length coded picture is damaged or cut short");
            }
        }
    }

    Image decoded;
    decoded.width = static_cast<int>(width);
    decoded.height = static_cast<int>(height);
    decoded.channels = 4;
    decoded.pixels.resize(static_cast<std::size_t>(pixels) * 4);
    std::vector<std::uint8_t> plane;
    for (std::uint32_t c = 0; c < 4; ++c) {
        std::uint8_t* out = decoded.pixels.data() + c;
        if (c >= read) {
            const std::uint8_t fill = c == 3 ? 255 : 0;
            for (std::uint64_t i = 0; i < pixels; ++i) out[4 * i] = fill;
            continue;
        }
        const std::uint8_t* samples = data + planeAt[c];
        if (compression == 1) {
            plane.resize(static_cast<std::size_t>(planeBytes));
            std::size_t position = planeAt[c];
            unpackChannel(data, size, position, planeBytes, plane.data());
            samples = plane.data();
        }
        // Samples are big-endian: the first byte of a 16-bit one is its high byte.
        for (std::uint64_t i = 0; i < pixels; ++i) out[4 * i] = samples[i * sampleBytes];
    }
    image = std::move(decoded);
    return PsdOutcome::Decoded;
}

}  // namespace ovo::platform
