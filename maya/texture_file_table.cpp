#include "maya/texture_file_table.h"

#include "maya/texture_path_parts.h"

std::string TextureFileTable::makeUniqueName(const std::string& source) {
    const auto registered = outputPaths.find(source);
    if (registered != outputPaths.end()) return registered->second;

    const std::string stem = getFileNameWithoutExtension(source);
    if (usedStems.count(stem) == 0) return source;

    const auto counter = stemCounters.find(stem);
    const int number = counter == stemCounters.end() ? 2 : counter->second + 1;
    stemCounters[stem] = number;
    const auto parts = splitTexturePath(source);
    return parts.drive + parts.directory + stem + "_" + std::to_string(number) + parts.extension;
}
