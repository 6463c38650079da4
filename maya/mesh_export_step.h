#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <maya/MDagPath.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include "maya/material_cache.h"

struct TextureFileTable;

namespace ovo {
class Mesh;
class Node;
}

// A part of the per-mesh mode that waits for its own document: the driver writes it once the
// texture files are in place, so that the document names only the files that are there.
struct PartDocument {
    std::string file;                  // working folder + "/" + part folder + "/" + file name
    std::shared_ptr<ovo::Node> part;   // its mesh already cleared, as in the node list
    std::shared_ptr<ovo::Mesh> mesh;   // the part's geometry, put back while it is written
    std::string meshPath;              // the host shape's full path name, for messages
};

// Writes the part's document, making its folder: the part with its mesh as the document's root.
// True when written.
bool writePartDocument(const PartDocument& document);

// One mesh shape's export step in three stages, so that the preparation of several meshes can
// run side by side while everything that asks the host stays on the calling thread, in order:
// the constructor reads the shape from the host (node chain, visibility, materials and their
// textures), prepare() triangulates, splits and prepares the mesh on the scene model alone and
// may run on any thread, and finish() (calling thread again) numbers the parts past the scene's
// paths, names the per-mesh files and appends the result to the node list. finish() prepares
// the mesh itself when prepare() has not run.
class MeshExportStep {
public:
    MeshExportStep(TextureFileTable& textureFiles, MaterialCache& materialCache, const MString& workingFolder,
                   const MDagPath& meshPath);
    MeshExportStep(const MeshExportStep&) = delete;
    MeshExportStep& operator=(const MeshExportStep&) = delete;

    // Whether prepare() has work to do (a hidden mesh adds nothing).
    bool needsPreparation() const { return !hidden_ && !prepared_; }
    // The face corners of the mesh as read (0 for a hidden one): the size of its preparation.
    size_t cornerCount() const { return cornerCount_; }
    void prepare();
    MStatus finish(std::vector<std::shared_ptr<ovo::Node>>& nodes, std::vector<PartDocument>* pendingDocuments);

private:
    void numberPartsPastScenePaths();

    MDagPath meshPath_;
    std::string folder_;
    bool oneFile_ = false;
    bool recalcNormals_ = false;
    bool hidden_ = false;
    std::shared_ptr<ovo::Node> root_;
    std::shared_ptr<ovo::Node> meshNode_;
    glm::mat4 world_{1.0f};
    size_t cornerCount_ = 0;

    bool prepared_ = false;
    bool wholeMeshPrepared_ = false;
    bool partsPrepared_ = false;
    std::vector<std::shared_ptr<ovo::Node>> splitParts_;  // as split, in slot order
    std::vector<std::shared_ptr<ovo::Node>> parts_;       // the prepared parts that have faces
};

// Turns one host mesh shape into finished scene-model nodes: reads its node chain, gives the mesh
// node one material per shading group (each group read once per export, through the cache, with
// its textures registered for copying under their output names), prepares and splits the mesh by
// material, and appends the result to the node list. In the per-mesh mode a mesh whose node heads
// its chain is also written, one .gltf per part, each in its own folder under the working folder.
// A mesh whose transform or an ancestor is hidden adds nothing and succeeds, unless hidden nodes
// are exported. With a list of pending documents the per-mesh parts are not written here but
// appended to it, for the driver to write after the texture copy step.
MStatus exportMeshPath(TextureFileTable& textureFiles, MaterialCache& materialCache,
                       std::vector<std::shared_ptr<ovo::Node>>& nodes, const MString& workingFolder,
                       const MDagPath& meshPath, std::vector<PartDocument>* pendingDocuments = nullptr);

// The node at the end of the first-child chain (the node itself when it has no children).
std::shared_ptr<ovo::Node> getDeepestFirstChild(const std::shared_ptr<ovo::Node>& node);

// m x M(node) x M(first child) x ... down the first-child chain.
glm::mat4 accumulateChainMatrix(const std::shared_ptr<ovo::Node>& node, const glm::mat4& m);

// True when the node and every node of its first-child chain are visible.
bool isChainVisible(const std::shared_ptr<ovo::Node>& node);

// The node of the tree that has the given node (the same object) among its children, or empty.
std::shared_ptr<ovo::Node> findParentNode(const std::shared_ptr<ovo::Node>& root, const std::shared_ptr<ovo::Node>& node);

// The shading groups of the mesh's first instance and one group index per host face (-1 for a
// face without one).
void getMeshShaders(const MDagPath& meshPath, std::vector<MObject>& shadingGroups, std::vector<int>& faceGroupIndices);
