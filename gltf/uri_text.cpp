/*
 * Percent-encodes file paths for the document's uris and turns such uris back into paths, working
 * byte by byte in both directions.
 */
#include "gltf/uri_text.h"

#include <cstring>

namespace ovo::gltf {
namespace {

bool isKeptInUri(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // Without the null check strchr would match the string's terminator, so a zero byte would be
    // kept instead of becoming "%00".
    return c != '\0' && std::strchr("-._~!$&'()*+,;=@/", c) != nullptr;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string encodeUriPath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri;
    uri.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (isKeptInUri(byte)) {
            uri += c;
        } else {
            uri += '%';
            // Shifting the unsigned byte keeps both nibbles within 0..15 for UTF-8 bytes too: "é"
            // (C3 A9) becomes "%C3%A9".
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0x0F];
        }
    }
    return uri;
}

std::string decodeUriPath(const std::string& uri) {
    std::string path;
    path.reserve(uri.size());
    for (size_t i = 0; i < uri.size(); ++i) {
        // Needs two more characters that are hexadecimal digits of either case, so a trailing "%4"
        // or a "%zz" stays as text.
        if (uri[i] == '%' && i + 2 < uri.size() && hexValue(uri[i + 1]) >= 0 && hexValue(uri[i + 2]) >= 0) {
            path += static_cast<char>(hexValue(uri[i + 1]) * 16 + hexValue(uri[i + 2]));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return path;
}

}  // namespace ovo::gltf
