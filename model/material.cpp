/*
 * Reads and writes a material's named floats, integers and textures, each kind in its own map.
 * Getters use find, so a lookup never adds a key, and an absent key gives 0, 0 or an empty
 * pointer; setters replace any earlier value under the same key.
 */
#include "model/material.h"

namespace ovo {

float Material::getFloat(const std::string& key) const {
    auto it = floats.find(key);
    return it == floats.end() ? 0.0f : it->second;
}

int Material::getInteger(const std::string& key) const {
    auto it = integers.find(key);
    return it == integers.end() ? 0 : it->second;
}

std::shared_ptr<Texture> Material::getTexture(const std::string& key) const {
    auto it = textures.find(key);
    return it == textures.end() ? nullptr : it->second;
}

// Names come out in the map's key order, so the list is sorted.
std::vector<std::string> Material::getTextureNames() const {
    std::vector<std::string> names;
    names.reserve(textures.size());
    for (const auto& slot : textures) names.push_back(slot.first);
    return names;
}

void Material::setFloat(const std::string& key, float value) { floats[key] = value; }
void Material::setInteger(const std::string& key, int value) { integers[key] = value; }
void Material::setTexture(const std::string& key, const std::shared_ptr<Texture>& texture) {
    textures[key] = texture;
}
std::string Material::getName() const { return name; }

}  // namespace ovo
