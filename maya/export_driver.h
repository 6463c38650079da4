#pragma once

#include <memory>
#include <string>
#include <vector>

#include <picojson.h>

#include "maya/material_cache.h"

struct TextureFileTable;

namespace ovo {
class Node;
}

// Number the materials in the cache's key order ("_Index" 0, 1, 2, ...) and point every face of
// every mesh under the nodes at its node's first material.
void numberMaterials(MaterialCache& cache, const std::vector<std::shared_ptr<ovo::Node>>& nodes);

// JPEG keeps no alpha. The base colour texture of a material written as "BLEND" is seen through its
// alpha, so when such a texture's image has transparent pixels and was to become a .jpg, its output
// becomes a .png of the same stem instead, and every texture naming that file follows.
void keepAlphaOfBlendedTextures(MaterialCache& cache, TextureFileTable& textureFiles, const std::string& workingFolder);

// Flags each texture of the cached materials as present when the copy step of this export put its
// file into the working folder (or found it there as its own source), and drops a preview uri whose
// file it did not write: a document names only files of this export.
void markTexturePresence(const MaterialCache& cache, const TextureFileTable& textureFiles,
                         const std::string& workingFolder);

// The deepest hierarchy exported: a mesh below more levels fails the export before any work, with
// one line.
constexpr unsigned int kMaxHierarchyDepth = 20000;

// Every node of the lists' subtrees, children first, each node object once (first meeting kept).
std::vector<std::shared_ptr<ovo::Node>> flattenUniqueNodes(const std::vector<std::shared_ptr<ovo::Node>>& nodes);

// Packs the written document into its container at the output path. The container is made in the
// working folder and moved into place once complete, so a failed packing leaves the output path as
// it was. True when the container is at the output path.
// reason (when given) receives the system's error text when the container could not be put at
// the output path. document (when given and not null) is the written document as it is in memory,
// taken instead of reading the .gltf back.
bool packContainer(const std::string& gltfPath, const std::string& workingFolder, const std::string& containerPath,
                   std::string* reason = nullptr, picojson::value* document = nullptr);
