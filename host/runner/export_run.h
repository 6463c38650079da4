#pragma once

#include <functional>
#include <string>
#include <vector>

#include <maya/MFileObject.h>
#include <maya/MPxFileTranslator.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include "option_string.h"
#include "runner_arguments.h"

// The exit statuses of both export commands.
enum ExitCode { kExitSuccess = 0, kExitExportFailed = 1, kExitSetupFailed = 2, kExitCancelled = 130 };

// One-line messages of a command, each starting with its name.
class CommandMessages {
public:
    explicit CommandMessages(RunnerCommand command) : command_(command) {}
    void error(const std::string& line) const;
    void warning(const std::string& line) const;

private:
    RunnerCommand command_;
};

// The file name of an output path split as the exporters split it: the directory up to the last
// "/" or "\", the extension from the last "." of the name, the stem between.
struct OutputPathParts {
    std::string directory, stem, extension;
};
OutputPathParts splitOutputPath(const std::string& path);

// What one export goes through.
struct ExportTarget {
    std::string description;     // after the output in messages: through "VRM Export", as binary glTF
    std::string defaultOptions;  // the registered default options string
    std::string extension;       // of the files the exporter writes: ".vrm"
    OutputKind kind = OutputKind::PlainGltf;  // what the exporter writes, for the keys it fixes
    // The file the exporter writes for an absolute output path and the options string it gets.
    std::function<std::string(const std::string& output, const std::string& options)> writtenPath;
    std::function<MStatus(const MFileObject& file, const MString& options, MPxFileTranslator::FileAccessMode mode)> write;
};

// Checks made before anything is loaded: the output names a file, and neither an existing folder
// nor a name without a stem; the temporary folder is a folder in which one can be made, when the
// export builds its file there; --answer names a button. False with a one-line error; warnings for requests that have no effect.
bool checkExportRequest(const RunnerArguments& args, bool usesTemporaryFolder, std::string& error,
                        std::vector<std::string>& warnings);

// Loads the scene file, applies the selection, session and options, runs the export with
// Ctrl-C caught, and reports the result; returns the exit status.
int runExport(const RunnerArguments& args, RunnerCommand command, const ExportTarget& target);

// Whether Ctrl-C ended the export; the command then ends by the interrupt itself, once it has
// cleaned up, so that a calling shell stops too.
bool interruptedByUser();
[[noreturn]] void endByInterrupt();
