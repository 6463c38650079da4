#pragma once
#include <maya/MDagPath.h>
#include <maya/MFloatArray.h>
#include <maya/MFloatVectorArray.h>
#include <maya/MFnDagNode.h>
#include <maya/MIntArray.h>
#include <maya/MObjectArray.h>
#include <maya/MPoint.h>
#include <maya/MPointArray.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MTypes.h>

#include <memory>

namespace host {
struct MeshGeometry;
}

// A polygon mesh: a mesh shape (over its node or a path) or a block of mesh data. The geometry is
// the one the shape shows, as evaluated when the function set is attached. MSpace::kWorld needs a
// function set made over a DAG path and fails otherwise; any other space is the object's own space.
// The mesh has one UV set, "map1".
class MFnMesh : public MFnDagNode {
public:
    MFnMesh() = default;
    MFnMesh(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFnMesh(const MDagPath& path, MStatus* ReturnStatus = nullptr);

    MFn::Type type() const override { return MFn::kMesh; }
    MStatus setObject(const MObject& object) override;
    MStatus setObject(const MDagPath& path) override;

    int numVertices(MStatus* ReturnStatus = nullptr) const;
    int numPolygons(MStatus* ReturnStatus = nullptr) const;
    int numFaceVertices(MStatus* ReturnStatus = nullptr) const;
    int numNormals(MStatus* ReturnStatus = nullptr) const;
    int numUVs(MStatus* ReturnStatus = nullptr) const;
    int numUVs(const MString& uvSet, MStatus* ReturnStatus = nullptr) const;
    int numUVSets(MStatus* ReturnStatus = nullptr) const;

    MStatus getPoints(MPointArray& points, MSpace::Space space = MSpace::kObject) const;
    MStatus getPoint(int vertexId, MPoint& point, MSpace::Space space = MSpace::kObject) const;
    MStatus getNormals(MFloatVectorArray& normals, MSpace::Space space = MSpace::kObject) const;
    MStatus getNormalIds(MIntArray& normalIdCounts, MIntArray& normalIds) const;
    MStatus getVertices(MIntArray& vertexCount, MIntArray& vertexList) const;
    MStatus getPolygonVertices(int polygonId, MIntArray& vertexList) const;
    MStatus getUVs(MFloatArray& uArray, MFloatArray& vArray, const MString* uvSet = nullptr) const;
    MStatus getAssignedUVs(MIntArray& uvCounts, MIntArray& uvIds, const MString* uvSet = nullptr) const;
    MStatus getUVSetNames(MStringArray& setNames) const;
    MString currentUVSetName(MStatus* ReturnStatus = nullptr, int instance = kMFnMeshInstanceUnspecified) const;
    MStatus getCurrentUVSetName(MString& setName, int instance = kMFnMeshInstanceUnspecified) const;
    // The shading groups of one instance and, per face, the index into them (-1: none).
    MStatus getConnectedShaders(unsigned int instanceNumber, MObjectArray& shaders, MIntArray& indices) const;

    // The host layer's own access (not part of the plug-in's API).
    const std::shared_ptr<const host::MeshGeometry>& hostGeometry() const { return geometry_; }

private:
    MStatus load(MStatus* ReturnStatus);
    bool hasPath() const { return hasPath_; }

    std::shared_ptr<const host::MeshGeometry> geometry_;
    bool hasPath_ = false;
};
