#include "texture/texture_conversion.h"

#include "platform/file_system.h"
#include "platform/image_checks.h"
#include "platform/imaging.h"
#include "platform/path_split.h"
#include "platform/stb_image_codec.h"

#include <cctype>

namespace ovo::gltf {

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isImagingExtension(const std::string& extension) {
    return extension == ".tiff" || extension == ".tif" || extension == ".bmp";
}

// For a source the extension only picks the decoder, so its letter case does not matter: stb
// cannot read TIFF files, and a texture named wood.TIF sent down the stb route would be lost
// from the export. A destination's extension picks the encoder and stays exact.
bool usesImagingRoute(const std::string& source, const std::string& destination) {
    return isImagingExtension(lowerCase(getFileExtension(source))) || isImagingExtension(getFileExtension(destination));
}

bool isReaderExtension(const std::string& extension) {
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

// Whether the file is what its glTF image name says: a PNG named .png, a JPEG of one or three
// components (what a glTF reader decodes) named .jpg or .jpeg.
bool holdsReaderFormat(const std::string& path, const std::string& type, const std::string& extension) {
    if (extension == ".png") return type == "image/png";
    if (type != "image/jpeg") return false;
    bool read = false;
    const std::vector<std::uint8_t> bytes = ovo::platform::readWholeFile(path.c_str(), read);
    const int components = read ? ovo::platform::jpegFrameComponents(bytes.data(), bytes.size()) : 0;
    return components == 1 || components == 3;
}

}  // namespace

bool convertTextureFile(const std::string& source, const std::string& destination,
                        ExistingDestination existing, std::string* problem, CopyRule rule) {
    const std::string sourceExtension = getFileExtension(source);
    const std::string destinationExtension = getFileExtension(destination);
    const auto fail = [problem](const std::string& why) {
        if (problem) *problem = why;
        return false;
    };
    const std::optional<ovo::platform::FileStatus> status = ovo::platform::fileStatus(source);
    if (!status) return fail("it is missing or is no file");
    // A FIFO would make the export wait for ever, a device could be read without end.
    if (status->type != ovo::platform::FileType::Regular) {
        return fail(std::string("it is ") + ovo::platform::describeFileType(status->type) + ", not a regular file");
    }
    if (status->size > ovo::platform::kMaxImageFileBytes) {
        return fail("it is larger than an image file can be (" + std::to_string(status->size) + " bytes)");
    }
    if (sourceExtension == destinationExtension) {
        // A copy keeps the bytes, so it takes any whole image of a type the imaging layer
        // recognises, whatever the name says (the container labels it by its content), as long
        // as a decoder reads it; anything else (a text file, a link to a system file, a cut or
        // damaged image) is left out.
        const std::string type = ovo::platform::completeImageTypeOf(source);
        if (type.empty()) return fail("its content is not a complete image of a known type");
        const bool readersOnly = rule == CopyRule::ReaderFormatsOnly && isReaderExtension(destinationExtension);
        // TIFF files are judged by the checks completeImageTypeOf makes.
        ovo::platform::DecodeOutcome outcome = ovo::platform::DecodeOutcome::Unsupported;
        std::string why;
        if (type != "image/tiff") {
            ovo::platform::Image image;
            outcome = ovo::platform::decodeImageFile(source, image, &why);
            if (outcome == ovo::platform::DecodeOutcome::Damaged) return fail("its image data cannot be decoded: " + why);
        }
        const bool readableAsItIs = outcome != ovo::platform::DecodeOutcome::Repaired;
        if (readersOnly && (!readableAsItIs || !holdsReaderFormat(source, type, destinationExtension))) {
            // Named as a glTF image but holding another format, a JPEG of four components, or a
            // PNG readers refuse as it is: written anew in the format its name gives.
            if (convertImageFileStb(source, destination)) return true;
            ovo::platform::Image image;
            return fail(ovo::platform::hasPixels(ovo::platform::decodeImageFile(source, image))
                            ? "it cannot be converted to " + destinationExtension
                            : "it is not a complete image of a kind that can be read");
        }
        if (!readableAsItIs) return fail("its image data cannot be decoded as it is: " + why);
        if (readersOnly && outcome == ovo::platform::DecodeOutcome::Unsupported) {
            return fail("it is an image that glTF readers do not decode and that cannot be converted: " + why);
        }
        if (!ovo::platform::copyFile(source, destination, existing == ExistingDestination::Keep)) {
            return fail("it cannot be copied");
        }
        return true;
    }
    const bool imaging = usesImagingRoute(source, destination);
    if (imaging ? convertImageFileGdiplus(source, destination) : convertImageFileStb(source, destination)) return true;
    ovo::platform::Image image;
    return fail(ovo::platform::loadImageFile(source, image) ||
                        (!imaging && ovo::platform::hasPixels(ovo::platform::decodeImageFile(source, image)))
                    ? "it cannot be converted to " + destinationExtension
                    : "it is not a complete image of a kind that can be read");
}

bool loadConversionSource(const std::string& source, const std::string& destination, ovo::platform::Image& image) {
    return usesImagingRoute(source, destination)
               ? ovo::platform::loadImageFile(source, image)
               : ovo::platform::hasPixels(ovo::platform::decodeImageFile(source, image));
}

bool makePreloadTexture(const std::string& source, const std::string& destination, int limit, int target) {
    // A source that converts through the imaging interface (TIFF, which stb cannot read, and BMP,
    // whose run-length coded files stb cannot read) is read by it for its preview too, through a
    // temporary PNG.
    if (!isImagingExtension(lowerCase(getFileExtension(source)))) {
        return shrinkImageFile(source, destination, limit, target);
    }
    // A fresh, exclusively created name: a fixed name in a shared folder could be taken by
    // another program's file, which the conversion would then overwrite and delete. Without a
    // temporary folder the file goes beside the preview, into the export's own folder, never
    // into the current folder.
    std::string folder = ovo::platform::getTempPath();
    std::string prefix = "tmp";
    if (folder.empty()) {
        const ovo::platform::PathParts parts = ovo::platform::splitWholePath(destination);
        folder = parts.drive + parts.directory;
        prefix = "." + parts.fileName + parts.extension + ".source-";
    }
    if (folder.empty()) return false;
    const std::string temporary = ovo::platform::createTempFile(folder, prefix, ".png");
    if (temporary.empty()) return false;
    bool result = false;
    if (convertTextureFile(source, temporary, ExistingDestination::Replace)) {
        result = shrinkImageFile(temporary, destination, limit, target);
    }
    ovo::platform::deleteFile(temporary);
    return result;
}

}  // namespace ovo::gltf
