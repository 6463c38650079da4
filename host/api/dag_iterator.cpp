// MItDag: depth-first (pre-order) and breadth-first walks of the DAG.

#include "dag_access.h"
#include "object_kinds.h"

#include <maya/MItDag.h>

// The iterator starts at the world, as an empty path. The status passed back is the one the
// three-argument reset returns.
MItDag::MItDag(TraversalType type, MFn::Type filter, MStatus* ReturnStatus)
{
    const MStatus status = reset(MDagPath(), type, filter);
    setStatus(ReturnStatus, status.statusCode());
}

// Restarts with the root, traversal type and filter stored by the last reset that got past its
// checks.
MStatus MItDag::reset() { return reset(root_, type_, filter_); }

// A null or non-DAG root has no path, so the iterator is left done with nothing pending and
// kInvalidParameter is returned. The stored type, filter and root keep their earlier values, so a
// later reset() reuses them.
MStatus MItDag::reset(const MObject& root, TraversalType type, MFn::Type filter)
{
    MDagPath path;
    if (!MDagPath::getAPathTo(root, path)) {
        done_ = true;
        pending_.clear();
        return MStatus::kInvalidParameter;
    }
    return reset(path, type, filter);
}

MStatus MItDag::reset(const MDagPath& root, TraversalType type, MFn::Type filter)
{
    pending_.clear();
    head_ = 0;
    pruned_ = false;
    // An unknown traversal type leaves the iterator done with nothing pending. The previous type,
    // filter and root stay in place.
    if (type != kDepthFirst && type != kBreadthFirst) {
        done_ = true;
        return MStatus::kInvalidParameter;
    }
    type_ = type;
    filter_ = filter;
    root_ = root;
    // The root is queued and taken as the first current entry. If it fails the filter, skipToMatch
    // expands it and moves on, so the first item reported may lie below the root.
    pending_.push_back(Entry{root, 0});
    done_ = !takeNext();
    skipToMatch();
    return MStatus::kSuccess;
}

// In depth-first mode pending_ is a stack, read from the back. In breadth-first mode it is a queue
// read at head_ without erasing, and it is cleared only once drained, so taken entries stay in
// memory until the walk ends.
bool MItDag::takeNext()
{
    if (type_ == kDepthFirst) {
        if (pending_.empty())
            return false;
        current_ = pending_.back();
        pending_.pop_back();
        return true;
    }
    if (head_ >= pending_.size()) {
        pending_.clear();
        head_ = 0;
        return false;
    }
    current_ = pending_[head_++];
    return true;
}

void MItDag::expand(const Entry& entry)
{
    const auto& children = host::endNode(entry.path)->children();
    if (type_ == kDepthFirst) {
        // Children are pushed last-first so the first child is popped first. For example, children
        // A, B and C are pushed as C, B, A and then visited as A, B, C. Breadth-first instead
        // appends them in order.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            Entry child{entry.path, entry.depth + 1};
            child.path.hostPush(*it);
            pending_.push_back(std::move(child));
        }
    } else {
        for (const auto& c : children) {
            Entry child{entry.path, entry.depth + 1};
            child.path.hostPush(c);
            pending_.push_back(std::move(child));
        }
    }
}

bool MItDag::matches(const Entry& entry) const
{
    return filter_ == MFn::kInvalid || entry.path.hasFn(filter_);
}

// Entries that fail the filter are still expanded, so matching nodes below non-matching ones are
// reached.
void MItDag::skipToMatch()
{
    while (!done_ && !matches(current_)) {
        expand(current_);
        done_ = !takeNext();
    }
}

bool MItDag::isDone(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    return done_;
}

MStatus MItDag::next()
{
    if (done_)
        return MStatus::kFailure;
    // The current entry's children are queued unless prune was called since the last step. pruned_
    // is then cleared, so a prune skips only one subtree.
    if (!pruned_)
        expand(current_);
    pruned_ = false;
    done_ = !takeNext();
    skipToMatch();
    return MStatus::kSuccess;
}

MStatus MItDag::prune()
{
    // Pruning is accepted only in depth-first mode; breadth-first walks get kFailure.
    if (done_ || type_ != kDepthFirst)
        return MStatus::kFailure;
    pruned_ = true;
    return MStatus::kSuccess;
}

MObject MItDag::currentItem(MStatus* ReturnStatus) const
{
    if (done_) {
        setStatus(ReturnStatus, MStatus::kFailure);
        return MObject();
    }
    return current_.path.node(ReturnStatus);
}

MStatus MItDag::getPath(MDagPath& path) const
{
    if (done_)
        return MStatus::kFailure;
    path = current_.path;
    return MStatus::kSuccess;
}

MString MItDag::fullPathName(MStatus* ReturnStatus) const
{
    if (done_) {
        setStatus(ReturnStatus, MStatus::kFailure);
        return MString();
    }
    return current_.path.fullPathName(ReturnStatus);
}

MString MItDag::partialPathName(MStatus* ReturnStatus) const
{
    if (done_) {
        setStatus(ReturnStatus, MStatus::kFailure);
        return MString();
    }
    return current_.path.partialPathName(ReturnStatus);
}

unsigned int MItDag::depth(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, done_ ? MStatus::kFailure : MStatus::kSuccess);
    // The root has depth 0, its children depth 1, and so on. After the walk ends, 0 is returned
    // with kFailure.
    return done_ ? 0u : current_.depth;
}

MObject MItDag::root(MStatus* ReturnStatus) const { return root_.node(ReturnStatus); }

MItDag::TraversalType MItDag::getType(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    return type_;
}
