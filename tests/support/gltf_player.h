// A glTF player for tests: reads a .gltf with its buffer, or a .glb / .vrm container, and places
// every vertex of every mesh in scene space as a real-time reader shows it, in the file's own
// pose or while its animations play at any time:
// - nodes by TRS or matrix, below the scene's root nodes;
// - morph targets, by the node's weights (else the mesh's), animated weights included;
// - skins: each vertex is the sum over its weights of the joint's world matrix times its inverse
//   bind matrix times the vertex (the mesh node's own transform takes no part, as glTF says);
// - animation samplers LINEAR (rotations slerped along the shortest way, as three.js does), STEP
//   and CUBICSPLINE, held before the first and after the last key;
// - KHR_draco_mesh_compression primitives, decoded with Draco's own decoder.
// Every number is kept in double precision once read.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <picojson.h>

namespace tarnwick_test {

struct PlayedPrimitive {
    std::string nodeName;
    std::string meshName;
    int node = -1;
    int mesh = -1;
    int primitive = -1;
    bool skinned = false;
    std::vector<glm::dvec3> positions;  // scene space
    std::vector<glm::dvec2> texcoords;  // TEXCOORD_0 as stored; empty when the primitive has none
};

class GltfPlayer {
public:
    // False, with a one-line reason in *error, when the file cannot be read as glTF.
    bool load(const std::filesystem::path& file, std::string* error);

    const picojson::value& json() const { return json_; }

    // Every primitive of every mesh node of the default scene, its vertices placed by the file's
    // own pose (animate false) or with every animation played at `time` seconds.
    std::vector<PlayedPrimitive> play(bool animate, double time) const;

    // The times of every animation sampler's keys, ascending, each once.
    std::vector<double> keyTimes() const;

    // The matrix of one node in scene space at that moment.
    glm::dmat4 worldMatrix(int node, bool animate, double time) const;

private:
    struct Pose {
        std::vector<glm::dvec3> translation, scale;
        std::vector<glm::dvec4> rotation;  // x, y, z, w
        std::vector<bool> hasMatrix;
        std::vector<glm::dmat4> matrix;
        std::vector<std::vector<double>> weights;  // per node; empty: the mesh's own
    };
    struct Geometry {
        std::vector<glm::dvec3> positions;
        std::vector<glm::dvec2> texcoords;
        std::vector<glm::dvec4> joints, weights;
        std::vector<std::vector<glm::dvec3>> targets;
        bool ok = false;
    };

    Pose pose(bool animate, double time) const;
    std::vector<glm::dmat4> worldMatrices(const Pose& p) const;
    std::vector<std::vector<double>> accessor(int index) const;
    Geometry geometry(const picojson::value& primitive, std::string* error) const;

    picojson::value json_;
    std::string bin_;
    std::vector<int> parent_;
    std::vector<Geometry> geometries_;  // by mesh, then primitive, flattened in order
    std::vector<std::vector<int>> geometryIndex_;
};

}  // namespace tarnwick_test
