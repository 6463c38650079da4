#pragma once

#include <string>

// Drive, folder, name and extension of a path, divided as the run-time library's splitter
// divides it ("/" and "\" both separate, a drive is a letter and a colon at the start, the
// folder keeps its trailing separator, the extension starts at the name's last "."), but never
// cut to the splitter's component limits: a long folder must not turn into a different,
// shorter one when a file name is made from it.
struct TexturePathParts {
    std::string drive;
    std::string directory;
    std::string fileName;
    std::string extension;
};

TexturePathParts splitTexturePath(const std::string& path);
