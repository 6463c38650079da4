#pragma once

#include <string>

#include <maya/MString.h>

// Plain glTF output, interactive session, an output folder of that name already there: ask the
// user whether it may be overwritten. False only when the user answered No.
bool confirmOverwrite(const std::string& outputPath);

// One of the host's localized interface texts, by its resource key.
MString getUIString(const MString& key);

// The folder an export writes into. Binary kinds: a new, empty folder with a fresh name in the
// system's temporary folder, created here atomically so that no other process can take the name
// in between; empty when it could not be made. Plain glTF: the output path without its extension
// (not created here).
std::string getWorkingFolder(const std::string& outputPath);

// 0 when a file can be made in the folder (one is made and removed again), else the system's
// error number: a read-only folder would fail every texture copy and the document alike.
int folderWriteError(const std::string& folder);

// Delete the folder and everything in it. Silent; whatever cannot be deleted stays.
void removeDirectory(const std::string& folder);
