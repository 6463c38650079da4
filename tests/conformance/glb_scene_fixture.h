// Scenes built in memory for the reader checks of .glb, .vrm and Draco output: a humanoid
// skeleton named as a Mixamo rig names its joints, a mesh skinned to its spine, and materials
// with base-colour textures written as real PNG files.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "model/material.h"
#include "model/mesh.h"
#include "model/node.h"
#include "model/skin.h"
#include "vertex_weight_maps.h"

namespace conformance {

// A PNG of RGB pixels, with the image data in stored (uncompressed) deflate blocks.
inline std::string makePng(int width, int height, std::uint32_t seed) {
    // Bitwise CRC-32 over a chunk's type and data, as PNG chunks need it: 0u - (crc & 1u) is all
    // ones only when the low bit is set, so the polynomial is folded in just then.
    auto crc32 = [](const std::string& bytes) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char b : bytes) {
            crc ^= b;
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    // PNG stores lengths, sizes and CRCs big-endian, most significant byte first.
    auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
    };
    // Each chunk is the data's length, the type, the data, then the CRC of type plus data; the
    // length leaves out the type.
    auto chunk = [&](const std::string& type, const std::string& data) {
        return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
    };
    // Each row is a filter byte of 0 and three bytes per pixel, so makePng(16, 8, 1) gives 8 × (1
    // + 48) = 392 bytes. Colours vary with x, y and seed so the images differ: with seed 1, pixel
    // (1, 0) is (38, 3, 7).
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // no filter
        for (int x = 0; x < width; ++x) {
            raw += char((x * 37 + seed) & 0xFF);
            raw += char((y * 59 + seed * 3) & 0xFF);
            raw += char((x * y + seed * 7) & 0xFF);
        }
    }
    std::string zlib = "\x78\x01";
    // Stored deflate blocks hold at most 65535 bytes each; the at == 0 test makes an empty image
    // still get one final, empty block.
    for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        zlib += char(last ? 1 : 0);
        // Block header: a byte that is 1 only for the final block, then LEN and its one's
        // complement NLEN, each little-endian as deflate requires.
        zlib += char(n & 0xFF), zlib += char(n >> 8), zlib += char(~n & 0xFF), zlib += char((~n >> 8) & 0xFF);
        zlib += raw.substr(at, n);
        if (last) break;
    }
    // Adler-32 of the uncompressed bytes is the zlib trailer, written big-endian with the b sum in
    // the high half.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    zlib += be32((b << 16) | a);
    // IHDR holds the width and height followed by five fixed format bytes; the PNG signature leads
    // the file and an empty IEND chunk ends it.
    const std::string header = be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", "");
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    // Binary mode writes the bytes exactly, with no newline translation.
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct JointSpec {
    const char* name;
    int parent;  // index in the joint list, -1 for the root joint
    glm::vec3 translation;  // from the parent, centimetres
};

// Pre-order, as a rig's joints come out of the scene.
inline const std::vector<JointSpec>& humanoidJoints() {
    // Every parent index is lower than its child's, which makeHumanoidScene relies on when it
    // looks up a parent's node and world matrix while walking this list. Summing y gives the spine
    // chain's heights: Hips 90, Spine 100, Spine1 110, Spine2 125, Neck 145, Head 155.
    static const std::vector<JointSpec> joints = {
        {"mixamorig:Hips", -1, {0, 90, 0}},
        {"mixamorig:Spine", 0, {0, 10, 0}},
        {"mixamorig:Spine1", 1, {0, 10, 0}},
        {"mixamorig:Spine2", 2, {0, 15, 0}},
        {"mixamorig:Neck", 3, {0, 20, 0}},
        {"mixamorig:Head", 4, {0, 10, 0}},
        {"mixamorig:HeadTop_End", 5, {0, 18, 0}},
        {"mixamorig:LeftShoulder", 3, {8, 15, 0}},
        {"mixamorig:LeftArm", 7, {10, 0, 0}},
        {"mixamorig:LeftForeArm", 8, {25, 0, 0}},
        {"mixamorig:LeftHand", 9, {25, 0, 0}},
        {"mixamorig:LeftHandThumb1", 10, {3, 0, 3}},
        {"mixamorig:LeftHandThumb2", 11, {3, 0, 1}},
        {"mixamorig:LeftHandThumb3", 12, {2, 0, 1}},
        {"mixamorig:LeftHandIndex1", 10, {8, 0, 2}},
        {"mixamorig:LeftHandIndex2", 14, {3, 0, 0}},
        {"mixamorig:LeftHandIndex3", 15, {2, 0, 0}},
        {"mixamorig:RightShoulder", 3, {-8, 15, 0}},
        {"mixamorig:RightArm", 17, {-10, 0, 0}},
        {"mixamorig:RightForeArm", 18, {-25, 0, 0}},
        {"mixamorig:RightHand", 19, {-25, 0, 0}},
        {"mixamorig:RightHandThumb1", 20, {-3, 0, 3}},
        {"mixamorig:RightHandThumb2", 21, {-3, 0, 1}},
        {"mixamorig:RightHandThumb3", 22, {-2, 0, 1}},
        {"mixamorig:LeftUpLeg", 0, {9, -5, 0}},
        {"mixamorig:LeftLeg", 24, {0, -40, 0}},
        {"mixamorig:LeftFoot", 25, {0, -40, 0}},
        {"mixamorig:LeftToeBase", 26, {0, -5, 12}},
        {"mixamorig:RightUpLeg", 0, {-9, -5, 0}},
        {"mixamorig:RightLeg", 28, {0, -40, 0}},
        {"mixamorig:RightFoot", 29, {0, -40, 0}},
        {"mixamorig:RightToeBase", 30, {0, -5, 12}},
    };
    return joints;
}

// Nodes get a name and a '|'-separated path; the skin weights refer to joints by path.
inline std::shared_ptr<ovo::Node> makeSceneNode(const std::string& name, const std::string& path) {
    auto node = std::make_shared<ovo::Node>();
    node->setName(name);
    node->setPath(path);
    return node;
}

// A prepared grid mesh in the XY plane: one vertex per grid point, every list indexed alike.
inline std::shared_ptr<ovo::Mesh> makeBodyMesh(const std::string& name, int columns, int rows, float width, float height) {
    auto mesh = std::make_shared<ovo::Mesh>();
    mesh->name = name;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // columns and rows count vertices, not cells, so each must be at least 2 or the
            // divisions are by zero. x is centred on 0, y runs from 0 to height, z bulges by a
            // sine and cosine, and the normals are scaled to length 0.95.
            const float u = float(c) / float(columns - 1), v = float(r) / float(rows - 1);
            const float z = 3.0f * std::sin(u * 3.1f) * std::cos(v * 5.0f);
            mesh->positions.push_back({(u - 0.5f) * width, v * height, z});
            mesh->normals.push_back(glm::normalize(glm::vec3(-0.3f * std::cos(u * 3.1f), 0.2f * std::sin(v * 5.0f), 1.0f)) * 0.95f);
            mesh->texcoords.push_back({u, 1.0f - v});
        }
    }
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < columns; ++c) {
            // a and b are a cell's lower corners, d and e its upper ones; each cell becomes
            // triangles a-b-e and a-e-d with material id 0. For 9 × 24 vertices that is 8 × 23 =
            // 184 cells and 368 triangles.
            const int a = r * columns + c, b = a + 1, d = a + columns, e = d + 1;
            for (int i : {a, b, e, a, e, d}) mesh->positionIndices.push_back(i);
            mesh->faceVertexCounts.insert(mesh->faceVertexCounts.end(), {3, 3});
            mesh->faceMaterialIds.insert(mesh->faceMaterialIds.end(), {0, 0});
        }
    }
    // Sharing the position indices keeps normals and texture coordinates aligned one to one with
    // positions.
    mesh->normalIndices = mesh->positionIndices;
    mesh->texcoordIndices = mesh->positionIndices;
    return mesh;
}

inline std::shared_ptr<ovo::Material> makeTexturedMaterial(const std::string& name, const std::string& textureUri) {
    auto material = std::make_shared<ovo::Material>();
    material->name = name;
    // White, opaque base-colour factors plus a small red emission; exists marks the texture file
    // as present.
    for (const char* key : {"BaseColor.R", "BaseColor.G", "BaseColor.B", "BaseColor.A"}) material->setFloat(key, 1.0f);
    material->setFloat("Emission.R", 0.1f);
    auto texture = std::make_shared<ovo::Texture>();
    texture->uri = textureUri;
    texture->exists = true;
    material->setTexture("BaseColor", texture);
    return material;
}

struct HumanoidScene {
    std::shared_ptr<ovo::Node> root;
    std::vector<std::filesystem::path> imageFiles;  // in the order the document first uses them
};

// The humanoid with a body mesh skinned along its spine and a second, unskinned mesh; each has
// a material with a PNG base-colour texture written into `folder` (one named with an upper-case
// extension).
inline HumanoidScene makeHumanoidScene(const std::filesystem::path& folder, bool skinned = true) {
    HumanoidScene scene;
    scene.root = makeSceneNode("root", "");
    std::vector<std::shared_ptr<ovo::Node>> joints;
    std::vector<glm::mat4> world;
    for (const auto& spec : humanoidJoints()) {
        // Paths chain from the parent's, so Spine becomes |mixamorig:Hips|mixamorig:Spine.
        // world[i] is the parent's world matrix times this joint's translation, the bind pose the
        // skin uses below.
        const std::string parentPath = spec.parent < 0 ? "" : joints[spec.parent]->getPath();
        auto joint = makeSceneNode(spec.name, parentPath + "|" + spec.name);
        joint->getTransform()->setTRS(spec.translation, glm::quat(1, 0, 0, 0), glm::vec3(1));
        const glm::mat4 local = glm::translate(glm::mat4(1.0f), spec.translation);
        world.push_back(spec.parent < 0 ? local : world[spec.parent] * local);
        (spec.parent < 0 ? scene.root : joints[spec.parent])->addChild(joint);
        joints.push_back(joint);
    }

    // The URIs are relative, and the PNGs are written into folder, so they resolve only when the
    // document is written into that same folder.
    auto skinMaterial = makeTexturedMaterial("skinMaterial", "./skin.png");
    auto clothMaterial = makeTexturedMaterial("clothMaterial", "./cloth.PNG");
    writeFile(folder / "skin.png", makePng(16, 8, 1));
    writeFile(folder / "cloth.PNG", makePng(5, 7, 2));
    scene.imageFiles = {folder / "skin.png", folder / "cloth.PNG"};
    scene.root->addMaterial(skinMaterial);
    scene.root->addMaterial(clothMaterial);

    auto body = makeSceneNode("Body", "|Body");
    body->setMesh(makeBodyMesh("BodyShape", 9, 24, 40.0f, 170.0f));
    body->addMaterial(skinMaterial);
    scene.root->addChild(body);

    auto cape = makeSceneNode("Cape", "|Cape");
    auto capeMesh = makeBodyMesh("CapeShape", 5, 6, 30.0f, 60.0f);
    // The cape's faces use material id 1 while the body's keep 0; clothMaterial is the second
    // material added to root.
    capeMesh->faceMaterialIds.assign(capeMesh->faceMaterialIds.size(), 1);
    cape->setMesh(capeMesh);
    cape->addMaterial(clothMaterial);
    scene.root->addChild(cape);

    if (skinned) {
        auto sceneSkin = std::make_shared<ovo::Skin>();
        // The skin takes the root joint's name, Hips.
        sceneSkin->name = humanoidJoints()[0].name;
        auto weights = std::make_shared<ovo::SkinWeight>();
        weights->name = "skinCluster1";
        // The spine chain carries the body: each vertex between the two chain joints around its height.
        const int chain[] = {0, 1, 2, 3, 4, 5};
        // The cluster lists only the six chain joints, each with its world bind matrix, while the
        // skin below lists all 32 joints with inverse world matrices.
        for (int j : chain) {
            weights->jointNames.push_back(joints[j]->getPath());
            weights->bindMatrices.push_back(world[j]);
        }
        std::vector<tarnwick_test::WeightMap> maps;
        for (const auto& p : body->getMesh()->positions) {
            std::map<std::string, float> influence;
            // below ends as the highest chain joint at or under the vertex, which needs the
            // chain's heights to rise, and t blends linearly toward the next joint up. At y =
            // 117.5, below is Spine1 (110) and above is Spine2 (125), so t = 0.5 and each gets
            // 0.5. Vertices under Hips at 90 clamp t to 0 and give all weight to Hips. Above Head
            // at 155, above equals below, so Head gets 1.
            int below = 0;
            for (int k = 0; k < 6; ++k)
                if (world[chain[k]][3].y <= p.y) below = k;
            const int above = std::min(below + 1, 5);
            const float y0 = world[chain[below]][3].y, y1 = world[chain[above]][3].y;
            const float t = above == below ? 0.0f : std::clamp((p.y - y0) / (y1 - y0), 0.0f, 1.0f);
            influence[joints[chain[below]]->getPath()] += 1.0f - t;
            // A zero weight for the upper joint is left out instead of stored.
            if (t > 0.0f) influence[joints[chain[above]]->getPath()] += t;
            maps.push_back(influence);
        }
        weights->vertexWeights = tarnwick_test::weightsFromMaps(maps);
        body->getMesh()->skinWeight = weights;
        for (std::size_t j = 0; j < joints.size(); ++j) {
            sceneSkin->joints.push_back(joints[j]);
            sceneSkin->inverseBindMatrices.push_back(glm::inverse(world[j]));
        }
        sceneSkin->skinWeights.push_back(weights);
        scene.root->addSkin(sceneSkin);
    }
    // Without skinned the joints still stand in the hierarchy, but no weights or skin are
    // attached.
    return scene;
}

}  // namespace conformance
