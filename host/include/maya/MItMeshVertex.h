#pragma once
#include <maya/MDagPath.h>
#include <maya/MObject.h>
#include <maya/MPoint.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>
#include <maya/MVector.h>

#include <memory>
#include <vector>

namespace host {
struct MeshGeometry;
}

// Walks the vertices of a mesh (all, or those of a vertex component), in index order. The mesh
// is read once, when the iterator is made.
class MItMeshVertex {
public:
    MItMeshVertex(const MDagPath& path, MObject component = MObject::kNullObj, MStatus* ReturnStatus = nullptr);
    MItMeshVertex(const MObject& mesh, MStatus* ReturnStatus = nullptr);

    bool isDone(MStatus* ReturnStatus = nullptr) const;
    MStatus next();
    MStatus reset();
    int count(MStatus* ReturnStatus = nullptr) const;
    int index(MStatus* ReturnStatus = nullptr) const;
    MObject currentItem(MStatus* ReturnStatus = nullptr) const;
    // kWorld needs the iterator to have been made over a DAG path.
    MPoint position(MSpace::Space space = MSpace::kObject, MStatus* ReturnStatus = nullptr) const;

private:
    std::shared_ptr<const host::MeshGeometry> geometry_;
    MDagPath path_;
    bool hasPath_ = false;
    std::vector<int> indices_;
    unsigned int position_ = 0;
};
