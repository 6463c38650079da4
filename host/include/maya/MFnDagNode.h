#pragma once
#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

// A DAG node (world, transform, joint or shape), made over its node or over a path to it.
class MFnDagNode : public MFnDependencyNode {
public:
    MFnDagNode() = default;
    MFnDagNode(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFnDagNode(const MDagPath& path, MStatus* ReturnStatus = nullptr);

    MFn::Type type() const override { return MFn::kDagNode; }
    MStatus setObject(const MObject& object) override;
    virtual MStatus setObject(const MDagPath& path);

    bool isIntermediateObject(MStatus* ReturnStatus = nullptr) const;
    MStatus setIntermediateObject(bool isIntermediate);
    unsigned int parentCount(MStatus* ReturnStatus = nullptr) const;
    MObject parent(unsigned int index, MStatus* ReturnStatus = nullptr) const;
    unsigned int childCount(MStatus* ReturnStatus = nullptr) const;
    MObject child(unsigned int index, MStatus* ReturnStatus = nullptr) const;
    MString fullPathName(MStatus* ReturnStatus = nullptr) const;
    MString partialPathName(MStatus* ReturnStatus = nullptr) const;
    MStatus getPath(MDagPath& path) const;
    MDagPath dagPath(MStatus* ReturnStatus = nullptr) const;
    MStatus getAllPaths(MDagPathArray& paths) const;
    bool inUnderWorld(MStatus* ReturnStatus = nullptr) const { (void)ReturnStatus; return false; }
    bool isInstanced(bool indirect = true, MStatus* ReturnStatus = nullptr) const;
    // The node's own matrix relative to its parent.
    MMatrix transformationMatrix(MStatus* ReturnStatus = nullptr) const;

protected:
    // The path the set was made with, or the node's one path when it was made over the node.
    MDagPath path_;
};
