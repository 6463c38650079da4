#pragma once
#include <maya/MDagPath.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>

#include <unordered_map>
#include <vector>

class MPlug;

// An ordered list of nodes (DAG nodes with their paths). An item already in the list is not
// added a second time.
class MSelectionList {
public:
    enum MergeStrategy { kMergeNormal, kXORWithList, kRemoveFromList };

    MSelectionList() = default;

    unsigned int length(MStatus* ReturnStatus = nullptr) const;
    bool isEmpty(MStatus* ReturnStatus = nullptr) const { return length(ReturnStatus) == 0; }
    MStatus clear();
    // By name: a node name, a full path "|a|b" or a partial path "a|b"; a name ending in "*" adds
    // every node whose name starts with the rest. Fails (kInvalidParameter) when nothing matches.
    MStatus add(const MString& matchString, bool searchChildNamespacesToo = false);
    MStatus add(const MObject& object, bool mergeWithExisting = false);
    MStatus add(const MDagPath& path, const MObject& component = MObject::kNullObj, bool mergeWithExisting = false);
    MStatus remove(unsigned int index);
    bool hasItem(const MDagPath& path, const MObject& component = MObject::kNullObj, MStatus* ReturnStatus = nullptr) const;
    bool hasItem(const MObject& object, MStatus* ReturnStatus = nullptr) const;

    MStatus getDagPath(unsigned int index, MDagPath& path, MObject& component) const;
    MStatus getDagPath(unsigned int index, MDagPath& path) const;
    MStatus getDependNode(unsigned int index, MObject& node) const;
    MStatus getSelectionStrings(MStringArray& names) const;

    // The host layer's own access (not part of the plug-in's API).
    struct Item {
        MObject node;
        MDagPath path;     // empty for a dependency node
        bool isDag = false;
    };
    const std::vector<Item>& hostItems() const { return items_; }

private:
    // Lists the item unless an equal one is listed.
    void addOnce(Item item);

    std::vector<Item> items_;
    // How many items of each node are listed: an item of a node not listed yet is added without a
    // walk over the list, so a selection of thousands of nodes is made in linear time.
    std::unordered_map<const void*, unsigned int> itemsOfNode_;
};
