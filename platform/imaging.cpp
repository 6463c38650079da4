/*
 * Loads, decodes, recognises and saves image files by their content rather than their names.
 * sniffFileKind and imageFormatOf classify the leading bytes; loading sends TIFF to decodeTiff and
 * the other kinds to stb, with a run-length BMP fallback. The recognition functions pair
 * readWholeFile with the header and completeness checks of image_checks.h. Saving encodes into
 * memory and replaces the target in one write, except TIFF, which is encoded straight into a
 * staged file committed only on success.
 */
#include "platform/imaging.h"

#include "platform/bmp_run_length.h"
#include "platform/image_checks.h"
#include "platform/staged_file.h"
#include "platform/stb_image_codec.h"
#include "platform/tiff_image_codec.h"

#include "platform/file_system.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace ovo::platform {

namespace {

// These values are the EncoderClsid values getImageEncoders hands out and saveImageFile switches
// on; 0 means no encoder, so a default EncoderClsid falls to the default case.
enum Codec : int { kNoCodec = 0, kBmpCodec, kJpegCodec, kTiffCodec, kPngCodec };

// The JPEG quality an encoder uses when it is given no parameters.
constexpr int kDefaultJpegQuality = 75;

enum class FileKind { Unknown, Tiff, Bmp, Png, Jpeg, Gif };

FileKind sniffFileKind(const std::string& path) {
    // TIFF is checked by its own helper first; the other kinds need only the first eight bytes.
    if (hasTiffSignature(path)) return FileKind::Tiff;
    const int descriptor = openRegularFileForReading(path);
    if (descriptor < 0) return FileKind::Unknown;
    unsigned char head[8] = {};
    ssize_t got = 0;
    do {
        got = read(descriptor, head, sizeof head);
    } while (got < 0 && errno == EINTR);
    close(descriptor);
    if (got >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return FileKind::Png;
    // JPEG: the SOI marker followed by the 0xFF that starts the next marker.
    if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return FileKind::Jpeg;
    if (got >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0)) {
        return FileKind::Gif;
    }
    if (got >= 2 && head[0] == 'B' && head[1] == 'M') return FileKind::Bmp;
    return FileKind::Unknown;
}

std::string mimeTypeOf(ImageFormat format) {
    switch (format) {
        case ImageFormat::Png: return "image/png";
        case ImageFormat::Jpeg: return "image/jpeg";
        case ImageFormat::Bmp: return "image/bmp";
        case ImageFormat::Gif: return "image/gif";
        case ImageFormat::Tiff: return "image/tiff";
        case ImageFormat::Tga: return "image/tga";
        case ImageFormat::Psd: return "image/vnd.adobe.photoshop";
        // Unknown, Unchecked and any other value give an empty string, which callers take as no
        // image.
        default: return std::string();
    }
}

}  // namespace

const std::vector<ImageEncoderInfo>& getImageEncoders() {
    static const std::vector<ImageEncoderInfo> encoders = {
        {EncoderClsid{kBmpCodec}, u"image/bmp"},
        {EncoderClsid{kJpegCodec}, u"image/jpeg"},
        {EncoderClsid{kTiffCodec}, u"image/tiff"},
        {EncoderClsid{kPngCodec}, u"image/png"},
    };
    return encoders;
}

bool loadImageFile(const std::string& path, Image& image) {
    Image loaded;
    bool ok = false;
    switch (sniffFileKind(path)) {
        case FileKind::Tiff: ok = decodeTiff(path, loaded); break;
        // stb is tried first; the run-length BMP decoder runs only when stb fails.
        case FileKind::Bmp: ok = decodeWithStb(path, loaded) || decodeRunLengthBmpFile(path, loaded); break;
        case FileKind::Png:
        case FileKind::Jpeg:
        case FileKind::Gif: ok = decodeWithStb(path, loaded); break;
        case FileKind::Unknown: break;
    }
    // Decoding goes into a local first, so image is left untouched on failure.
    if (ok) image = std::move(loaded);
    return ok;
}

DecodeOutcome decodeImageFile(const std::string& path, Image& image, std::string* reason) {
    if (hasTiffSignature(path)) {
        if (decodeTiff(path, image)) return DecodeOutcome::Decoded;
        if (reason) *reason = "it cannot be read as a TIFF image";
        return DecodeOutcome::Damaged;
    }
    bool read = false;
    // readWholeFile refuses a file that is not regular, of no known format or too large, so all of
    // these get the same reason.
    const std::vector<std::uint8_t> bytes = readWholeFile(path.c_str(), read);
    if (!read) {
        if (reason) *reason = "its content is no image format that is decoded here";
        return DecodeOutcome::Damaged;
    }
    return decodeImageBytes(bytes, image, reason);
}

std::string completeImageTypeOf(const std::string& path) {
    bool read = false;
    const std::vector<std::uint8_t> bytes = readWholeFile(path.c_str(), read);
    if (!read) return std::string();
    const ImageFormat format = imageFormatOf(bytes.data(), bytes.size());
    // A TIFF is taken as whole only when it decodes.
    if (format == ImageFormat::Tiff) return tiffDecodes(path) ? mimeTypeOf(format) : std::string();
    int width = 0, height = 0;
    // The size comes from the header alone, as nothing is decoded here; both checks must pass for
    // a type to be given.
    if (!imageHeaderSize(format, bytes.data(), bytes.size(), width, height) ||
        !imageDataComplete(format, bytes.data(), bytes.size(), width, height)) {
        return std::string();
    }
    return mimeTypeOf(format);
}

bool fileHoldsImageOfType(const std::string& path, const std::string& mimeType) {
    const std::string type = completeImageTypeOf(path);
    // The empty check keeps an empty mimeType from matching an unrecognised file.
    return !type.empty() && type == mimeType;
}

std::string imageTypeAnnouncedBy(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::string();
    std::ifstream file(path, std::ios::binary);
    std::uint8_t head[64] = {};
    file.read(reinterpret_cast<char*>(head), sizeof head);
    // gcount gives how many of the 64 bytes were read, so a short file is classified on the bytes
    // it has.
    return mimeTypeOf(imageFormatOf(head, static_cast<std::size_t>(file.gcount())));
}

bool saveImageFile(const Image& image, const std::string& path, const EncoderClsid& encoder) {
    std::vector<std::uint8_t> bytes;
    bool encoded = false;
    switch (encoder.value) {
        case kPngCodec: encoded = encodePng(image, bytes); break;
        case kJpegCodec: encoded = encodeJpeg(image, kDefaultJpegQuality, bytes); break;
        case kBmpCodec: encoded = encodeBmp(image, bytes); break;
        case kTiffCodec: {
            StagedFile staged(path);
            // TIFF is written through a descriptor rather than a buffer; && runs commit only when
            // staging opened and encoding succeeded.
            return staged.ok() && encodeTiff(image, staged.descriptor()) && staged.commit(true);
        }
        default: return false;
    }
    // Nothing is written when encoding failed.
    return encoded && writeFileReplacing(path, bytes.data(), bytes.size());
}

}  // namespace ovo::platform
