// Exporting textured quads through the export commands and finding the image each material's
// base colour names in what was written: a container's embedded bytes or a plain document's file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <picojson.h>

#include "e2e_support.h"
#include "text_file.h"
#include "uri_reading.h"

namespace tarnwick_test {

struct Texture {
    std::string file;           // as the file node names it, relative to the scene's folder
    double transparency = 0.0;  // > 0: the material is blended
};

// One quad per texture, each with a lambert of its own whose colour comes from the file.
inline std::string sceneWith(const std::vector<Texture>& textures)
{
    std::string nodes, connections, assignments;
    for (size_t i = 0; i < textures.size(); ++i) {
        const std::string n = std::to_string(i);
        const std::string t = std::to_string(textures[i].transparency);
        nodes += (i ? ",\n" : "") + std::string(R"({"name": "quad)") + n + R"(", "type": "transform", "attributes": {"translate": [)" + n +
                 R"(, 0, 0]}},
  {"name": "quadShape)" + n + R"(", "type": "mesh", "parent": "quad)" + n + R"(", "geometry": {
    "points": [[-1, -1, 0], [1, -1, 0], [-1, 1, 0], [1, 1, 0]], "faceCounts": [4], "faceConnects": [0, 1, 3, 2],
    "uvs": [[0, 0], [1, 0], [0, 1], [1, 1]], "uvIds": [0, 1, 3, 2]}},
  {"name": "paint)" + n + R"(", "type": "lambert", "attributes": {"transparency": [)" + t + ", " + t + ", " + t + R"(]}},
  {"name": "paint)" + n + R"(File", "type": "file", "attributes": {"fileTextureName": )" +
                 picojson::value(textures[i].file).serialize() + R"(}},
  {"name": "paint)" + n + R"(SG", "type": "shadingEngine"})";
        connections += (i ? ", " : "") + std::string(R"(["paint)") + n + R"(File.outColor", "paint)" + n + R"(.color"], ["paint)" + n +
                       R"(.outColor", "paint)" + n + R"(SG.surfaceShader"])";
        assignments += (i ? ", " : "") + std::string(R"({"mesh": "quadShape)") + n + R"(", "shadingGroup": "paint)" + n + R"(SG"})";
    }
    return R"({"format": "tarnwick-scene", "version": 1, "nodes": [)" + nodes + R"(],
 "connections": [)" + connections + R"(],
 "shadingAssignments": [)" + assignments + "]}";
}

// An image of a written document: its bytes (from the container's BIN chunk, or the file its uri
// names) and its label.
struct WrittenImage {
    std::string name;
    std::string mimeType;  // containers only
    std::string uri;       // .gltf only, decoded
    std::string bytes;
    std::string previewUri;  // decoded
};

// The base colour image of each material by the material's name ("paint0" for the first quad's),
// as a reader finds it.
inline std::map<std::string, WrittenImage> imagesByMaterial(const std::filesystem::path& document)
{
    std::map<std::string, WrittenImage> found;
    const bool container = document.extension() != ".gltf";
    picojson::value json;
    std::string bin;
    if (container) {
        std::uint32_t binLength = 0;
        EXPECT_TRUE(readContainer(document, json, binLength)) << document;
        const std::string whole = readFile(document);
        std::uint32_t jsonLength = 0;
        for (int i = 3; i >= 0; --i) jsonLength = (jsonLength << 8) | static_cast<unsigned char>(whole[12 + i]);
        bin = whole.substr(20 + jsonLength + 8, binLength);
    } else {
        json = readJson(document);
    }
    if (!json.contains("images") || !json.contains("materials")) return found;
    const auto& images = json.get("images").get<picojson::array>();
    const auto& textures = json.get("textures").get<picojson::array>();
    for (const picojson::value& material : json.get("materials").get<picojson::array>()) {
        const picojson::value& pbr = material.get("pbrMetallicRoughness");
        if (!pbr.contains("baseColorTexture")) continue;
        const auto texture = static_cast<size_t>(pbr.get("baseColorTexture").get("index").get<double>());
        const picojson::value& image = images.at(static_cast<size_t>(textures.at(texture).get("source").get<double>()));
        WrittenImage written;
        written.name = image.get("name").to_str();
        if (container) {
            EXPECT_FALSE(image.contains("uri")) << image.serialize();
            const picojson::value& view = json.get("bufferViews").get<picojson::array>().at(
                static_cast<size_t>(image.get("bufferView").get<double>()));
            const auto offset = view.contains("byteOffset") ? static_cast<size_t>(view.get("byteOffset").get<double>()) : 0;
            written.bytes = bin.substr(offset, static_cast<size_t>(view.get("byteLength").get<double>()));
            written.mimeType = image.get("mimeType").to_str();
        } else {
            written.uri = readerPath(image.get("uri").to_str());
            written.bytes = readFile(document.parent_path() / written.uri);
            if (image.contains("extensions"))
                written.previewUri = readerPath(image.get("extensions").get("MVL_preloadUri").get("uri").to_str());
        }
        found[material.get("name").to_str()] = written;
    }
    return found;
}

}  // namespace tarnwick_test
