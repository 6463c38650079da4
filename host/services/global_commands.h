#pragma once

#include <string>
#include <vector>

#include <maya/MGlobal.h>
#include <maya/MStatus.h>

namespace host {

// Runs MEL text with this host's few commands (refresh, uiRes, confirmDialog), records it and
// returns the last command's result. Unknown commands and malformed text fail with one line on
// the standard error stream.
MStatus runMelCommand(const std::string& text, bool displayEnabled, bool undoEnabled, std::string& result);

MGlobal::MMayaState currentMayaState();

// Each service's part of resetServices.
void resetCommandServices();
void resetProgressServices();
void resetStreamServices();
void resetPluginServices();

// Removes what a plug-in still has registered; returns the names removed.
std::vector<std::string> dropTranslatorsOf(const std::string& pluginName);

}  // namespace host
