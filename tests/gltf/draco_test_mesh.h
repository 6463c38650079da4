// A writer mesh whose attributes are kept for the Draco encoder, as the mesh output step leaves
// them: a height-field grid with normals, texture coordinates and optional skin data.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gltf/writer_records.h"

namespace tarnwick_test {

struct GridMeshData {
    int side = 0;  // vertices per row
    std::vector<float> positions, normals, texcoords, weights;
    std::vector<std::uint16_t> joints;
    std::vector<std::uint32_t> indices;
};

inline GridMeshData makeGridMeshData(int side) {
    GridMeshData d;
    d.side = side;
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            const float x = i * 0.1f, y = j * 0.1f;
            d.positions.insert(d.positions.end(), {x, y, std::sin(i * 0.3f) * std::cos(j * 0.2f)});
            float n[3] = {-std::cos(i * 0.3f) * std::cos(j * 0.2f) * 0.3f, std::sin(i * 0.3f) * std::sin(j * 0.2f) * 0.2f, 1.0f};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (float& c : n) c = c / length * 0.95f;  // prepared normals have length 0.95
            d.normals.insert(d.normals.end(), {n[0], n[1], n[2]});
            d.texcoords.insert(d.texcoords.end(), {float(i) / float(side - 1), 1.0f - float(j) / float(side - 1)});
            d.joints.insert(d.joints.end(), {std::uint16_t(i % 4), std::uint16_t(4 + j % 4), std::uint16_t((i + j) % 9), 2});
            const float w0 = 0.4f + 0.4f * float(i) / float(side), w1 = 0.6f - w0 * 0.5f;
            d.weights.insert(d.weights.end(), {w0, w1, (1.0f - w0 - w1) * 0.75f, (1.0f - w0 - w1) * 0.25f});
        }
    }
    for (int j = 0; j + 1 < side; ++j) {
        for (int i = 0; i + 1 < side; ++i) {
            const std::uint32_t a = j * side + i, b = a + 1, c = a + side, e = c + 1;
            d.indices.insert(d.indices.end(), {a, b, e, a, e, c});
        }
    }
    return d;
}

template <typename T>
std::shared_ptr<ovo::gltf::Accessor> makeKeptAccessor(const std::vector<T>& values, const std::string& type,
                                                      int componentType, int components) {
    static int next = 0;
    auto accessor = std::make_shared<ovo::gltf::Accessor>("accessor", next++);
    accessor->dracoBuffer = std::make_shared<ovo::gltf::DracoTemporaryBuffer>(values.data(), values.size() * sizeof(T));
    accessor->type = type;
    accessor->componentType = componentType;
    accessor->count = values.size() / components;
    return accessor;
}

struct GridMeshParts {
    bool texcoords = true;
    bool skin = false;
};

inline std::shared_ptr<ovo::gltf::Mesh> makeKeptMesh(const GridMeshData& d, GridMeshParts parts = {}) {
    auto mesh = std::make_shared<ovo::gltf::Mesh>();
    mesh->name = "grid";
    mesh->setAttribute("indices", makeKeptAccessor(d.indices, "SCALAR", 5125, 1));
    mesh->setAttribute("POSITION", makeKeptAccessor(d.positions, "VEC3", 5126, 3));
    mesh->setAttribute("NORMAL", makeKeptAccessor(d.normals, "VEC3", 5126, 3));
    if (parts.texcoords) mesh->setAttribute("TEXCOORD_0", makeKeptAccessor(d.texcoords, "VEC2", 5126, 2));
    if (parts.skin) {
        mesh->setAttribute("JOINTS_0", makeKeptAccessor(d.joints, "VEC4", 5123, 4));
        mesh->setAttribute("WEIGHTS_0", makeKeptAccessor(d.weights, "VEC4", 5126, 4));
    }
    return mesh;
}

}  // namespace tarnwick_test
