/*
 * Splits a path by finding a leading drive, the last separator and the last dot in the name that
 * follows; splitPath then cuts each part to the run-time library's buffer limits.
 */
#include "platform/path_split.h"

namespace ovo::platform {

bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

namespace {

// The splitter's fixed-size buffers: a longer component is cut to the limit.
std::string limited(const std::string& text, size_t limit) {
    return text.size() > limit ? text.substr(0, limit) : text;
}

}  // namespace

PathParts splitWholePath(const std::string& path) {
    PathParts parts;
    size_t start = 0;
    // Any character followed by a colon counts as a drive, not only a letter.
    if (path.size() >= 2 && path[1] == ':') {
        parts.drive = path.substr(0, 2);
        start = 2;
    }

    size_t lastSeparator = std::string::npos;
    for (size_t i = start; i < path.size(); ++i) {
        if (isPathSeparator(path[i])) lastSeparator = i;
    }
    size_t nameStart = start;
    if (lastSeparator != std::string::npos) {
        parts.directory = path.substr(start, lastSeparator + 1 - start);
        nameStart = lastSeparator + 1;
    }

    const std::string name = path.substr(nameStart);
    // Searched in the name only, so a dot in a directory never starts an extension:
    // "C:\a.b\c.tar.gz" gives "C:", "\a.b\", "c.tar" and ".gz"; ".profile" gives an empty file
    // name.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        parts.fileName = name;
    } else {
        parts.fileName = name.substr(0, dot);
        parts.extension = name.substr(dot);
    }
    return parts;
}

PathParts splitPath(const std::string& path) {
    PathParts parts = splitWholePath(path);
    // Cutting after the split keeps each part where the whole path divides; only its length is
    // limited.
    parts.drive = limited(parts.drive, kMaxDrive);
    parts.directory = limited(parts.directory, kMaxDirectory);
    parts.fileName = limited(parts.fileName, kMaxFileName);
    parts.extension = limited(parts.extension, kMaxExtension);
    return parts;
}

}  // namespace ovo::platform
