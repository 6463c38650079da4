#pragma once

#include <optional>
#include <string>
#include <vector>

// What the command line asks of the runner.
struct RunnerArguments {
    bool help = false;
    bool listOnly = false;
    std::string pluginPath;  // empty: the default next to the command
    std::string translatorName;
    std::optional<std::string> options;
    bool exportSelection = false;
    std::vector<std::string> selectNames;
    bool interactive = false;
    std::optional<std::string> dialogAnswer;
    int cancelAfter = -1;
    std::string scenePath;
    std::string outputPath;
};

// Reads the arguments after the command's name; on a fault returns false with a one-line error.
bool parseRunnerArguments(const std::vector<std::string>& args, RunnerArguments& parsed, std::string& error);

std::string runnerUsage();
