// Packs a written .gltf, its buffer file and its image files into one binary glTF container
// (.glb, or .vrm when the document carries the VRM extension).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <picojson.h>

namespace ovo::gltf {

// One file whose bytes go into the container's BIN chunk.
struct ChunkFile {
    std::string path;
    std::uint64_t size = 0;
};

using ChunkFileList = std::vector<ChunkFile>;

// Reads the .gltf at gltfPath and writes the container at glbPath. True when the container was
// written completely. A document that cannot be packed still leaves a (possibly empty) file at
// glbPath once it could be created; the caller decides what to do with it.
bool convertGltfToGlb(const std::string& gltfPath, const std::string& glbPath);

// convertGltfToGlb for a .gltf whose document is still in memory as it was written (`document`
// is edited in place): the same container, without reading tens of MB back and parsing them.
bool convertGltfDocumentToGlb(picojson::value& document, const std::string& gltfPath, const std::string& glbPath);

// Embeds the buffer file and the readable image files of `root` (edited in place) and writes the
// container to `out`, which must be able to go back to fill in the header once the rest is written. `directory` is the .gltf's folder, ending with its separator (or empty);
// the document's uris are appended to it as plain text. Each embedded image's "mimeType" is the
// type its content announces, or, for content of no known type, getImageMimeType of its path.
bool writeGlb(picojson::object& root, std::ostream& out, const std::string& directory);

// Appends (path, size) and returns the size; returns 0 and appends nothing when the file cannot
// be opened for reading.
std::uint64_t addChunkFile(ChunkFileList& files, const std::string& path);

// Sum of the listed sizes.
std::uint64_t getTotalChunkSize(const ChunkFileList& files);

// The image MIME type for a file path, by its extension (letter case ignored); image/jpeg for an
// unknown extension or none.
std::string getImageMimeType(const std::string& path);

}  // namespace ovo::gltf
