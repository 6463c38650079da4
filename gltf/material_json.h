// The document's "textures", "images", "samplers" and "materials", from the scene root's materials.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <picojson.h>

namespace ovo {
class Material;
class Node;
class Texture;
}  // namespace ovo

namespace ovo::gltf {

class ObjectRegister;

// Writes the four sections; texture samplers are created in the register on first use.
void buildMaterialJson(picojson::value& document, ObjectRegister& reg, const std::shared_ptr<ovo::Node>& root);

// Every texture of the materials whose file exists, once per object, in first-seen order
// (materials in list order, slots in name order).
std::vector<std::shared_ptr<ovo::Texture>> collectMaterialTextures(
    const std::vector<std::shared_ptr<ovo::Material>>& materials);

// The distinct uris of the textures, in first-seen order.
std::vector<std::string> collectImagePaths(const std::vector<std::shared_ptr<ovo::Texture>>& textures);

// Parallel to collectImagePaths: the preview uri of the first texture that brought each uri.
std::vector<std::string> collectImagePreloadUris(const std::vector<std::shared_ptr<ovo::Texture>>& textures);

// Position of the first entry equal to text, -1 when there is none.
int indexOfString(const std::vector<std::string>& list, const std::string& text);

// The material's glTF factors ("baseColorFactor", "metallicFactor", "roughnessFactor",
// "emissiveFactor", in that order) holding a value outside 0..1, which buildMaterialJson writes
// clamped to that range. A value that is no finite number is not among them: it fails the write.
std::vector<std::string> factorsOutsideRange(const ovo::Material& material);

// Position of the first entry pointing to the same object, -1 when there is none.
int indexOfPointer(const std::vector<std::shared_ptr<ovo::Texture>>& list, const std::shared_ptr<ovo::Texture>& item);

}  // namespace ovo::gltf
