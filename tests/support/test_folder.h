// A fixture with a fresh folder under the temporary directory for one test's files. The folder
// is removed after the test unless TARNWICK_KEEP_TEST_FILES is set, so a failing run's files
// can be looked at.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarnwick_test {

class TestFolder : public ::testing::Test {
protected:
    // Empties (or creates) the temporary folder `name` and makes it the test's folder.
    void makeFolder(const std::string& name) {
        folder = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        if (!std::getenv("TARNWICK_KEEP_TEST_FILES")) std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
};

}  // namespace tarnwick_test
