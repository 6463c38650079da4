// Runs a shell command for a test and collects what it writes to stdout.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <utility>

namespace tarnwick_test {

// The command's exit code (-1 when it did not exit normally, or could not start: the output is
// then `notStarted`) and its standard output. Redirections such as " 2>&1" belong to the command.
inline std::pair<int, std::string> runCommand(const std::string& command, const char* notStarted = "cannot start") {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, notStarted};
    char block[4096];
    std::size_t n;
    while ((n = fread(block, 1, sizeof block, pipe)) > 0) output.append(block, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace tarnwick_test
