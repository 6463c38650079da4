// A prepared scene for timing the writer: one node whose mesh is a quad grid with normals and
// texture coordinates, every list indexed alike, as mesh preparation leaves it.
#pragma once

#include <cstddef>
#include <memory>

#include "model/scene.h"

namespace gltf_bench {

// columns x rows quads, two triangles each.
inline std::shared_ptr<ovo::Node> preparedGridScene(int columns, int rows) {
    auto mesh = std::make_shared<ovo::Mesh>();
    mesh->name = "gridShape";
    const int stride = columns + 1;
    const size_t vertices = static_cast<size_t>(stride) * (rows + 1);
    mesh->positions.reserve(vertices);
    mesh->normals.reserve(vertices);
    mesh->texcoords.reserve(vertices);
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c <= columns; ++c) {
            const float u = static_cast<float>(c) / columns;
            const float v = static_cast<float>(r) / rows;
            mesh->positions.push_back({u * 100.0f, v * 100.0f, 0.01f * static_cast<float>((c * 7 + r * 3) % 13)});
            mesh->normals.push_back({0.0f, 0.0f, 0.95f});
            mesh->texcoords.push_back({u, 1.0f - v});
        }
    }
    const size_t triangles = static_cast<size_t>(columns) * rows * 2;
    mesh->positionIndices.reserve(triangles * 3);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int a = r * stride + c;
            for (int i : {a, a + 1, a + stride + 1, a, a + stride + 1, a + stride}) mesh->positionIndices.push_back(i);
        }
    }
    mesh->faceVertexCounts.assign(triangles, 3);
    mesh->faceMaterialIds.assign(triangles, 0);
    mesh->normalIndices = mesh->positionIndices;
    mesh->texcoordIndices = mesh->positionIndices;

    auto root = std::make_shared<ovo::Node>();
    root->setName("root");
    auto node = std::make_shared<ovo::Node>();
    node->setName("grid");
    node->setPath("|grid");
    node->setMesh(mesh);
    root->addChild(node);
    root->addMaterial(std::make_shared<ovo::Material>());
    return root;
}

// Bytes of the mesh data the writer turns into the buffer: positions, normals, texture
// coordinates and 32-bit indices.
inline size_t rawMeshBytes(const ovo::Mesh& mesh) {
    return mesh.positions.size() * 12 + mesh.normals.size() * 12 + mesh.texcoords.size() * 8 +
           mesh.positionIndices.size() * 4;
}

// 1000 x 500 quads: 1 000 000 triangles.
constexpr int kColumns = 1000;
constexpr int kRows = 500;

}  // namespace gltf_bench
