/*
 * Iterates the points of a shape's geometry, handing out each as a one-vertex component in index
 * order. The iterator shares ownership of the mesh geometry, keeps the vertex indices it will
 * visit, and steps a cursor through them. A DAG path is stored beside the geometry, with a flag
 * telling whether one was given.
 */
#pragma once
#include <maya/MDagPath.h>
#include <maya/MObject.h>
#include <maya/MPoint.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <memory>
#include <vector>

namespace host {
struct MeshGeometry;
}

// Walks the points (vertices) of a shape's geometry in index order; each item is a one-vertex component.
class MItGeometry {
public:
    MItGeometry(const MDagPath& path, MStatus* ReturnStatus = nullptr);
    MItGeometry(const MDagPath& path, MObject& component, MStatus* ReturnStatus = nullptr);
    MItGeometry(MObject& shapeOrData, MStatus* ReturnStatus = nullptr);

    bool isDone(MStatus* ReturnStatus = nullptr) const;
    MStatus next();
    MStatus reset();
    int index(MStatus* ReturnStatus = nullptr) const;
    int count(MStatus* ReturnStatus = nullptr) const;
    int exactCount(MStatus* ReturnStatus = nullptr) const { return count(ReturnStatus); }
    MObject currentItem(MStatus* ReturnStatus = nullptr) const;  // a vertex component of one index
    MObject component(MStatus* ReturnStatus = nullptr) const { return currentItem(ReturnStatus); }
    MPoint position(MSpace::Space space = MSpace::kObject, MStatus* ReturnStatus = nullptr) const;

private:
    void init(const std::shared_ptr<const host::MeshGeometry>& geometry, const MObject* component,
              MStatus* ReturnStatus);

    std::shared_ptr<const host::MeshGeometry> geometry_;
    MDagPath path_;
    bool hasPath_ = false;
    // Vertex indices in walk order; position_ counts steps into this list, not vertex numbers.
    std::vector<int> indices_;
    unsigned int position_ = 0;
};
