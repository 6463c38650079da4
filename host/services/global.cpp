// MGlobal: commands, the active selection and the session state.
#include <maya/MGlobal.h>

#include <maya/MDagPath.h>
#include <maya/MSelectionList.h>

#include <algorithm>

#include "global_commands.h"
#include "host/scene.h"
#include "host/services.h"

namespace {

// Collects the host nodes behind a selection list's items. Items whose host object is not a
// host::Node are skipped, so the result can be shorter than the list, and a node listed twice
// appears twice.
std::vector<host::NodePtr> nodesOf(const MSelectionList& list)
{
    std::vector<host::NodePtr> nodes;
    for (const MSelectionList::Item& item : list.hostItems())
        if (auto node = std::dynamic_pointer_cast<host::Node>(item.node.hostObject())) nodes.push_back(node);
    return nodes;
}

bool contains(const std::vector<host::NodePtr>& nodes, const host::NodePtr& node)
{
    return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

}  // namespace

// The result text of the MEL run is discarded here, so only the status reaches the caller.
MStatus MGlobal::executeCommand(const MString& command, bool displayEnabled, bool undoEnabled)
{
    std::string result;
    return host::runMelCommand(command.asChar(), displayEnabled, undoEnabled, result);
}

MStatus MGlobal::executeCommand(const MString& command, MString& result, bool displayEnabled, bool undoEnabled)
{
    std::string text;
    const MStatus status = host::runMelCommand(command.asChar(), displayEnabled, undoEnabled, text);
    // result is assigned even on failure; runMelCommand clears the text when a run fails, so the
    // caller then gets an empty string.
    result = MString(text);
    return status;
}

MString MGlobal::executeCommandStringResult(const MString& command, bool displayEnabled, bool undoEnabled,
                                            MStatus* ReturnStatus)
{
    std::string text;
    const MStatus status = host::runMelCommand(command.asChar(), displayEnabled, undoEnabled, text);
    // ReturnStatus may be null. The text is returned either way and is empty when the run failed.
    if (ReturnStatus) *ReturnStatus = status;
    return MString(text);
}

// Rebuilds dest from the scene's selection, in its order. A DAG node goes in as a path found by
// getAPathTo and is left out when no path is found; any other node goes in as a plain object. The
// second argument is ignored.
MStatus MGlobal::getActiveSelectionList(MSelectionList& dest, bool)
{
    dest.clear();
    for (const host::NodePtr& node : host::currentScene().selection) {
        if (node->isDag()) {
            MDagPath path;
            if (MDagPath::getAPathTo(MObject(node), path)) dest.add(path);
        } else {
            dest.add(MObject(node));
        }
    }
    return MStatus::kSuccess;
}

// Changes the scene's selection by src according to the mode, and always succeeds. Example for
// kXORWithList: selection [A,B] and given [B,C] give [A,C], because B is found and erased and C is
// appended.
MStatus MGlobal::setActiveSelectionList(const MSelectionList& src, ListAdjustment listAdjustment)
{
    std::vector<host::NodePtr>& selection = host::currentScene().selection;
    const std::vector<host::NodePtr> given = nodesOf(src);
    switch (listAdjustment) {
    case kReplaceList:
        // Duplicates in src collapse to their first occurrence.
        selection.clear();
        for (const host::NodePtr& node : given)
            if (!contains(selection, node)) selection.push_back(node);
        break;
    case kAddToList:
        for (const host::NodePtr& node : given)
            if (!contains(selection, node)) selection.push_back(node);
        break;
    // The given nodes come first in their own order, then the old selection without them. For
    // example, selection [A,B,C] and given [C,D] give [C,D,A,B].
    case kAddToHeadOfList: {
        std::vector<host::NodePtr> head;
        for (const host::NodePtr& node : given)
            if (!contains(head, node)) head.push_back(node);
        for (const host::NodePtr& node : selection)
            if (!contains(head, node)) head.push_back(node);
        selection = head;
        break;
    }
    case kRemoveFromList:
        // Erase-remove keeps the remaining nodes in their old order.
        selection.erase(std::remove_if(selection.begin(), selection.end(),
                                       [&](const host::NodePtr& node) { return contains(given, node); }),
                        selection.end());
        break;
    case kXORWithList:
        // Each given node toggles: it is erased where it is, or appended at the end when absent. A
        // node given twice is therefore toggled back.
        for (const host::NodePtr& node : given) {
            auto found = std::find(selection.begin(), selection.end(), node);
            if (found == selection.end()) selection.push_back(node);
            else selection.erase(found);
        }
        break;
    }
    return MStatus::kSuccess;
}

MGlobal::MMayaState MGlobal::mayaState(MStatus* ReturnStatus)
{
    // The state comes from the command services. It is kInteractive until setMayaState changes it
    // or a reset restores it.
    setStatus(ReturnStatus, MStatus::kSuccess);
    return host::currentMayaState();
}

namespace host {

// Clears the shared state of each service (recorded commands, dialogs, texts, translators and the
// rest) so that nothing carries over to the next run.
void resetServices()
{
    resetCommandServices();
    resetProgressServices();
    resetStreamServices();
    resetPluginServices();
}

}  // namespace host
