// Reads a written .gltf or binary container back the way a glTF reader lays it out, and names the
// first thing a reader would trip over: a container whose header or chunks do not add up, a
// document that does not parse, a buffer shorter than it claims, a buffer view outside its buffer,
// an accessor outside its view, an index naming nothing. An empty text means the file holds up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <picojson.h>

#include "gltf/glb.h"
#include "gltf/uri_text.h"

namespace fuzz {

namespace readback {

// Gives false when the file cannot be opened or a read error sets the bad bit. Reaching the end of
// the file is not an error.
inline bool readWholeFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The caller must make sure bytes at to at+3 exist. The loop starts at the most significant byte;
// for example, bytes 0x14 0x00 0x00 0x00 give 20.
inline std::uint32_t littleEndianWord(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// A JSON number that is a whole count (the writer's numbers may come back as integers or doubles).
inline bool getCount(const picojson::value& value, std::uint64_t& count)
{
    // Only reachable when picojson keeps integers apart. Negatives are refused.
    if (value.is<std::int64_t>()) {
        const std::int64_t v = value.get<std::int64_t>();
        if (v < 0) return false;
        count = static_cast<std::uint64_t>(v);
        return true;
    }
    if (value.is<double>()) {
        const double v = value.get<double>();
        // The bound is 2^53, so the cast to an unsigned 64-bit value is defined. The negated test
        // also refuses NaN. The round-trip comparison refuses fractions: 3.0 passes and 3.5 fails.
        if (!(v >= 0 && v <= 9007199254740992.0) || v != static_cast<double>(static_cast<std::uint64_t>(v))) return false;
        count = static_cast<std::uint64_t>(v);
        return true;
    }
    return false;
}

// The count under `key`, or `fallback` when the key is absent; false when present but no count.
inline bool getCountField(const picojson::object& object, const char* key, std::uint64_t fallback, std::uint64_t& count)
{
    const auto found = object.find(key);
    if (found == object.end()) {
        // Callers pass ~0ull as the fallback for required fields and then refuse that value, so a
        // missing required key and an absurd count fail alike.
        count = fallback;
        return true;
    }
    return getCount(found->second, count);
}

inline const picojson::array* getArray(const picojson::object& root, const char* key)
{
    // Gives null both when the key is absent and when it holds something other than an array. Each
    // caller decides whether null is an error.
    const auto found = root.find(key);
    if (found == root.end() || !found->second.is<picojson::array>()) return nullptr;
    return &found->second.get<picojson::array>();
}

inline std::uint64_t componentSize(std::uint64_t componentType)
{
    // Maps the six glTF component type codes to their byte widths. Zero marks an unknown code, and
    // callers refuse it.
    switch (componentType) {
        case 5120: case 5121: return 1;
        case 5122: case 5123: return 2;
        case 5125: case 5126: return 4;
        default: return 0;
    }
}

inline std::uint64_t componentsPerElement(const std::string& type)
{
    if (type == "SCALAR") return 1;
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    // MAT2 has four components, the same as VEC4.
    if (type == "VEC4" || type == "MAT2") return 4;
    if (type == "MAT3") return 9;
    if (type == "MAT4") return 16;
    return 0;
}

inline std::string checkIndex(const picojson::object& object, const char* key, std::size_t listSize, const std::string& what)
{
    const auto found = object.find(key);
    // An absent key is allowed. A present one must be a count below listSize, giving messages such
    // as "image 0 names bufferView 7 of 3".
    if (found == object.end()) return {};
    std::uint64_t index = 0;
    if (!getCount(found->second, index) || index >= listSize) return what + " names " + key + " " + found->second.serialize() + " of " + std::to_string(listSize);
    return {};
}

// The document's buffers, views and accessors, given how many bytes each buffer really has.
inline std::string checkLayout(const picojson::object& root, const std::vector<std::uint64_t>& bufferBytes)
{
    // Missing arrays count as empty. The static empty array gives the pointers something to refer
    // to.
    static const picojson::array none;
    const picojson::array* buffers = getArray(root, "buffers");
    const picojson::array* views = getArray(root, "bufferViews");
    const picojson::array* accessors = getArray(root, "accessors");
    if (!buffers) buffers = &none;
    if (!views) views = &none;
    if (!accessors) accessors = &none;

    std::vector<std::uint64_t> bufferLengths;
    for (std::size_t i = 0; i < buffers->size(); ++i) {
        const std::string what = "buffer " + std::to_string(i);
        if (!(*buffers)[i].is<picojson::object>()) return what + " is no object";
        std::uint64_t length = 0;
        if (!getCountField((*buffers)[i].get<picojson::object>(), "byteLength", ~0ull, length) || length == ~0ull)
            return what + " has no byteLength";
        // A buffer must not claim more bytes than really exist behind it. A buffer with no backing
        // bytes at all reports "none".
        if (i >= bufferBytes.size() || length > bufferBytes[i])
            return what + " claims " + std::to_string(length) + " bytes and has " + (i < bufferBytes.size() ? std::to_string(bufferBytes[i]) : std::string("none"));
        bufferLengths.push_back(length);
    }

    std::vector<std::uint64_t> viewLengths, viewStrides;
    for (std::size_t i = 0; i < views->size(); ++i) {
        const std::string what = "bufferView " + std::to_string(i);
        if (!(*views)[i].is<picojson::object>()) return what + " is no object";
        const auto& view = (*views)[i].get<picojson::object>();
        std::uint64_t buffer = 0, offset = 0, length = 0, stride = 0;
        // A missing buffer index takes the ~0ull fallback, which the bound check then refuses.
        if (!getCountField(view, "buffer", ~0ull, buffer) || buffer >= bufferLengths.size()) return what + " names no buffer";
        if (!getCountField(view, "byteOffset", 0, offset) || !getCountField(view, "byteLength", ~0ull, length) ||
            length == ~0ull || !getCountField(view, "byteStride", 0, stride))
            return what + " has no byteLength, or a byteOffset or byteStride that is no count";
        // Checks the offset first, so that the subtraction cannot wrap. For example, a 100-byte
        // buffer with offset 60 and length 50 fails because 50 > 40.
        if (offset > bufferLengths[buffer] || length > bufferLengths[buffer] - offset)
            return what + " (" + std::to_string(offset) + " + " + std::to_string(length) + ") runs past the end of buffer " +
                   std::to_string(buffer) + " (" + std::to_string(bufferLengths[buffer]) + ")";
        viewLengths.push_back(length);
        viewStrides.push_back(stride);
    }

    for (std::size_t i = 0; i < accessors->size(); ++i) {
        const std::string what = "accessor " + std::to_string(i);
        if (!(*accessors)[i].is<picojson::object>()) return what + " is no object";
        const auto& accessor = (*accessors)[i].get<picojson::object>();
        std::uint64_t count = 0, componentType = 0, offset = 0;
        const auto type = accessor.find("type");
        // A count of 0, whether written or defaulted, is refused.
        if (!getCountField(accessor, "count", 0, count) || count == 0) return what + " has no count of at least 1";
        if (!getCountField(accessor, "componentType", 0, componentType) || componentSize(componentType) == 0)
            return what + " has no known componentType";
        if (type == accessor.end() || !type->second.is<std::string>() || componentsPerElement(type->second.get<std::string>()) == 0)
            return what + " has no known type";
        if (accessor.find("bufferView") == accessor.end()) continue;  // all zeros, or decoded from a Draco stream
        std::uint64_t view = 0;
        if (!getCountField(accessor, "bufferView", 0, view) || view >= viewLengths.size()) return what + " names no bufferView";
        if (!getCountField(accessor, "byteOffset", 0, offset)) return what + " has a byteOffset that is no count";
        const std::uint64_t element = componentSize(componentType) * componentsPerElement(type->second.get<std::string>());
        // A stride of 0 means tightly packed elements, so one element's size is used. For example,
        // VEC3 with a 4-byte component gives 12. Both factors were checked to be nonzero above, so
        // the division below never divides by zero.
        const std::uint64_t stride = viewStrides[view] != 0 ? viewStrides[view] : element;
        const std::uint64_t length = viewLengths[view];
        // offset + stride * (count - 1) + element <= length, without overflow.
        const bool firstFits = offset <= length && element <= length - offset;
        // Example: a view of length 100, offset 4, element 12, stride 16. Then (100 - 4 - 12) / 16
        // = 5, so up to 6 elements fit, the last ending at 96. With 7 elements the last would end
        // at 112.
        if (!firstFits || (count - 1) > (length - offset - element) / stride)
            return what + " (" + std::to_string(count) + " elements of " + std::to_string(element) + " bytes, stride " +
                   std::to_string(stride) + ", at " + std::to_string(offset) + ") runs past the end of bufferView " +
                   std::to_string(view) + " (" + std::to_string(length) + ")";
    }

    // Images are optional. Only an embedded image's bufferView index is checked; a uri is not
    // followed.
    if (const picojson::array* images = getArray(root, "images")) {
        for (std::size_t i = 0; i < images->size(); ++i) {
            if (!(*images)[i].is<picojson::object>()) return "image " + std::to_string(i) + " is no object";
            const std::string problem = checkIndex((*images)[i].get<picojson::object>(), "bufferView", viewLengths.size(), "image " + std::to_string(i));
            if (!problem.empty()) return problem;
        }
    }
    if (const picojson::array* meshes = getArray(root, "meshes")) {
        for (std::size_t m = 0; m < meshes->size(); ++m) {
            if (!(*meshes)[m].is<picojson::object>()) return "mesh " + std::to_string(m) + " is no object";
            const picojson::array* primitives = getArray((*meshes)[m].get<picojson::object>(), "primitives");
            // A mesh without a primitives array is refused. An empty array passes.
            if (!primitives) return "mesh " + std::to_string(m) + " has no primitives";
            for (std::size_t p = 0; p < primitives->size(); ++p) {
                const std::string what = "mesh " + std::to_string(m) + " primitive " + std::to_string(p);
                if (!(*primitives)[p].is<picojson::object>()) return what + " is no object";
                const auto& primitive = (*primitives)[p].get<picojson::object>();
                std::string problem = checkIndex(primitive, "indices", accessors->size(), what);
                if (!problem.empty()) return problem;
                const auto attributes = primitive.find("attributes");
                if (attributes == primitive.end() || !attributes->second.is<picojson::object>()) return what + " has no attributes";
                for (const auto& attribute : attributes->second.get<picojson::object>()) {
                    std::uint64_t index = 0;
                    // Every attribute value must be an accessor index; the attribute names
                    // themselves are not checked.
                    if (!getCount(attribute.second, index) || index >= accessors->size()) return what + " attribute " + attribute.first + " names no accessor";
                }
                const auto extensions = primitive.find("extensions");
                if (extensions == primitive.end() || !extensions->second.is<picojson::object>()) continue;
                const auto& extensionList = extensions->second.get<picojson::object>();
                const auto draco = extensionList.find("KHR_draco_mesh_compression");
                if (draco == extensionList.end()) continue;
                if (!draco->second.is<picojson::object>()) return what + " has a Draco extension that is no object";
                const auto& dracoFields = draco->second.get<picojson::object>();
                // checkIndex lets an absent key pass, so this test is needed to make the
                // bufferView required for a Draco stream.
                if (dracoFields.find("bufferView") == dracoFields.end()) return what + " has a Draco stream without a bufferView";
                problem = checkIndex(dracoFields, "bufferView", viewLengths.size(), what + "'s Draco stream");
                if (!problem.empty()) return problem;
            }
        }
    }
    return {};
}

inline std::string parseDocument(const std::string& text, picojson::value& document)
{
    // Any standard exception thrown while parsing is reported like an ordinary parse error.
    try {
        const std::string error = picojson::parse(document, text);
        if (!error.empty()) return "the JSON does not parse: " + error;
    } catch (const std::exception& e) {
        return std::string("the JSON does not parse: ") + e.what();
    }
    // Callers take the root as an object, so any other top-level value is refused here.
    if (!document.is<picojson::object>()) return "the JSON is no object";
    return {};
}

}  // namespace readback

// A binary container (.glb, .vrm): the header's magic, version and length, the JSON chunk and the
// optional BIN chunk (each a multiple of 4 bytes, together exactly the file), the document, and
// every buffer view and accessor within the BIN chunk. `document` receives the JSON.
inline std::string checkContainerFile(const std::string& path, picojson::value& document)
{
    using namespace readback;
    std::string bytes;
    if (!readWholeFile(path, bytes)) return "cannot be read";
    // Twenty bytes hold the 12-byte header plus the JSON chunk's length and type words.
    if (bytes.size() < 20) return "is " + std::to_string(bytes.size()) + " bytes, too short for a header and a JSON chunk";
    if (littleEndianWord(bytes, 0) != 0x46546C67u) return "does not start with the glTF magic";
    if (littleEndianWord(bytes, 4) != 2) return "has container version " + std::to_string(littleEndianWord(bytes, 4));
    // The length word must equal the real file size exactly, so a file cut short or with trailing
    // bytes fails.
    if (littleEndianWord(bytes, 8) != bytes.size())
        return "says it is " + std::to_string(littleEndianWord(bytes, 8)) + " bytes and is " + std::to_string(bytes.size());
    const std::uint64_t jsonLength = littleEndianWord(bytes, 12);
    if (littleEndianWord(bytes, 16) != 0x4E4F534Au) return "has no JSON chunk first";
    if (jsonLength % 4 != 0) return "has a JSON chunk of " + std::to_string(jsonLength) + " bytes, no multiple of 4";
    // The sum is computed in 64 bits, so a huge length cannot wrap past the check.
    if (20 + jsonLength > bytes.size()) return "has a JSON chunk running past the end of the file";
    const std::string problem = parseDocument(bytes.substr(20, jsonLength), document);
    if (!problem.empty()) return problem;

    std::vector<std::uint64_t> bufferBytes;
    const std::uint64_t binAt = 20 + jsonLength;
    // The BIN chunk is optional. Without it bufferBytes stays empty, and checkLayout then refuses
    // any declared buffer.
    if (binAt < bytes.size()) {
        if (binAt + 8 > bytes.size()) return "has a cut-off chunk header after the JSON chunk";
        const std::uint64_t binLength = littleEndianWord(bytes, binAt);
        if (littleEndianWord(bytes, binAt + 4) != 0x004E4942u) return "has a second chunk that is no BIN chunk";
        if (binLength % 4 != 0) return "has a BIN chunk of " + std::to_string(binLength) + " bytes, no multiple of 4";
        // The BIN chunk must end exactly at the end of the file. For example, a 1000-byte file
        // with binAt at 600 needs a binLength of 392.
        if (binAt + 8 + binLength != bytes.size())
            return "has a BIN chunk of " + std::to_string(binLength) + " bytes where " + std::to_string(bytes.size() - binAt - 8) + " follow";
        // The BIN chunk's length becomes buffer 0's real size for checkLayout.
        bufferBytes.push_back(binLength);
    }
    const auto& root = document.get<picojson::object>();
    if (const picojson::array* buffers = getArray(root, "buffers")) {
        for (std::size_t i = 0; i < buffers->size(); ++i) {
            if (!(*buffers)[i].is<picojson::object>()) return "buffer " + std::to_string(i) + " is no object";
            const auto& buffer = (*buffers)[i].get<picojson::object>();
            // A container may hold only the BIN chunk's buffer: it may have no uri, and any second
            // buffer is refused.
            if (buffer.find("uri") != buffer.end()) return "buffer " + std::to_string(i) + " names an outside file";
            if (i > 0) return "has more than the BIN chunk's buffer";
        }
    }
    return checkLayout(root, bufferBytes);
}

// A written .gltf: its document, every buffer against the file its uri names, then, when
// `packedPath` is given, the same document packed by the project's packer into that file
// (removed afterwards) and read back as a container, as a binary export would make it. (The
// per-mesh mode's documents name the textures in the folder above theirs, which the packer
// rightly keeps out of a container: they are read back as documents only.)
inline std::string checkGltfFile(const std::string& path, const std::string& packedPath)
{
    using namespace readback;
    std::string text;
    if (!readWholeFile(path, text)) return "cannot be read";
    picojson::value document;
    std::string problem = parseDocument(text, document);
    if (!problem.empty()) return problem;
    const auto& root = document.get<picojson::object>();
    // Buffer uris are resolved against the document's own folder, after decoding.
    const std::string folder = std::filesystem::path(path).parent_path().string() + "/";

    std::vector<std::uint64_t> bufferBytes;
    const picojson::array* buffers = getArray(root, "buffers");
    if (buffers) {
        for (std::size_t i = 0; i < buffers->size(); ++i) {
            if (!(*buffers)[i].is<picojson::object>()) return "buffer " + std::to_string(i) + " is no object";
            const auto& buffer = (*buffers)[i].get<picojson::object>();
            const auto uri = buffer.find("uri");
            if (uri == buffer.end() || !uri->second.is<std::string>()) return "buffer " + std::to_string(i) + " has no uri";
            const std::string file = folder + ovo::gltf::decodeUriPath(uri->second.get<std::string>());
            std::error_code error;
            // Any error from the size query, not only a missing file, is reported as not found.
            const std::uintmax_t size = std::filesystem::file_size(file, error);
            if (error) return "buffer " + std::to_string(i) + " names " + file + ", which cannot be found";
            bufferBytes.push_back(size);
        }
    }
    problem = checkLayout(root, bufferBytes);
    if (!problem.empty()) return problem;
    if (packedPath.empty() || !buffers || buffers->empty()) return {};  // nothing for a container to hold

    if (!ovo::gltf::convertGltfToGlb(path, packedPath)) {
        std::error_code error;
        // Removes whatever the refused packing left behind, so the next check starts without a
        // stale file.
        std::filesystem::remove(packedPath, error);
        return "the packer refuses it";
    }
    picojson::value packed;
    // The packed file is removed before returning, whatever the verdict. A problem is prefixed so
    // it reads as the container's rather than the document's.
    problem = checkContainerFile(packedPath, packed);
    std::error_code error;
    std::filesystem::remove(packedPath, error);
    if (!problem.empty()) return "packed, the container " + problem;
    return {};
}

}  // namespace fuzz
