// Running the export commands as a user would, and reading what they wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <picojson.h>

#include "gltf_validator.h"
#include "run_command.h"

namespace tarnwick_test {

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

inline CommandResult runCommand(const std::vector<std::string>& words)
{
    std::string command;
    for (const std::string& w : words) command += shellQuote(w) + " ";
    command += "2>&1 </dev/null";
    const auto [exitCode, output] = runCommand(command, "");
    return CommandResult{exitCode, output};
}

inline picojson::value readJson(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    picojson::value value;
    const std::string error = picojson::parse(value, text.str());
    EXPECT_TRUE(error.empty()) << file << ": " << error;
    return value;
}

inline std::string binaryPath(const std::string& name) { return std::string(TARNWICK_BINARY_DIR) + "/bin/" + name; }

// The JSON chunk of a binary glTF container and the length of its BIN chunk; false when the
// file is no well-formed container.
inline bool readContainer(const std::filesystem::path& file, picojson::value& json, std::uint32_t& binLength)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto word = [&](size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    if (bytes.size() < 20 || word(0) != 0x46546C67u || word(8) != bytes.size()) return false;
    const std::uint32_t jsonLength = word(12);
    if (word(16) != 0x4E4F534Au || 20 + jsonLength > bytes.size()) return false;
    const std::string text(bytes.data() + 20, jsonLength);
    if (!picojson::parse(json, text).empty()) return false;
    binLength = 0;
    const size_t bin = 20 + jsonLength;
    if (bin + 8 <= bytes.size()) {
        if (word(bin + 4) != 0x004E4942u) return false;
        binLength = word(bin);
    }
    return true;
}

}  // namespace tarnwick_test
