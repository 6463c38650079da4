/*
 * Checks that getFileDirectory keeps everything up to and including the last slash or backslash, a
 * bare drive prefix included, and gives empty text when there is none.
 */
#include "gltf/file_directory.h"

#include <gtest/gtest.h>

TEST(GetFileDirectory, KeepsDriveAndTrailingSeparator) {
    const std::pair<const char*, const char*> rows[] = {
        {"C:\\work\\out\\scene.gltf", "C:\\work\\out\\"},
        {"scene.gltf", ""},
        {"/tmp/a/b.gltf", "/tmp/a/"},
        {"C:scene.gltf", "C:"},
        {"D:/mixed\\seps/x", "D:/mixed\\seps/"},
    };
    for (const auto& [path, expected] : rows) EXPECT_EQ(ovo::gltf::getFileDirectory(path), expected) << path;
}
