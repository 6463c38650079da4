/*
 * Derives texture file names by splitting a path into drive, directory, name and extension and
 * joining the parts again, swapping the extension for output and preview copies.
 */
#include "maya/texture_file_table.h"

#include "model/options.h"
#include "maya/texture_path_parts.h"

std::string getFileName(const std::string& path) {
    const auto parts = splitTexturePath(path);
    return parts.fileName + parts.extension;
}

std::string getFileNameWithoutExtension(const std::string& path) {
    return splitTexturePath(path).fileName;
}

std::string getPathWithoutExtension(const std::string& path) {
    const auto parts = splitTexturePath(path);
    return parts.drive + parts.directory + parts.fileName;
}

// The option is read at each call; "C:/t/wood.tga" with value 1 gives "C:/t/wood.jpg".
std::string getOutputTextureName(const std::string& path) {
    switch (ovo::Options::getGlobalOptions()->getInt("convert_texture_format", 0)) {
        case 1: return getPathWithoutExtension(path) + ".jpg";
        case 2: return getPathWithoutExtension(path) + ".png";
        default: return path;
    }
}

std::string getPreloadTextureFileName(const std::string& path) {
    const auto parts = splitTexturePath(path);
    // Only an exact lowercase ".png" keeps PNG, so "wood.PNG" gives "wood_s0.jpg".
    return parts.drive + parts.directory + parts.fileName + "_s0" + (parts.extension == ".png" ? ".png" : ".jpg");
}
