#pragma once
#include <maya/MDagPath.h>
#include <maya/MFn.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <vector>

// Walks the DAG from a root (the world by default), visiting the root itself first: depth first
// in pre-order with children in their order, or breadth first level by level. A filter other
// than MFn::kInvalid visits only the nodes that have that kind (the rest are still walked through).
class MItDag {
public:
    enum TraversalType { kInvalidType, kDepthFirst, kBreadthFirst };

    MItDag(TraversalType type = kDepthFirst, MFn::Type filter = MFn::kInvalid, MStatus* ReturnStatus = nullptr);

    MStatus reset();
    MStatus reset(const MObject& root, TraversalType type = kDepthFirst, MFn::Type filter = MFn::kInvalid);
    MStatus reset(const MDagPath& root, TraversalType type = kDepthFirst, MFn::Type filter = MFn::kInvalid);

    bool isDone(MStatus* ReturnStatus = nullptr) const;
    MStatus next();
    // Skips the subtree below the current node (depth-first walks only).
    MStatus prune();
    MObject currentItem(MStatus* ReturnStatus = nullptr) const;
    MObject item(MStatus* ReturnStatus = nullptr) const { return currentItem(ReturnStatus); }
    MStatus getPath(MDagPath& path) const;
    MString fullPathName(MStatus* ReturnStatus = nullptr) const;
    MString partialPathName(MStatus* ReturnStatus = nullptr) const;
    unsigned int depth(MStatus* ReturnStatus = nullptr) const;  // levels below the root
    MObject root(MStatus* ReturnStatus = nullptr) const;
    TraversalType getType(MStatus* ReturnStatus = nullptr) const;

private:
    struct Entry {
        MDagPath path;
        unsigned int depth = 0;
    };
    bool takeNext();
    void expand(const Entry& entry);
    bool matches(const Entry& entry) const;
    void skipToMatch();

    TraversalType type_ = kDepthFirst;
    MFn::Type filter_ = MFn::kInvalid;
    MDagPath root_;
    std::vector<Entry> pending_;  // depth first: a stack (back is next); breadth first: a queue from `head_`
    std::size_t head_ = 0;
    Entry current_;
    bool done_ = true;
    bool pruned_ = false;
};
