// MSelectionList and MItSelectionList.

#include "dag_access.h"
#include "object_kinds.h"

#include <maya/MItSelectionList.h>
#include <maya/MSelectionList.h>

#include <fnmatch.h>

namespace {

// A DAG node gets a path from pathTo; a dependency node keeps an empty path.
MSelectionList::Item itemFor(const host::NodePtr& node)
{
    MSelectionList::Item item;
    item.node = MObject(node);
    item.isDag = node->isDag();
    if (item.isDag)
        item.path = host::pathTo(node);
    return item;
}

bool sameItem(const MSelectionList::Item& a, const MSelectionList::Item& b)
{
    // The path is compared as well as the node, so two instance paths to one node stay as separate
    // items.
    return a.node == b.node && a.path == b.path;
}

} // namespace

unsigned int MSelectionList::length(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    return static_cast<unsigned int>(items_.size());
}

MStatus MSelectionList::clear()
{
    items_.clear();
    // itemsOfNode_ must mirror items_ exactly, because addOnce skips its scan whenever a node's
    // count is zero.
    itemsOfNode_.clear();
    return MStatus::kSuccess;
}

MStatus MSelectionList::add(const MString& matchString, bool)
{
    const std::string pattern = matchString.str();
    const host::Scene& scene = host::currentScene();
    std::vector<host::NodePtr> found;
    // Wildcard characters switch to fnmatch globbing over every scene node. A plain string must
    // name a node exactly through findNode.
    if (pattern.find_first_of("*?[") != std::string::npos) {
        // A pattern matches node names (or full paths, when it names one).
        const bool byPath = pattern.find('|') != std::string::npos;
        for (const host::NodePtr& n : scene.nodes()) {
            const std::string subject = byPath && n->isDag() ? host::fullPathOf(*n) : n->name();
            if (fnmatch(pattern.c_str(), subject.c_str(), 0) == 0)
                found.push_back(n);
        }
    } else if (host::NodePtr n = scene.findNode(pattern)) {
        found.push_back(n);
    }
    // When nothing matches, kInvalidParameter is returned and the list is unchanged.
    if (found.empty())
        return MStatus::kInvalidParameter;
    for (const host::NodePtr& n : found)
        addOnce(itemFor(n));
    return MStatus::kSuccess;
}

MStatus MSelectionList::add(const MObject& object, bool)
{
    auto n = host::nodeOf(object);
    if (!n)
        return MStatus::kInvalidParameter;
    addOnce(itemFor(n));
    return MStatus::kSuccess;
}

MStatus MSelectionList::add(const MDagPath& path, const MObject&, bool)
{
    // An empty path is refused. The component argument is ignored.
    if (path.length() == 0)
        return MStatus::kInvalidParameter;
    Item item;
    item.node = path.node();
    item.path = path;
    item.isDag = true;
    addOnce(std::move(item));
    return MStatus::kSuccess;
}

MStatus MSelectionList::remove(unsigned int index)
{
    if (index >= items_.size())
        return MStatus::kInvalidParameter;
    const auto count = itemsOfNode_.find(items_[index].node.hostObject().get());
    // The per-node count goes down with each removal and its entry is erased at zero, so later
    // adds of that node skip the scan again.
    if (count != itemsOfNode_.end() && --count->second == 0)
        itemsOfNode_.erase(count);
    items_.erase(items_.begin() + index);
    return MStatus::kSuccess;
}

// operator[] creates a zero count for a new node. The linear scan runs only when that node is
// already listed. Example: adding the same node twice finds count 1, the scan matches, and the
// call returns without incrementing.
void MSelectionList::addOnce(Item item)
{
    // Only a node listed already can make the item a repeat; the others need no look at the list.
    unsigned int& ofNode = itemsOfNode_[item.node.hostObject().get()];
    if (ofNode > 0) {
        for (const Item& existing : items_)
            if (sameItem(existing, item))
                return;
    }
    ++ofNode;
    items_.push_back(std::move(item));
}

bool MSelectionList::hasItem(const MDagPath& path, const MObject&, MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    for (const Item& item : items_)
        if (item.isDag && item.path == path)
            return true;
    return false;
}

bool MSelectionList::hasItem(const MObject& object, MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    for (const Item& item : items_)
        if (item.node == object)
            return true;
    return false;
}

MStatus MSelectionList::getDagPath(unsigned int index, MDagPath& path, MObject& component) const
{
    // Components are not tracked, so this always yields a null component.
    component = MObject();
    return getDagPath(index, path);
}

MStatus MSelectionList::getDagPath(unsigned int index, MDagPath& path) const
{
    // A dependency-node item has no path and gives kFailure.
    if (index >= items_.size() || !items_[index].isDag)
        return MStatus::kFailure;
    path = items_[index].path;
    return MStatus::kSuccess;
}

MStatus MSelectionList::getDependNode(unsigned int index, MObject& node) const
{
    if (index >= items_.size())
        return MStatus::kFailure;
    node = items_[index].node;
    return MStatus::kSuccess;
}

MStatus MSelectionList::getSelectionStrings(MStringArray& names) const
{
    names.clear();
    for (const Item& item : items_)
        names.append(item.isDag ? item.path.partialPathName() : MString(host::nodeOf(item.node)->name()));
    return MStatus::kSuccess;
}

// ---- MItSelectionList ----

MItSelectionList::MItSelectionList(const MSelectionList& list, MFn::Type filter, MStatus* ReturnStatus)
    : list_(list), filter_(filter)
{
    // Moves straight to the first item that passes the filter, so isDone is correct before any
    // next().
    skipFiltered();
    setStatus(ReturnStatus, MStatus::kSuccess);
}

void MItSelectionList::skipFiltered()
{
    const auto& items = list_.hostItems();
    // MFn::kInvalid means no filter, and every item passes.
    while (index_ < items.size() && filter_ != MFn::kInvalid && !items[index_].node.hasFn(filter_))
        ++index_;
}

bool MItSelectionList::isDone(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    return index_ >= list_.hostItems().size();
}

MStatus MItSelectionList::next()
{
    if (isDone())
        return MStatus::kFailure;
    // The index is advanced past the current item before skipping filtered ones. This keeps the
    // iterator from stalling on a matching item.
    ++index_;
    skipFiltered();
    return MStatus::kSuccess;
}

MStatus MItSelectionList::reset()
{
    index_ = 0;
    skipFiltered();
    return MStatus::kSuccess;
}

MStatus MItSelectionList::setFilter(MFn::Type filter)
{
    filter_ = filter;
    // A new filter restarts iteration from the first item.
    return reset();
}

MStatus MItSelectionList::getDagPath(MDagPath& path, MObject& component) const
{
    component = MObject();
    return getDagPath(path);
}

MStatus MItSelectionList::getDagPath(MDagPath& path) const
{
    if (isDone())
        return MStatus::kFailure;
    return list_.getDagPath(index_, path);
}

MStatus MItSelectionList::getDependNode(MObject& node) const
{
    if (isDone())
        return MStatus::kFailure;
    return list_.getDependNode(index_, node);
}

MItSelectionList::selItemType MItSelectionList::itemType(MStatus* ReturnStatus) const
{
    if (isDone()) {
        setStatus(ReturnStatus, MStatus::kFailure);
        return kUnknownItem;
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    // The item type comes from the isDag flag stored when the item was added.
    return list_.hostItems()[index_].isDag ? kDagSelectionItem : kDNselectionItem;
}
