// How a glTF reader turns a relative uri of a written file into a file name.
#pragma once

#include <cctype>
#include <string>

namespace tarnwick_test {

// What a reader makes of a relative uri: "%XX" decoded, the rest as it stands.
inline std::string readerPath(const std::string& uri)
{
    std::string path;
    for (size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
            path += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return path;
}

}  // namespace tarnwick_test
