#include "texture/texture_conversion.h"

#include "platform/file_system.h"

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
bool isTiffSource(const std::string& extension) {
    const std::string lower = lowerCase(extension);
    return lower == ".tiff" || lower == ".tif";
}

}  // namespace

bool convertTextureFile(const std::string& source, const std::string& destination,
                        ExistingDestination existing) {
    const std::string sourceExtension = getFileExtension(source);
    const std::string destinationExtension = getFileExtension(destination);
    if (sourceExtension == destinationExtension) {
        return ovo::platform::copyFile(source, destination, existing == ExistingDestination::Keep);
    }
    if (isImagingExtension(lowerCase(sourceExtension)) || isImagingExtension(destinationExtension)) {
        return convertImageFileGdiplus(source, destination);
    }
    return convertImageFileStb(source, destination);
}

bool makePreloadTexture(const std::string& source, const std::string& destination, int limit, int target) {
    if (!isTiffSource(getFileExtension(source))) {
        return shrinkImageFile(source, destination, limit, target);
    }
    // A fresh, exclusively created name: a fixed name in a shared folder could be taken by
    // another program's file, which the conversion would then overwrite and delete.
    const std::string temporary = ovo::platform::createTempFile(ovo::platform::getTempPath(), "tmp", ".png");
    if (temporary.empty()) return false;
    bool result = false;
    if (convertTextureFile(source, temporary, ExistingDestination::Replace)) {
        result = shrinkImageFile(temporary, destination, limit, target);
    }
    ovo::platform::deleteFile(temporary);
    return result;
}

}  // namespace ovo::gltf
