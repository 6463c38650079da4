#pragma once

#include <cstddef>
#include <memory>

#include "model/mesh.h"

namespace ovo {

// Each step works on the mesh in place, moves the skin weights and the
// morph targets in step with positions and normals, and returns true on
// success (false is reserved for failure; callers treat it as a failed export).

// Splits faces of four or more corners into triangles (quads as (a,b,d),(b,c,d),
// larger faces as fans) and drops faces of fewer than three corners; does
// nothing when no face has more than three corners.
bool triangulate(const std::shared_ptr<Mesh>& mesh);

// Drops every face with a corner whose position index is negative or not below
// the position count, together with its material id; the readers never give
// such corners, but a face that names no position has no place in the mesh.
// Returns the number of faces dropped.
std::size_t dropFacesOutsidePositions(Mesh& mesh);

// When the mesh has no normals: one area-weighted normal per position and
// normalIndices = positionIndices.
bool computeNormals(const std::shared_ptr<Mesh>& mesh);

// Removes unreferenced positions, texture coordinates and normals (keeping the
// order of the rest), normalises the normals and gives corners without texture
// coordinates or normals the index -1.
bool compactMesh(const std::shared_ptr<Mesh>& mesh);

// One vertex per distinct (position, texcoord, normal) index triple, numbered in
// ascending triple order; afterwards the three index lists are equal.
bool unifyVertexIndices(const std::shared_ptr<Mesh>& mesh);

// compactMesh, normals where missing (or all anew when some corner lacks one),
// unifyVertexIndices, then every normal scaled to length 0.95.
bool prepareMesh(const std::shared_ptr<Mesh>& mesh);

}  // namespace ovo
