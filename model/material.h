#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace ovo {

// One texture reference of a material.
class Texture {
public:
    std::string uri;         // source file when read; output-relative reference after copying
    std::string preloadUri;  // small preview copy, empty when there is none
    std::string udimPattern;
    glm::vec2 repeat = glm::vec2(0.0f);  // carried, not written
    glm::vec2 offset = glm::vec2(0.0f);  // carried, not written
    int wrapU = 0;  // 0 repeat, 1 clamp to edge, 2 mirrored repeat
    int wrapV = 0;
    int minFilter = 0;  // 0 nearest, anything else linear
    int magFilter = 0;
    bool isUdim = false;
    std::vector<int> udimTiles;
    bool exists = true;  // present in the output folder; absent textures are left out of the document
};

// A material as a bag of named values. Getters never insert a key.
class Material {
public:
    float getFloat(const std::string& key) const;        // 0.0 when absent
    int getInteger(const std::string& key) const;        // 0 when absent
    std::shared_ptr<Texture> getTexture(const std::string& key) const;  // empty when absent
    std::vector<std::string> getTextureNames() const;    // ascending byte order
    void setFloat(const std::string& key, float value);
    void setInteger(const std::string& key, int value);
    void setTexture(const std::string& key, const std::shared_ptr<Texture>& texture);
    std::string getName() const;

    std::map<std::string, int> integers;
    std::map<std::string, float> floats;
    std::map<std::string, std::shared_ptr<Texture>> textures;
    std::string name = "defaultMaterial";
};

}  // namespace ovo
