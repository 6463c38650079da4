#pragma once

#include <maya/MStatus.h>
#include <maya/MString.h>

class MSelectionList;

// Host-wide services: MEL command execution, the active selection and the session state.
class MGlobal {
public:
    enum MMayaState {
        kBaseUIMode,   // running with a minimal user interface
        kInteractive,  // a user is at the host's user interface
        kBatch,        // no user interface
        kLibraryApp,   // a stand-alone application using the host's libraries
    };

    enum ListAdjustment {
        kReplaceList,
        kXORWithList,
        kAddToList,
        kRemoveFromList,
        kAddToHeadOfList,
    };

    // Runs MEL text. The display flag asks for the command to be echoed, the undo flag for it
    // to enter the undo queue; this host has no script editor or undo queue and only records both.
    static MStatus executeCommand(const MString& command, bool displayEnabled = false, bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, MString& result, bool displayEnabled = false,
                                  bool undoEnabled = false);
    static MString executeCommandStringResult(const MString& command, bool displayEnabled = false,
                                              bool undoEnabled = false, MStatus* ReturnStatus = nullptr);

    static MStatus getActiveSelectionList(MSelectionList& dest, bool orderedSelectionIfAvailable = false);
    static MStatus setActiveSelectionList(const MSelectionList& src, ListAdjustment listAdjustment = kReplaceList);

    static MMayaState mayaState(MStatus* ReturnStatus = nullptr);
};
