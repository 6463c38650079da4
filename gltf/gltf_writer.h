// The entry of the glTF output: builds the writer records of a prepared scene, turns them into one
// glTF 2.0 document and writes it as a .gltf text file with its .bin buffer beside it.
#pragma once

#include <memory>
#include <string>

#include <picojson.h>

namespace ovo {
class Node;
class Options;
}  // namespace ovo

namespace ovo::gltf {

class ObjectRegister;

// What becomes of the scene's mesh lists (points, corners, normals, weights, targets) while the
// writer runs: kept as they are, or let go mesh by mesh as soon as the writer has taken their
// data, for a caller that drops the scene after the write; then the meshes' lists and the buffer
// made from them are never both whole in memory. The document and files are the same either way.
enum class SceneMeshLists { Kept, LetGo };

// writeGltfFiles with pretty-printing.
bool writeGltf(const std::string& path, const std::shared_ptr<ovo::Node>& root,
               const std::shared_ptr<ovo::Options>& options, SceneMeshLists meshLists = SceneMeshLists::Kept);

// True only when both the document and its .bin file were written. Scene data that cannot be
// written (a number that is not finite, a joint or animation target outside the tree, ...) gives
// one line on the standard error stream, false, and no file. Never throws.
bool writeGltfFiles(const std::string& path, const std::shared_ptr<ovo::Node>& root,
                    const std::shared_ptr<ovo::Options>& options, bool prettify,
                    SceneMeshLists meshLists = SceneMeshLists::Kept);

// writeGltf for a container packed from the document in memory: the .bin is written, and the
// document the .gltf at `path` would hold is moved into `document` instead of being written out
// (a container's working folder is removed once it is packed, so the text would only be read
// back). The same failures, each with its line.
bool writeGltfForContainer(const std::string& path, const std::shared_ptr<ovo::Node>& root,
                           const std::shared_ptr<ovo::Options>& options, picojson::value& document,
                           SceneMeshLists meshLists = SceneMeshLists::Kept);

// Builds the writer records into reg and fills the document's sections (all but "asset" and the
// extension lists). On scene data that cannot be written it prints one line and returns false.
bool buildGltfJson(picojson::value& document, ObjectRegister& reg, const std::shared_ptr<ovo::Node>& root,
                   bool writePlain, bool dracoDeclared);

// True when no value's magnitude exceeds epsilon; a value that is not a number counts as nearly zero.
bool isNearlyZero(const float* values, int count, float epsilon);

// A JSON array of count numbers, each float widened to double.
picojson::value makeNumberArray(const float* values, int count);

// The drive and directory of a Windows-style path ("\" and "/" both separate), ending with its
// separator; empty when the path has neither. Parts are kept whole, whatever their length.
std::string getDirectoryPart(const std::string& path);

// The file name without directory and extension.
std::string getFileStem(const std::string& path);

}  // namespace ovo::gltf
