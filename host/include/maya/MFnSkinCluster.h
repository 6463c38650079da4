#pragma once
#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnGeometryFilter.h>
#include <maya/MIntArray.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

// A skin cluster: influences are the transforms whose "worldMatrix" feeds its "matrix[i]"
// elements; an influence's index is that logical index i. Weights are "weightList[v].weights[i]".
class MFnSkinCluster : public MFnGeometryFilter {
public:
    MFnSkinCluster() = default;
    MFnSkinCluster(const MObject& object, MStatus* ReturnStatus = nullptr);

    MFn::Type type() const override { return MFn::kSkinClusterFilter; }

    // Influences in ascending index order.
    unsigned int influenceObjects(MDagPathArray& paths, MStatus* ReturnStatus = nullptr) const;
    unsigned int indexForInfluenceObject(const MDagPath& influence, MStatus* ReturnStatus = nullptr) const;
    // Every influence's weight for each vertex of `components` (vertex-major: one row of
    // `influenceCount` weights per vertex). A null component means every vertex of the shape.
    // `shape` must be a shape this cluster deforms.
    MStatus getWeights(const MDagPath& shape, const MObject& components, MDoubleArray& weights,
                       unsigned int& influenceCount) const;
    MStatus getWeights(const MDagPath& shape, const MObject& components, unsigned int influenceIndex,
                       MDoubleArray& weights) const;
    MStatus setWeights(const MDagPath& shape, const MObject& components, const MIntArray& influenceIndices,
                       const MDoubleArray& values);
};
