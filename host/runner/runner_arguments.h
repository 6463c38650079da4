#pragma once

#include <optional>
#include <string>
#include <vector>

// The two export commands share their command line: `tarnwick` loads a plug-in module and
// exports through a translator it registered; `tarnwick-export-kind` exports through an
// exporter of the output kind named by --kind.
enum class RunnerCommand { Runner, ExportKind };

// The command's name, as its messages start with it.
const char* commandName(RunnerCommand command);

// What the command line asks of the command.
struct RunnerArguments {
    bool help = false;
    bool listOnly = false;
    std::string pluginPath;  // empty: the default next to the command
    std::string translatorName;
    std::string kind;        // tarnwick-export-kind: "gltf", "glb" or "vrm"
    std::optional<std::string> options;
    bool optionsExact = false;  // --raw-options: the string goes to the writer as it is
    bool exportSelection = false;
    std::vector<std::string> selectNames;
    bool interactive = false;
    std::optional<std::string> dialogAnswer;
    int cancelAfter = -1;
    std::string scenePath;
    std::string outputPath;
};

// Reads the arguments after the command's name; on a fault returns false with a one-line error
// that ends with "(see --help)".
bool parseRunnerArguments(const std::vector<std::string>& args, RunnerArguments& parsed, std::string& error,
                          RunnerCommand command = RunnerCommand::Runner);

std::string runnerUsage(RunnerCommand command = RunnerCommand::Runner);
