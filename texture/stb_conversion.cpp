/*
 * Decodes images with the stb-based platform codecs. It writes PNG, JPEG or BMP according to the
 * destination's extension, at JPEG quality 95 for conversions and 10 for shrunk previews.
 * writeByExtension encodes into memory first and then hands the whole buffer to
 * writeFileReplacing. succeeded folds its four outcomes into one result in which an unknown
 * extension counts as success.
 */
#include "texture/texture_conversion.h"

#include "platform/staged_file.h"
#include "platform/imaging.h"
#include "platform/stb_image_codec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stb_image_resize.h>
#include <vector>

namespace ovo::gltf {

namespace {

constexpr int kConvertJpegQuality = 95;
constexpr int kPreviewJpegQuality = 10;

// Written and Skipped count as success. Failed means encoding or writing went wrong, and Refused
// is kept for ".gif".
enum class WriteOutcome { Written, Failed, Refused, Skipped };

// Encodes by the destination's extension and writes the file complete or not at all.
WriteOutcome writeByExtension(const ovo::platform::Image& image, const std::string& destination,
                              int jpegQuality) {
    // Compared exactly, so ".JPG" or ".PNG" land in Skipped and write nothing.
    const std::string extension = getFileExtension(destination);
    std::vector<std::uint8_t> bytes;
    bool encoded = false;
    if (extension == ".jpg" || extension == ".jpeg") {
        encoded = ovo::platform::encodeJpeg(image, jpegQuality, bytes);
    } else if (extension == ".png") {
        encoded = ovo::platform::encodePng(image, bytes);
    } else if (extension == ".bmp") {
        encoded = ovo::platform::encodeBmp(image, bytes);
    } else if (extension == ".gif") {
        return WriteOutcome::Refused;
    } else {
        return WriteOutcome::Skipped;
    }
    // A failed encode never reaches the file, so an existing destination is left as it was.
    const bool written = encoded && ovo::platform::writeFileReplacing(destination, bytes.data(), bytes.size());
    return written ? WriteOutcome::Written : WriteOutcome::Failed;
}

bool succeeded(WriteOutcome outcome) {
    // Skipped is treated as success, so an unknown extension neither writes nor reports failure.
    return outcome == WriteOutcome::Written || outcome == WriteOutcome::Skipped;
}

}  // namespace

bool convertImageFileStb(const std::string& source, const std::string& destination) {
    ovo::platform::Image image;
    if (!ovo::platform::hasPixels(ovo::platform::decodeImageFile(source, image))) return false;
    return succeeded(writeByExtension(image, destination, kConvertJpegQuality));
}

bool shrinkImageFile(const std::string& source, const std::string& destination, int limit, int target) {
    ovo::platform::Image image;
    if (!ovo::platform::hasPixels(ovo::platform::decodeImageFile(source, image))) return false;
    // No preview is written unless one side exceeds limit. A 20 × 20 image with a limit of 20 or
    // more returns false.
    if (image.width <= limit && image.height <= limit) return false;
    if (target <= 0) return false;

    // For example, 300 × 200 with target 128 gives a scale of 128 / 300 ≈ 0.4267. Floored, that
    // produces 128 × 85.
    const float scale = static_cast<float>(target) / static_cast<float>(std::max(image.width, image.height));
    // A very thin image would round its short side down to nothing; keep one pixel of it.
    ovo::platform::Image preview;
    // For a 1000 × 2 image at target 128, the height would be 2 × 0.128 = 0.256, which floors to
    // 0. The max call keeps it at 1.
    preview.width = std::max(1, static_cast<int>(std::floor(static_cast<float>(image.width) * scale)));
    preview.height = std::max(1, static_cast<int>(std::floor(static_cast<float>(image.height) * scale)));
    preview.channels = image.channels;
    preview.pixels.resize(static_cast<size_t>(preview.width) * preview.height * preview.channels);
    // A stride of 0 tells stb the rows are tightly packed. The preview keeps the source's channel
    // count, so the buffer sized above fits exactly.
    if (!stbir_resize_uint8(image.pixels.data(), image.width, image.height, 0, preview.pixels.data(),
                            preview.width, preview.height, 0, image.channels)) {
        return false;
    }
    return succeeded(writeByExtension(preview, destination, kPreviewJpegQuality));
}

}  // namespace ovo::gltf
