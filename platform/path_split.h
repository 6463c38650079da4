// Splits a path into drive, directory, file name and extension the way the Windows
// run-time library's _splitpath does, on every platform: "/" and "\" both separate,
// a drive is a letter and a colon at the start, the directory keeps its trailing
// separator, and the extension is the file name's text from its last ".".
#pragma once

#include <string>

namespace ovo::platform {

struct PathParts {
    std::string drive;      // "C:" or empty; at most 2 characters
    std::string directory;  // up to and including the last separator; at most 255 characters
    std::string fileName;   // file name without its extension; at most 255 characters
    std::string extension;  // from the file name's last "." (dot included); at most 255 characters
};

// Component limits of the run-time library's splitter (its buffers hold one byte more, for the terminator).
constexpr size_t kMaxDrive = 2;
constexpr size_t kMaxDirectory = 255;
constexpr size_t kMaxFileName = 255;
constexpr size_t kMaxExtension = 255;

PathParts splitPath(const std::string& path);

// The same division without the splitter's limits: every part is kept whole, so that a path
// with a longer directory or name is still taken apart where it really divides.
PathParts splitWholePath(const std::string& path);

bool isPathSeparator(char c);

}  // namespace ovo::platform
