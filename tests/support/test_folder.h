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

namespace tarnwick_test {

// The running test's name as one file-name component: a parameterised test's "Name/0" would
// otherwise make a nested folder, and removing the inner one would leave the outer behind.
inline std::string currentTestFileName() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
        if (c == '/' || c == '\\') c = '_';
    }
    return name;
}

}  // namespace tarnwick_test
