#pragma once
// The geometry behind a mesh MObject (a mesh shape's output, or a block of mesh data).

#include "host/scene.h"

#include <maya/MDagPath.h>
#include <maya/MObject.h>
#include <maya/MTypes.h>

#include <memory>

namespace host {

// Null for an object that is no mesh.
std::shared_ptr<const MeshGeometry> geometryOf(const MObject& object);
// The point (and normal) in the asked space: kWorld applies the path's inclusive matrix.
Double3 pointInSpace(const Double3& p, const MDagPath* path, MSpace::Space space);
Double3 normalInSpace(const Double3& n, const MDagPath* path, MSpace::Space space);

} // namespace host
