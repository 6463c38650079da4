#pragma once
#include <maya/MDagPath.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

#include <memory>
#include <vector>

class MIntArray;

namespace host {
struct MeshGeometry;
}

// Walks the faces of a mesh (all, or those of a face component), in index order. The mesh is
// read once, when the iterator is made. Corner arguments are indices within the current face.
class MItMeshPolygon {
public:
    MItMeshPolygon(const MDagPath& path, MObject component = MObject::kNullObj, MStatus* ReturnStatus = nullptr);
    MItMeshPolygon(const MObject& mesh, MStatus* ReturnStatus = nullptr);

    bool isDone(MStatus* ReturnStatus = nullptr) const;
    MStatus next();
    MStatus reset();
    unsigned int count(MStatus* ReturnStatus = nullptr) const;
    unsigned int index(MStatus* ReturnStatus = nullptr) const;
    MObject currentItem(MStatus* ReturnStatus = nullptr) const;
    unsigned int polygonVertexCount(MStatus* ReturnStatus = nullptr) const;
    unsigned int vertexIndex(int corner, MStatus* ReturnStatus = nullptr) const;
    MStatus getVertices(MIntArray& vertices) const;
    unsigned int normalIndex(int corner, MStatus* ReturnStatus = nullptr) const;
    bool hasUVs(MStatus* ReturnStatus = nullptr) const;
    // Fails for a corner without a UV in the current set (or a set name that is not the current one).
    MStatus getUVIndex(int corner, int& uvIndex, const MString* uvSet = nullptr) const;
    MStatus getUV(int corner, float uv[2], const MString* uvSet = nullptr) const;

private:
    std::shared_ptr<const host::MeshGeometry> geometry_;
    std::vector<int> faces_;
    std::vector<int> faceStart_;  // first corner of every face of the mesh
    unsigned int position_ = 0;
};
