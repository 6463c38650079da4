#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "model/vertex_weights.h"

namespace ovo {

// Skin-cluster data of one mesh.
class SkinWeight {
public:
    std::string name;  // skin-cluster node name
    // One run per mesh position: influence full path -> weight, by ascending path.
    VertexWeights vertexWeights;
    // Influence full paths; the writer finds the mesh's skin through the first one.
    std::vector<std::string> jointNames;
    // Bind pre-matrix per jointNames entry.
    std::vector<glm::mat4> bindMatrices;
    // Where the mesh's positions stood in scene space when it was bound (the skin cluster's
    // geometry matrix), when the mesh holds the shape as it was bound rather than as it is
    // deformed now. The bind pre-matrices apply to the positions placed by it.
    std::optional<glm::mat4> shapeBindMatrix;
};

// One blend-shape target, in absolute values.
class MorphTarget {
public:
    std::vector<glm::vec3> positions;  // indexed like the mesh's positions
    std::vector<glm::vec3> normals;    // indexed like the mesh's normals
};

// A mesh's blend shapes: three parallel lists of equal length.
class MorphTargets {
public:
    std::vector<std::shared_ptr<MorphTarget>> targets;
    std::vector<float> weights;
    std::vector<std::string> names;
};

// Indexed polygon mesh.
//
// Invariants every processing step relies on (and does not test):
//  1. faceMaterialIds has one entry per face.
//  2. each of the three index lists has one entry per corner, in face order.
//  3. position indices are in range; normal and texcoord indices are -1 or in range.
//  4. skinWeight->vertexWeights has one run per position; each morph target has
//     one position per mesh position and one normal per mesh normal.
//  5. after preparation all faces are triangles, the three index lists are equal
//     and every per-vertex list has one entry per vertex.
class Mesh {
public:
    std::string name;
    std::vector<std::uint8_t> faceVertexCounts;  // corners per face
    std::vector<int> positionIndices;
    std::vector<int> normalIndices;    // -1 = none
    std::vector<int> texcoordIndices;  // -1 = none
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> texcoords;  // (u, 1 - v) of the host's coordinates
    std::vector<int> faceMaterialIds;  // per face: index into the owning node's materials
    std::shared_ptr<SkinWeight> skinWeight;      // null when not skinned
    std::shared_ptr<MorphTargets> morphTargets;  // null without blend shapes
};

}  // namespace ovo
