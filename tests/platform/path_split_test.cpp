/*
 * Checks that splitPath divides a path into drive, directory, file name and extension for slash
 * and backslash separators, a drive with no directory, a trailing separator, a leading dot and the
 * empty string. It also checks that splitPath cuts the directory and the file name at 255
 * characters. A third test checks that splitWholePath gives the same four parts on short paths but
 * keeps long parts whole.
 */
#include "platform/path_split.h"

#include <gtest/gtest.h>
#include "row_names.h"

namespace {

struct SplitCase {
    const char* path;
    const char* drive;
    const char* directory;
    const char* fileName;
    const char* extension;
};

class SplitPathTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPathTest, DividesLikeTheRuntimeSplitter) {
    const SplitCase& c = GetParam();
    const auto parts = ovo::platform::splitPath(c.path);
    EXPECT_EQ(parts.drive, c.drive);
    EXPECT_EQ(parts.directory, c.directory);
    EXPECT_EQ(parts.fileName, c.fileName);
    EXPECT_EQ(parts.extension, c.extension);
}

// Only the last dot of the name starts the extension: "file.tar.gz" gives "file.tar" and ".gz". A
// dot in the directory, as in "b.c/", gives no extension. ".hidden" is taken whole as the
// extension.
INSTANTIATE_TEST_SUITE_P(Paths, SplitPathTest, ::testing::Values(
    SplitCase{"C:\\work\\out\\scene.gltf", "C:", "\\work\\out\\", "scene", ".gltf"},
    SplitCase{"scene.gltf", "", "", "scene", ".gltf"},
    SplitCase{"/tmp/a/b.gltf", "", "/tmp/a/", "b", ".gltf"},
    SplitCase{"C:/a\\b/file.tar.gz", "C:", "/a\\b/", "file.tar", ".gz"},
    SplitCase{"C:/a/b.c/d", "C:", "/a/b.c/", "d", ""},
    SplitCase{"C:file", "C:", "", "file", ""},
    SplitCase{"dir/", "", "dir/", "", ""},
    SplitCase{".hidden", "", "", "", ".hidden"},
    SplitCase{"", "", "", "", ""}),
    [](const auto& info) { return tarnwick_test::placedRowName(info.index, info.param.path); });

TEST(SplitPath, CutsComponentsAtTheSplitterLimits) {
    const std::string longName(300, 'n');
    const std::string longDir = "/" + std::string(300, 'd') + "/";
    const auto parts = ovo::platform::splitPath(longDir + longName + ".png");
    // The directory is 302 characters ("/" plus 300 plus "/") and the name is 300, so both are cut
    // while ".png" is still found whole.
    EXPECT_EQ(parts.directory.size(), 255u);
    EXPECT_EQ(parts.fileName.size(), 255u);
    EXPECT_EQ(parts.extension, ".png");
}

TEST(SplitWholePath, DividesTheSameWayAndKeepsLongPartsWhole) {
    const std::string longName(300, 'n');
    const std::string longDir = "/" + std::string(300, 'd') + "/";
    const auto parts = ovo::platform::splitWholePath("C:" + longDir + longName + ".png");
    EXPECT_EQ(parts.drive, "C:");
    EXPECT_EQ(parts.directory, longDir);
    EXPECT_EQ(parts.fileName, longName);
    EXPECT_EQ(parts.extension, ".png");
    for (const char* path : {"C:\\work\\out\\scene.gltf", "/tmp/a/b.gltf", "C:/a/b.c/d", "dir/", ".hidden", ""}) {
        const auto whole = ovo::platform::splitWholePath(path);
        const auto limited = ovo::platform::splitPath(path);
        // Joining the parts with "|" lets one comparison cover all four, and the streamed path
        // names the failing case.
        EXPECT_EQ(whole.drive + "|" + whole.directory + "|" + whole.fileName + "|" + whole.extension,
                  limited.drive + "|" + limited.directory + "|" + limited.fileName + "|" + limited.extension)
            << path;
    }
}

}  // namespace
