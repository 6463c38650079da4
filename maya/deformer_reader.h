#pragma once

#include <memory>
#include <string>

#include <glm/glm.hpp>
#include <maya/MObject.h>

class MDagPath;
namespace ovo {
class Mesh;
class MorphTarget;
}

// Attach the skin cluster or blend shape that feeds the shape's "inMesh" directly to the mesh
// just read from it. Both change the mesh in place and return the same pointer, so a caller can
// chain them; a mesh without such a deformer comes back unchanged.
std::shared_ptr<ovo::Mesh> createSkinWeight(std::shared_ptr<ovo::Mesh> mesh, const MDagPath& meshPath);
std::shared_ptr<ovo::Mesh> createMorphTargets(std::shared_ptr<ovo::Mesh> mesh, const MDagPath& meshPath);

// Where the shape stood in the scene when the skin cluster feeding its "inMesh" bound it (the
// cluster's geometry matrix), in the scene model's form; false when no skin cluster feeds it.
bool readShapeBindMatrix(const MDagPath& meshPath, glm::mat4& matrix);
// Whether the shape stands in the scene where that skin cluster bound it (true without one).
bool standsWhereItWasBound(const MDagPath& meshPath);

// One blend-shape target: the shape's own object-space points (user-interface unit) and normals.
std::shared_ptr<ovo::MorphTarget> createMorphTarget(const MObject& targetShape);

// The node feeding the shape's "inMesh" when its type name is exactly `typeName`, else the null
// object. Deformers further up the chain are not looked for.
MObject findDirectDeformer(const MDagPath& meshPath, const std::string& typeName);

// A deformer that acts on the shape but is not read because another one sits between it and the
// shape's "inMesh": a blend shape behind the skin cluster that feeds the shape, or a skin cluster
// behind the blend shape. Only skin clusters and blend shapes are followed up the chain.
struct DeformerLeftOut {
    std::string direct;      // the node feeding "inMesh"
    std::string directType;  // "skinCluster" or "blendShape"
    std::string leftOut;     // the deformer of the other type further up; empty when there is none
};
DeformerLeftOut findDeformerLeftOut(const MDagPath& meshPath);
