/*
 * Turns the scene root's materials into the glTF "textures", "images", "samplers" and "materials"
 * sections. The textures come first: each distinct existing texture object, in first-seen order.
 * The image list and the preview list are two parallel lists keyed on uri, so texture objects that
 * share a file also share one image. Each texture entry asks the register for its sampler, which
 * creates it on first use, so the texture loop has to run before the sampler section reads
 * reg.samplers. Each material then gets its clamped factors, plus references into the texture
 * list.
 */
#include "gltf/material_json.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>
#include <unordered_map>
#include <unordered_set>

#include "gltf/gltf_writer.h"
#include "gltf/object_register.h"
#include "gltf/uri_text.h"
#include "gltf/write_error.h"
#include "model/material.h"
#include "model/node.h"

namespace ovo::gltf {

namespace {

// Every number goes through a double, so the int indices and the float factors are all written as
// picojson numbers.
picojson::value number(double value) { return picojson::value(value); }

// glTF holds every material factor within 0..1, while the host's values are not bounded: an
// over-bright colour, an emission above 1, a transparency above 1 (a negative alpha). Such a value
// is written at the nearer end of the range (the export driver names the material once).
struct MaterialFactor {
    const char* name;
    // The host float names read for the factor, in the order they are written; their count sets
    // the array length (four for base colour, three for emission).
    std::vector<const char*> keys;
};

const std::vector<MaterialFactor>& materialFactors() {
    // Built once. Its order sets the order of names that factorsOutsideRange returns.
    static const std::vector<MaterialFactor> factors = {
        {"baseColorFactor", {"BaseColor.R", "BaseColor.G", "BaseColor.B", "BaseColor.A"}},
        {"metallicFactor", {"metallicFactor"}},
        {"roughnessFactor", {"roughnessFactor"}},
        {"emissiveFactor", {"Emission.R", "Emission.G", "Emission.B"}},
    };
    return factors;
}

const MaterialFactor& materialFactor(const char* name) {
    for (const MaterialFactor& factor : materialFactors())
        if (std::string(factor.name) == name) return factor;
    // Only the fixed names used in this file reach this lookup, so a miss is a coding error rather
    // than a user's data.
    throw std::logic_error(std::string("no material factor ") + name);
}

std::vector<float> clampedFactorValues(const ovo::Material& material, const MaterialFactor& factor) {
    std::vector<float> values;
    for (const char* key : factor.keys) {
        const float v = material.getFloat(key);
        // A NaN or an infinity stops the whole write with the factor and material named, where an
        // out-of-range value is only clamped.
        if (!std::isfinite(v)) {
            throw WriteError(std::string("Not a finite number in the ") + factor.name + " of material \"" +
                             material.getName() + "\".");
        }
        // For example, a BaseColor.R of 1.3 becomes 1.0 and an Emission.G of -0.2 becomes 0.0.
        values.push_back(v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v);
    }
    return values;
}

picojson::value factorArray(const ovo::Material& material, const char* name) {
    const std::vector<float> values = clampedFactorValues(material, materialFactor(name));
    return makeNumberArray(values.data(), static_cast<int>(values.size()));
}

picojson::value factor(const ovo::Material& material, const char* name) {
    // A single-key factor's vector holds exactly one value.
    return number(clampedFactorValues(material, materialFactor(name)).front());
}

picojson::value textureReference(int textureIndex) {
    // Only "index" is written, so readers use their default texture coordinate set.
    picojson::object reference;
    reference["index"] = number(textureIndex);
    return picojson::value(std::move(reference));
}

// The position of each texture in the document's list, for the materials that refer to them.
using TextureIndex = std::unordered_map<const ovo::Texture*, int>;

int textureIndexOf(const TextureIndex& index, const std::shared_ptr<ovo::Texture>& texture) {
    const auto found = index.find(texture.get());
    // A texture that is missing from the index, such as one whose file does not exist, gets -1,
    // and its reference is left out.
    return found == index.end() ? -1 : found->second;
}

picojson::value buildMaterial(const ovo::Material& material, const TextureIndex& textures) {
    picojson::object pbr;
    pbr["baseColorFactor"] = factorArray(material, "baseColorFactor");
    pbr["metallicFactor"] = factor(material, "metallicFactor");
    pbr["roughnessFactor"] = factor(material, "roughnessFactor");

    picojson::object object;
    object["name"] = picojson::value(material.getName());
    object["emissiveFactor"] = factorArray(material, "emissiveFactor");

    // Only the BaseColor and Normal slots become references. Textures in other slots still get
    // texture entries, but no material points to them.
    if (auto baseColor = material.getTexture("BaseColor")) {
        const int t = textureIndexOf(textures, baseColor);
        if (t >= 0) pbr["baseColorTexture"] = textureReference(t);
    }
    if (auto normal = material.getTexture("Normal")) {
        const int t = textureIndexOf(textures, normal);
        if (t >= 0) object["normalTexture"] = textureReference(t);
    }
    object["pbrMetallicRoughness"] = picojson::value(std::move(pbr));
    // This reads the unclamped alpha, so 0.5 gives BLEND and 1.4 gives OPAQUE. A non-finite alpha
    // never gets here, because factorArray has already thrown.
    object["alphaMode"] = picojson::value(material.getFloat("BaseColor.A") >= 1.0f ? "OPAQUE" : "BLEND");
    return picojson::value(std::move(object));
}

}  // namespace

std::vector<std::shared_ptr<ovo::Texture>> collectMaterialTextures(
    const std::vector<std::shared_ptr<ovo::Material>>& materials) {
    std::vector<std::shared_ptr<ovo::Texture>> textures;
    std::unordered_set<const ovo::Texture*> seen;
    for (const auto& material : materials) {
        if (!material) continue;
        for (const auto& slot : material->getTextureNames()) {
            auto texture = material->getTexture(slot);
            // Null slots and textures whose file is missing are dropped before the deduplication
            // by pointer.
            if (!texture || !texture->exists) continue;
            if (seen.insert(texture.get()).second) textures.push_back(texture);
        }
    }
    return textures;
}

std::vector<std::string> collectImagePaths(const std::vector<std::shared_ptr<ovo::Texture>>& textures) {
    std::vector<std::string> paths;
    std::unordered_set<std::string> seen;
    for (const auto& texture : textures) {
        // Deduplicated by uri, not by object: two texture objects with the same file give one
        // image.
        if (seen.insert(texture->uri).second) paths.push_back(texture->uri);
    }
    return paths;
}

std::vector<std::string> collectImagePreloadUris(const std::vector<std::shared_ptr<ovo::Texture>>& textures) {
    std::unordered_set<std::string> seen;
    std::vector<std::string> preloadUris;
    for (const auto& texture : textures) {
        // The same insert test as collectImagePaths keeps position i of both lists on the same
        // uri, and the first texture's preview wins.
        if (seen.insert(texture->uri).second) preloadUris.push_back(texture->preloadUri);
    }
    return preloadUris;
}

int indexOfString(const std::vector<std::string>& list, const std::string& text) {
    // A linear scan that returns the first match.
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == text) return static_cast<int>(i);
    }
    return -1;
}

std::vector<std::string> factorsOutsideRange(const ovo::Material& material) {
    std::vector<std::string> names;
    for (const MaterialFactor& factor : materialFactors()) {
        for (const char* key : factor.keys) {
            const float v = material.getFloat(key);
            if (std::isfinite(v) && (v < 0.0f || v > 1.0f)) {
                names.push_back(factor.name);
                // A factor is named once, even when several of its keys are out of range.
                // Non-finite values are skipped here.
                break;
            }
        }
    }
    return names;
}

int indexOfPointer(const std::vector<std::shared_ptr<ovo::Texture>>& list, const std::shared_ptr<ovo::Texture>& item) {
    for (size_t i = 0; i < list.size(); ++i) {
        // Compares the shared_ptrs, so only the same object matches, not an equal one.
        if (list[i] == item) return static_cast<int>(i);
    }
    return -1;
}

void buildMaterialJson(picojson::value& document, ObjectRegister& reg, const std::shared_ptr<ovo::Node>& root) {
    static const std::vector<std::shared_ptr<ovo::Material>> kNoMaterials;
    // Without a root, every section but "materials" stays absent, and "materials" is written as an
    // empty array.
    const auto& materials = root ? root->getMaterials() : kNoMaterials;
    const auto textures = collectMaterialTextures(materials);
    const auto imagePaths = collectImagePaths(textures);
    const auto preloadUris = collectImagePreloadUris(textures);
    TextureIndex textureIndex;
    // The textures are already unique by pointer, so each emplace adds a new key, and the value is
    // the entry's position in "textures".
    for (size_t i = 0; i < textures.size(); ++i) textureIndex.emplace(textures[i].get(), static_cast<int>(i));
    std::unordered_map<std::string, int> imageIndex;
    for (size_t i = 0; i < imagePaths.size(); ++i) imageIndex.emplace(imagePaths[i], static_cast<int>(i));

    // The document must already hold a JSON object.
    auto& sections = document.get<picojson::object>();

    picojson::array textureArray;
    for (const auto& texture : textures) {
        // This may append to reg.samplers, which the sampler section below lists.
        const auto sampler = reg.getTextureSampler(texture);
        const auto image = imageIndex.find(texture->uri);
        if (image == imageIndex.end()) continue;
        const int source = image->second;
        picojson::object object;
        object["sampler"] = number(sampler->index);
        object["source"] = number(source);
        textureArray.emplace_back(std::move(object));
    }
    // Empty texture, image and sampler sections are left out of the document entirely.
    if (!textureArray.empty()) sections["textures"] = picojson::value(std::move(textureArray));

    picojson::array imageArray;
    for (size_t i = 0; i < imagePaths.size(); ++i) {
        picojson::object object;
        object["name"] = picojson::value(getFileStem(imagePaths[i]));
        object["uri"] = picojson::value(encodeUriPath(imagePaths[i]));
        // The preload extension is added only when the first texture of this uri has a non-empty
        // preview uri.
        if (!preloadUris[i].empty()) {
            picojson::object preload;
            preload["uri"] = picojson::value(encodeUriPath(preloadUris[i]));
            picojson::object extensions;
            extensions["MVL_preloadUri"] = picojson::value(std::move(preload));
            object["extensions"] = picojson::value(std::move(extensions));
        }
        imageArray.emplace_back(std::move(object));
    }
    if (!imageArray.empty()) sections["images"] = picojson::value(std::move(imageArray));

    picojson::array samplerArray;
    for (const auto& sampler : reg.samplers) {
        picojson::object object;
        object["minFilter"] = number(sampler->minFilter);
        object["magFilter"] = number(sampler->magFilter);
        object["wrapS"] = number(sampler->wrapS);
        object["wrapT"] = number(sampler->wrapT);
        samplerArray.emplace_back(std::move(object));
    }
    if (!samplerArray.empty()) sections["samplers"] = picojson::value(std::move(samplerArray));

    picojson::array materialArray;
    for (const auto& material : materials) {
        // A null material still takes its slot as a default material, so each entry's position
        // matches its position in the root's list.
        static const ovo::Material kDefaultMaterial;
        materialArray.push_back(buildMaterial(material ? *material : kDefaultMaterial, textureIndex));
    }
    sections["materials"] = picojson::value(std::move(materialArray));
}

}  // namespace ovo::gltf
