// Runs the Khronos glTF validator (tools/validate.mjs, npm package gltf-validator) on a file.
// Tests call validateWithKhronos(path) and expect ok(): the validator ran and found no error.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace tarnwick_test {

struct ValidatorResult {
    int exitCode = -1;     // 0 no errors, 1 errors found, 2 or other: could not validate
    std::string output;    // summary line and one line per error
    bool ok() const { return exitCode == 0; }
};

inline std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

inline ValidatorResult validateWithKhronos(const std::string& file) {
    ValidatorResult result;
    const std::string command = "node " + shellQuote(std::string(TARNWICK_TOOLS_DIR) + "/validate.mjs") +
                                " " + shellQuote(file) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        result.output = "cannot start node";
        return result;
    }
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace tarnwick_test
