// Relative uris of the document's external files (buffer, images, preview images). File names
// stay as they are on disk; in the document they are percent-encoded, as uri references must be.
#pragma once

#include <string>

namespace ovo::gltf {

// The path as a relative uri reference: every byte other than the unreserved characters
// (letters, digits, "-", ".", "_", "~"), the sub-delimiters ("!$&'()*+,;="), "@" and "/" becomes
// "%XX" (upper-case hexadecimal), so spaces, "#", "?", "%", ":" and the bytes of non-ASCII
// letters (UTF-8) cannot be read as anything but the file name. An ordinary name comes back
// unchanged. ":" is encoded as well: in a first segment it would read as a scheme ("c:a.png").
std::string encodeUriPath(const std::string& path);

// The file path a relative uri names: every "%XX" with two hexadecimal digits becomes its byte;
// any other text, a lone "%" included, is kept as it is.
std::string decodeUriPath(const std::string& uri);

}  // namespace ovo::gltf
