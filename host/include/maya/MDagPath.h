#pragma once
#include <maya/MFn.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <memory>
#include <vector>

class MDagPathArray;

namespace host {
// One node of a DAG path and the path above it. Paths that share their top part share its links,
// so that a path is copied, extended and cut in constant time however deep it lies.
struct PathLink {
    std::shared_ptr<Object> object;
    std::shared_ptr<PathLink> up;
    unsigned int length = 0;  // nodes from the top down to this one
};
} // namespace host

// A path from the world down the DAG to one node. The empty path is the world itself.
class MDagPath {
public:
    MDagPath() = default;
    MDagPath(const MDagPath&) = default;
    MDagPath(MDagPath&& other) noexcept : end_(std::move(other.end_)) {}
    MDagPath& operator=(const MDagPath& other);
    MDagPath& operator=(MDagPath&& other) noexcept;
    ~MDagPath() { release(); }

    // Full path name: "|" before every node from the top of the DAG, e.g. "|group1|pCube1".
    MString fullPathName(MStatus* ReturnStatus = nullptr) const;
    // The shortest trailing part of the full path that names this node alone in the scene,
    // e.g. "pCube1", or "group1|pCube1" when another pCube1 exists.
    MString partialPathName(MStatus* ReturnStatus = nullptr) const;

    MObject node(MStatus* ReturnStatus = nullptr) const;
    // The last transform (or joint) on the path: the node itself when it is one, else its parent.
    MObject transform(MStatus* ReturnStatus = nullptr) const;
    unsigned int length(MStatus* ReturnStatus = nullptr) const;  // number of nodes below the world
    bool isValid(MStatus* ReturnStatus = nullptr) const;
    bool hasFn(MFn::Type type, MStatus* ReturnStatus = nullptr) const;
    MFn::Type apiType(MStatus* ReturnStatus = nullptr) const;

    MStatus push(const MObject& child);
    MStatus pop(unsigned int count = 1);
    unsigned int childCount(MStatus* ReturnStatus = nullptr) const;
    MObject child(unsigned int index, MStatus* ReturnStatus = nullptr) const;
    // Extends a transform's path to its one shape (intermediate shapes are not counted); a path
    // that ends at a shape stays as it is. Fails for a transform with no shape or several.
    MStatus extendToShape();
    MStatus extendToShapeDirectlyBelow(unsigned int index);
    MStatus numberOfShapesDirectlyBelow(unsigned int& count) const;
    MStatus set(const MDagPath& src) { *this = src; return MStatus::kSuccess; }

    MMatrix inclusiveMatrix(MStatus* ReturnStatus = nullptr) const;         // node space to world
    MMatrix exclusiveMatrix(MStatus* ReturnStatus = nullptr) const;         // parent space to world
    MMatrix inclusiveMatrixInverse(MStatus* ReturnStatus = nullptr) const;
    MMatrix exclusiveMatrixInverse(MStatus* ReturnStatus = nullptr) const;

    unsigned int instanceNumber(MStatus* ReturnStatus = nullptr) const;
    bool isInstanced(MStatus* ReturnStatus = nullptr) const;

    bool operator==(const MDagPath& other) const;
    bool operator!=(const MDagPath& other) const { return !(*this == other); }

    static MStatus getAPathTo(const MObject& node, MDagPath& path);
    static MStatus getAllPathsTo(const MObject& node, MDagPathArray& paths);
    static MDagPath getAPathTo(const MObject& node, MStatus* ReturnStatus = nullptr);

    // The host layer's own access (not part of the plug-in's API): the last node (null for the
    // world), a child added below it, and the nodes below the world, top first.
    const std::shared_ptr<host::Object>& hostEnd() const;
    void hostPush(std::shared_ptr<host::Object> child);
    std::vector<std::shared_ptr<host::Object>> hostNodes() const;
    const std::shared_ptr<host::PathLink>& hostLink() const { return end_; }
    static MDagPath hostFromLink(std::shared_ptr<host::PathLink> end)
    {
        MDagPath path;
        path.end_ = std::move(end);
        return path;
    }

private:
    // Lets go of the links no other path holds one by one: a long path's links would otherwise
    // end each other recursively.
    void release() noexcept;

    std::shared_ptr<host::PathLink> end_;
};
