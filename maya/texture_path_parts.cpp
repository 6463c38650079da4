/*
 * Splits a path into drive, folder, name and extension. It uses the platform splitter's result
 * when its four parts add up to the whole text, and otherwise divides the full text itself so that
 * no part comes back shortened.
 */
#include "maya/texture_path_parts.h"

#include "platform/path_split.h"

TexturePathParts splitTexturePath(const std::string& path) {
    const auto limited = ovo::platform::splitPath(path);
    // The sizes add up to the input length only when nothing was cut. For example, "C:/a/b.png"
    // gives 2+3+1+4=10.
    if (limited.drive.size() + limited.directory.size() + limited.fileName.size() + limited.extension.size() ==
        path.size()) {
        return {limited.drive, limited.directory, limited.fileName, limited.extension};
    }
    // Some part was longer than the splitter keeps: divide the whole text the same way.
    TexturePathParts parts;
    size_t start = 0;
    if (path.size() >= 2 && path[1] == ':') {
        parts.drive = path.substr(0, 2);
        start = 2;
    }
    size_t nameStart = start;
    for (size_t i = start; i < path.size(); ++i) {
        if (ovo::platform::isPathSeparator(path[i])) nameStart = i + 1;
    }
    parts.directory = path.substr(start, nameStart - start);
    const std::string name = path.substr(nameStart);
    // Without a dot, rfind gives npos, so substr takes the whole name and the extension stays
    // empty.
    const size_t dot = name.rfind('.');
    parts.fileName = name.substr(0, dot);
    if (dot != std::string::npos) parts.extension = name.substr(dot);
    return parts;
}
