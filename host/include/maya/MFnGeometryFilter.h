#pragma once
#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MObject.h>
#include <maya/MObjectArray.h>
#include <maya/MStatus.h>

// A deformer (skin cluster, blend shape): its "input[i].inputGeometry" elements and the shapes its
// "outputGeometry[i]" elements feed. An index here is the logical index i of those elements.
class MFnGeometryFilter : public MFnDependencyNode {
public:
    MFnGeometryFilter() = default;
    MFnGeometryFilter(const MObject& object, MStatus* ReturnStatus = nullptr);

    MFn::Type type() const override { return MFn::kGeometryFilt; }

    MStatus getInputGeometry(MObjectArray& objects) const;
    MStatus getOutputGeometry(MObjectArray& objects) const;
    MObject inputShapeAtIndex(unsigned int index, MStatus* ReturnStatus = nullptr) const;
    MObject outputShapeAtIndex(unsigned int index, MStatus* ReturnStatus = nullptr) const;
    // The number of "outputGeometry" elements that feed a shape.
    unsigned int numOutputConnections(MStatus* ReturnStatus = nullptr) const;
    // The logical index of the `connectionIndex`-th connected output (in index order).
    unsigned int indexForOutputConnection(unsigned int connectionIndex, MStatus* ReturnStatus = nullptr) const;
    // The logical index of the output that feeds a shape; fails when it feeds no such shape.
    unsigned int indexForOutputShape(const MObject& shape, MStatus* ReturnStatus = nullptr) const;
    MStatus getPathAtIndex(unsigned int index, MDagPath& path) const;
    float envelope(MStatus* ReturnStatus = nullptr) const;
    MStatus setEnvelope(float envelope);
};
