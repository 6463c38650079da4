// Runs the Khronos glTF validator (tools/validate.mjs, npm package gltf-validator) on a file.
// Tests call validateWithKhronos(path) and expect ok(): the validator ran and found no error.
#pragma once

#include <string>
#include <tuple>

#include "run_command.h"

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
    std::tie(result.exitCode, result.output) = runCommand(command, "cannot start node");
    return result;
}

}  // namespace tarnwick_test
