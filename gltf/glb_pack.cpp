#include <algorithm>
#include <vector>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <utility>

#include "gltf/file_directory.h"
#include "gltf/glb.h"
#include "gltf/json_text.h"
#include "gltf/uri_text.h"
#include "platform/imaging.h"

namespace ovo::gltf {
namespace {

constexpr std::uint32_t kMagic = 0x46546C67;      // "glTF"
constexpr std::uint32_t kVersion = 2;
constexpr std::uint32_t kJsonChunkType = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t kBinChunkType = 0x004E4942;   // "BIN\0"
constexpr std::uint64_t kHeaderAndChunkHeaders = 12 + 8 + 8;
// Large blocks let the streams pass the bytes straight between the files and their own buffers
// out of the way, with few system calls.
constexpr std::size_t kCopyBlockSize = std::size_t{1} << 20;

std::uint64_t roundUpTo4(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

void writeUint32(std::ostream& out, std::uint32_t value) {
    const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                           static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
    out.write(bytes, 4);
}

void writeFill(std::ostream& out, char fill, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) out.put(fill);
}

// Copies exactly `size` bytes, so a file that shrank since it was measured cannot shift every
// byte after it.
bool copyFileBytes(std::ostream& out, const ChunkFile& file) {
    std::ifstream in(file.path, std::ios::binary);
    if (!in) return false;
    std::vector<char> block(static_cast<std::size_t>(std::min<std::uint64_t>(file.size, kCopyBlockSize)));
    std::uint64_t remaining = file.size;
    while (remaining > 0) {
        const auto want = static_cast<std::streamsize>(std::min<std::uint64_t>(remaining, block.size()));
        in.read(block.data(), want);
        if (in.gcount() != want) return false;
        out.write(block.data(), want);
        remaining -= static_cast<std::uint64_t>(want);
    }
    return static_cast<bool>(out);
}

picojson::value makeCount(std::uint64_t n) { return picojson::value(static_cast<std::int64_t>(n)); }

// The JSON parser recurses once per nesting level and limits only arrays, so a deeply nested
// object would exhaust the stack. A document the writer makes is a few levels deep.
constexpr int kMaxJsonNesting = 100;

bool nestsTooDeep(const std::string& text) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonNesting) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

// The packer is given documents that the export wrote into its working folder, whose uris name
// files beside the document. A uri that is absolute, has a scheme or names a drive, or climbs out
// with ".." would embed a file from elsewhere, so it is refused. Whether it is absolute or has a
// scheme or drive is read from the uri as written: an encoded "%3A" is part of a file name
// ("12:30.png" is written "12%3A30.png"), while a ":" in the first segment ("c:", "file:") is a
// delimiter. ".." is looked for after decoding, so "%2E%2E" climbs out too, and so is a leading
// separator, which would make the path absolute when the document's folder is given as empty.
bool staysInDocumentFolder(const std::string& uri) {
    if (uri.empty() || uri[0] == '/' || uri[0] == '\\') return false;
    const size_t firstSegmentEnd = uri.find_first_of("/\\");
    if (uri.substr(0, firstSegmentEnd).find(':') != std::string::npos) return false;
    const std::string path = decodeUriPath(uri);
    if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find_first_of("/\\", start);
        const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

bool isImageListWellFormed(const picojson::value& images) {
    if (!images.is<picojson::array>()) return false;
    for (const auto& image : images.get<picojson::array>()) {
        if (!image.is<picojson::object>()) return false;
        const auto& fields = image.get<picojson::object>();
        const auto uri = fields.find("uri");
        if (uri == fields.end() || !uri->second.is<std::string>()) return false;
        if (!staysInDocumentFolder(uri->second.get<std::string>())) return false;
    }
    return true;
}

}  // namespace

bool writeGlb(picojson::object& root, std::ostream& out, const std::string& directory) {
    // Every refusal comes before the document is touched, so a refused document stays as it was.
    const auto buffers = root.find("buffers");
    if (buffers == root.end() || !buffers->second.is<picojson::array>()) return false;
    auto& bufferList = buffers->second.get<picojson::array>();
    if (bufferList.empty() || !bufferList.front().is<picojson::object>()) return false;
    auto& buffer = bufferList.front().get<picojson::object>();
    const auto bufferUri = buffer.find("uri");
    if (bufferUri == buffer.end() || !bufferUri->second.is<std::string>()) return false;
    if (!staysInDocumentFolder(bufferUri->second.get<std::string>())) return false;
    const auto views = root.find("bufferViews");
    if (views == root.end() || !views->second.is<picojson::array>()) return false;
    const auto images = root.find("images");
    if (images != root.end() && !isImageListWellFormed(images->second)) return false;

    // The existing buffer views point into the buffer file, so it must lead the BIN chunk; without
    // it they would point into image bytes.
    ChunkFileList files;
    std::uint64_t offset = addChunkFile(files, directory + decodeUriPath(bufferUri->second.get<std::string>()));
    if (files.empty()) return false;
    buffer.erase("uri");

    auto& viewList = views->second.get<picojson::array>();
    if (images != root.end()) {
        for (auto& imageValue : images->second.get<picojson::array>()) {
            auto& image = imageValue.get<picojson::object>();
            const std::string path = directory + decodeUriPath(image["uri"].get<std::string>());
            const std::uint64_t size = addChunkFile(files, path);
            if (size == 0) continue;  // unreadable or empty: stays an outside reference
            image["bufferView"] = makeCount(viewList.size());
            // Labelled by what the file holds, as readers check it: a copy keeps any image whatever
            // its name (an extensionless PNG, a GIF); the name decides only for content of no known type.
            const std::string announced = ovo::platform::imageTypeAnnouncedBy(path);
            image["mimeType"] = picojson::value(announced.empty() ? getImageMimeType(path) : announced);
            image.erase("uri");
            picojson::object view;
            view["buffer"] = makeCount(0);
            view["byteLength"] = makeCount(size);
            view["byteOffset"] = makeCount(offset);
            viewList.emplace_back(std::move(view));
            offset += size;
        }
    }
    buffer["byteLength"] = makeCount(offset);

    const std::uint64_t binTotal = getTotalChunkSize(files);
    const std::uint64_t binLength = roundUpTo4(binTotal);
    // Every length and offset of the container is a 32-bit field; a larger file would be corrupt.
    // What the files alone exceed is refused before anything is written.
    constexpr std::uint64_t kMaxLength = std::numeric_limits<std::uint32_t>::max();
    if (kHeaderAndChunkHeaders + binLength > kMaxLength) return false;

    // The JSON text (tens of MB for a scene of thousands of meshes) goes out piece by piece as it
    // is made; the header's lengths are filled in once it is known how long it was.
    const std::ostream::pos_type start = out.tellp();
    if (start == std::ostream::pos_type(-1)) return false;
    for (int field = 0; field < 5; ++field) writeUint32(out, 0);
    std::uint64_t jsonSize = 0;
    picojson::value document(std::move(root));
    const bool textWritten = writeJsonText(document, JsonLayout::compact, [&](const char* text, std::size_t size) {
        out.write(text, static_cast<std::streamsize>(size));
        jsonSize += size;
        return static_cast<bool>(out);
    });
    root = std::move(document.get<picojson::object>());
    if (!textWritten) return false;
    const std::uint64_t jsonLength = roundUpTo4(jsonSize);
    const std::uint64_t totalLength = kHeaderAndChunkHeaders + jsonLength + binLength;
    if (totalLength > kMaxLength) return false;
    writeFill(out, ' ', jsonLength - jsonSize);

    writeUint32(out, static_cast<std::uint32_t>(binLength));
    writeUint32(out, kBinChunkType);
    for (const auto& file : files) {
        if (!copyFileBytes(out, file)) return false;
    }
    writeFill(out, '\0', binLength - binTotal);

    out.seekp(start);
    writeUint32(out, kMagic);
    writeUint32(out, kVersion);
    writeUint32(out, static_cast<std::uint32_t>(totalLength));
    writeUint32(out, static_cast<std::uint32_t>(jsonLength));
    writeUint32(out, kJsonChunkType);
    out.seekp(0, std::ios::end);
    out.flush();
    return static_cast<bool>(out);
}

namespace {

// The whole file, read in large blocks (the document of a scene of many meshes is tens of MB).
bool readText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) text.reserve(static_cast<size_t>(size));
    std::vector<char> block(1 << 20);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        text.append(block.data(), static_cast<size_t>(in.gcount()));
    return !in.bad();
}

}  // namespace

bool convertGltfToGlb(const std::string& gltfPath, const std::string& glbPath) {
    std::string text;
    if (!readText(gltfPath, text) || nestsTooDeep(text)) return false;
    picojson::value document;
    try {
        // The parser throws on a number too large for a double (1e999) instead of reporting it.
        if (!picojson::parse(document, text).empty()) return false;
    } catch (const std::exception&) {
        return false;
    }
    return convertGltfDocumentToGlb(document, gltfPath, glbPath);
}

bool convertGltfDocumentToGlb(picojson::value& document, const std::string& gltfPath, const std::string& glbPath) {
    if (!document.is<picojson::object>()) return false;
    std::ofstream out(glbPath, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    const bool written = writeGlb(document.get<picojson::object>(), out, getFileDirectory(gltfPath));
    out.close();
    return written && !out.fail();
}

}  // namespace ovo::gltf
