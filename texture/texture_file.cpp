#include "texture/texture_conversion.h"

#include "platform/file_system.h"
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

}  // namespace

bool convertTextureFile(const std::string& source, const std::string& destination,
                        ExistingDestination existing, std::string* problem) {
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
        // A copy keeps the bytes and decodes nothing, so it takes any whole image of a type the
        // imaging layer recognises, whatever the name says (the container labels it by its
        // content); anything else (a text file, a link to a system file, a cut image) is left out.
        if (ovo::platform::completeImageTypeOf(source).empty()) {
            return fail("its content is not a complete image of a known type");
        }
        if (!ovo::platform::copyFile(source, destination, existing == ExistingDestination::Keep)) {
            return fail("it cannot be copied");
        }
        return true;
    }
    const bool imaging = usesImagingRoute(source, destination);
    if (imaging ? convertImageFileGdiplus(source, destination) : convertImageFileStb(source, destination)) return true;
    ovo::platform::Image image;
    return fail(ovo::platform::loadImageFile(source, image) || (!imaging && ovo::platform::decodeWithStb(source, image))
                    ? "it cannot be converted to " + destinationExtension
                    : "it is not a complete image of a kind that can be read");
}

bool loadConversionSource(const std::string& source, const std::string& destination, ovo::platform::Image& image) {
    return usesImagingRoute(source, destination) ? ovo::platform::loadImageFile(source, image)
                                                 : ovo::platform::decodeWithStb(source, image);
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
