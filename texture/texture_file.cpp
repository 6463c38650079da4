#include "texture/texture_conversion.h"

#include "platform/file_system.h"

namespace ovo::gltf {

namespace {

bool goesThroughImaging(const std::string& extension) {
    return extension == ".tiff" || extension == ".tif" || extension == ".bmp";
}

}  // namespace

bool convertTextureFile(const std::string& source, const std::string& destination,
                        ExistingDestination existing) {
    const std::string sourceExtension = getFileExtension(source);
    const std::string destinationExtension = getFileExtension(destination);
    if (sourceExtension == destinationExtension) {
        return ovo::platform::copyFile(source, destination, existing == ExistingDestination::Keep);
    }
    if (goesThroughImaging(sourceExtension) || goesThroughImaging(destinationExtension)) {
        return convertImageFileGdiplus(source, destination);
    }
    return convertImageFileStb(source, destination);
}

bool makePreloadTexture(const std::string& source, const std::string& destination, int limit, int target) {
    const std::string extension = getFileExtension(source);
    if (extension != ".tiff" && extension != ".tif") {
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
