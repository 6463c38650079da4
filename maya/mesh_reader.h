#pragma once

#include <memory>
#include <string>
#include <vector>

#include <maya/MDagPath.h>
#include <maya/MObject.h>
#include <maya/MTypes.h>

#include "model/mesh.h"
#include "model/node.h"

// Reads host mesh shapes and their transform chains into scene-model nodes. Nothing here
// writes a file, prints a message or fails as a whole: a failed host query leaves what it
// returned (an empty list, a default value) in place.

// The corner count of a face is one byte. A host face with more corners is stored as a fan of
// pieces of at most this many corners that all start at the face's first corner, so that
// triangulating the pieces gives the very triangles the whole face would have given.
constexpr int kMaxFaceCorners = 255;

// How many stored faces a host face of this many corners becomes.
int countFacePieces(int cornerCount);

// Per-face values of the host's faces (one per host face, e.g. shading-group indices) spread
// over the stored faces: a host face split into pieces gives its value to every piece.
std::vector<int> spreadOverFacePieces(const std::vector<int>& hostFaceValues, const std::vector<int>& hostCornerCounts);

// The number of corners of each host face of the shape, in face order.
std::vector<int> getFaceCornerCounts(const MDagPath& meshPath);

// The mesh of the shape, with positions and normals in the given space (positions in the
// user-interface length unit), texture coordinates of the current UV set as (u, 1 - v),
// per-corner index lists and one material id 0 per face.
std::shared_ptr<ovo::Mesh> createMesh(const MDagPath& meshPath, MSpace::Space space);

// The node chain of a shape: its transform's node carrying the mesh, under one node per
// ancestor of that transform when "transform_space" is 1; for any other value (world space) the
// transform's node alone, with an identity transform. Returns the top of the chain.
// A skinned shape read in object space for the one document with animation output holds its bind
// shape (the skin cluster's input) and the place it was bound at; read otherwise it holds the
// shape as deformed now.
std::shared_ptr<ovo::Node> createMeshNode(const MDagPath& meshPath);

// One path per leading part of a full path name ("|a|b|c" gives |a, |a|b, |a|b|c), top first.
std::vector<MDagPath> getDagPathsOfPrefixes(const std::string& fullPathName);

// The path's ancestors, top first, and the path itself last.
std::vector<MDagPath> getAncestorDagPaths(const MDagPath& path);

// True for a DAG node that is not an intermediate object and whose "visibility" reads true.
bool isDagVisible(const MDagPath& path);

// Replaces the node's transform by the path's local translation (internal unit), rotation
// (rotate orientation x rotation x joint orientation) and scale.
void setNodeTransformFromDag(const MDagPath& path, const std::shared_ptr<ovo::Node>& node);

// One node per path (partial name, full path, visibility and local transform), each a child of
// the one before it; top first.
std::vector<std::shared_ptr<ovo::Node>> createNodeChain(const std::vector<MDagPath>& paths);

// The input geometry of the skin cluster that feeds the shape's "inMesh" directly, or the null object.
MObject getSkinInputGeometry(const MDagPath& meshPath);

// Replaces the mesh's positions and normals by those of the mesh data or mesh node, in object
// space; the index lists stay. A list whose length differs from the mesh's is left alone, since
// the index lists would no longer fit it.
std::shared_ptr<ovo::Mesh> readMeshPointsAndNormals(const std::shared_ptr<ovo::Mesh>& mesh, const MObject& object);
