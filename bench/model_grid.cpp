/*
 * Builds the test quad grid in one pass over its points, filling positions, texture coordinates,
 * optional smooth normals, a four-joint skin and two morph targets, then writes the per-quad faces
 * and the corner index lists. In smooth mode every attribute shares the position indices. Flat
 * shaded, the normals are one per quad and are indexed per corner, and both morph targets take
 * copies of those normals.
 */
#include "model_grid.h"

#include <cmath>
#include <string>

namespace tarnwick_bench {

std::shared_ptr<ovo::Mesh> makeQuadGrid(int columns, int rows, bool flatShaded) {
    auto mesh = std::make_shared<ovo::Mesh>();
    mesh->name = "gridShape";
    const int stride = columns + 1;
    // (columns+1) * (rows+1) points; e.g. 2 x 1 quads give 6 points.
    const std::size_t points = std::size_t(stride) * std::size_t(rows + 1);
    const std::size_t quads = std::size_t(columns) * std::size_t(rows);
    mesh->positions.reserve(points);
    mesh->texcoords.reserve(points);
    mesh->normals.reserve(points);

    auto skin = std::make_shared<ovo::SkinWeight>();
    skin->name = "skinCluster1";
    const std::string joints[] = {"|root|j0", "|root|j1", "|root|j2", "|root|j3"};
    skin->jointNames.assign(std::begin(joints), std::end(joints));
    skin->bindMatrices.assign(4, glm::mat4(1.0f));
    // One weight slot per point; the built weights are attached to the skin after the loop.
    ovo::VertexWeights::Builder weights(static_cast<std::size_t>(points));

    auto morphs = std::make_shared<ovo::MorphTargets>();
    auto lift = std::make_shared<ovo::MorphTarget>();
    auto wave = std::make_shared<ovo::MorphTarget>();
    for (int y = 0; y <= rows; ++y) {
        for (int x = 0; x <= columns; ++x) {
            const glm::vec3 p(float(x), 0.0f, float(y));
            mesh->positions.push_back(p);
            mesh->texcoords.emplace_back(float(x) / float(columns), 1.0f - float(y) / float(rows));
            if (!flatShaded) mesh->normals.emplace_back(0.0f, 1.0f, 0.0f);
            // w cycles through 0, 1/8, ..., 7/8 along x; at x = 5 j1 gets 0.375 and j2 gets 0.625.
            const float w = float(x % 8) / 8.0f;
            // The index of the point just pushed.
            const std::size_t vertex = mesh->positions.size() - 1;
            weights.set(vertex, joints[x % 4], 1.0f - w);
            weights.set(vertex, joints[(x + 1) % 4], w);
            lift->positions.push_back(p + glm::vec3(0.0f, 1.0f, 0.0f));
            if (!flatShaded) lift->normals.emplace_back(0.0f, 1.0f, 0.0f);
            // The wave target lifts each point by sin(0.1x), so it varies along x only.
            wave->positions.push_back(p + glm::vec3(0.0f, std::sin(float(x) * 0.1f), 0.0f));
            if (!flatShaded) wave->normals.emplace_back(0.0f, 1.0f, 0.0f);
        }
    }
    morphs->targets = {lift, wave};
    morphs->weights = {0.0f, 0.0f};
    morphs->names = {"lift", "wave"};
    skin->vertexWeights = weights.build();
    mesh->skinWeight = skin;
    mesh->morphTargets = morphs;

    mesh->faceVertexCounts.assign(quads, 4);
    mesh->faceMaterialIds.assign(quads, 0);
    mesh->positionIndices.reserve(quads * 4);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            const int a = y * stride + x;
            // Corner order is a, a+1, a+stride+1, a+stride; with columns 2 (stride 3), the quad at
            // x=1, y=0 is 1, 2, 5, 4.
            for (int corner : {a, a + 1, a + stride + 1, a + stride}) mesh->positionIndices.push_back(corner);
        }
    }
    mesh->texcoordIndices = mesh->positionIndices;
    if (!flatShaded) {
        mesh->normalIndices = mesh->positionIndices;
    } else {
        // Flat shading uses one normal per quad instead of one per point, and the morph targets
        // copy them so their normal lists match the mesh's in length.
        mesh->normals.assign(quads, glm::vec3(0.0f, 1.0f, 0.0f));
        lift->normals = mesh->normals;
        wave->normals = mesh->normals;
        mesh->normalIndices.reserve(quads * 4);
        // All four corners of quad q index its own normal q.
        for (std::size_t q = 0; q < quads; ++q) mesh->normalIndices.insert(mesh->normalIndices.end(), 4, int(q));
    }
    return mesh;
}

}  // namespace tarnwick_bench
