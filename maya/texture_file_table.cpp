#include "maya/texture_file_table.h"

#include "maya/texture_path_parts.h"

namespace {

// The stem of a texture's preview copy (see getPreloadTextureFileName).
std::string previewStemOf(const std::string& stem) { return stem + "_s0"; }

}  // namespace

bool TextureFileTable::isStemFree(const std::string& stem) const {
    if (usedStems.count(stem)) return false;
    return !previewNamesReserved || usedStems.count(previewStemOf(stem)) == 0;
}

void TextureFileTable::reserveStem(const std::string& stem) {
    usedStems.insert(stem);
    if (previewNamesReserved) usedStems.insert(previewStemOf(stem));
}

std::string TextureFileTable::makeUniqueName(const std::string& source) {
    const auto registered = outputPaths.find(source);
    if (registered != outputPaths.end()) return registered->second;

    const std::string stem = getFileNameWithoutExtension(source);
    if (isStemFree(stem)) return source;

    // A numbered stem can be taken as well (by a wood_2.png met earlier, or by a preview), and
    // two files of one name would overwrite each other in the flat folder.
    std::string numbered;
    do {
        const auto counter = stemCounters.find(stem);
        const int number = counter == stemCounters.end() ? 2 : counter->second + 1;
        stemCounters[stem] = number;
        numbered = stem + "_" + std::to_string(number);
    } while (!isStemFree(numbered));
    const auto parts = splitTexturePath(source);
    return parts.drive + parts.directory + numbered + parts.extension;
}
