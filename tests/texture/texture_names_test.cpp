/*
 * Tests the naming rules for texture files. It covers how paths split into file name, stem and
 * path without extension, and how getOutputTextureName swaps the extension according to the global
 * convert_texture_format option. It also checks how getPreloadTextureFileName names previews and
 * how TextureFileTable::makeUniqueName numbers stems that collide. The two local registration
 * helpers ask makeUniqueName for a name, apply the format's extension, place the file in folder
 * "W" and then record the stem in the table. Recording the stem is what lets later sources with
 * the same stem see the collision. WithTextureFormat sets the global format back to 0 after each
 * test.
 */
#include "maya/texture_file_table.h"

#include "model/options.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Registers a source as the mesh export step does: output name from makeUniqueName, then the
// output stem marked as used.
std::string registerSource(TextureFileTable& table, const std::string& workingFolder, const std::string& source) {
    // A source that is already registered gets its recorded output back and leaves the counters
    // alone. The last entry of the sequence test depends on this.
    const auto known = table.outputPaths.find(source);
    if (known != table.outputPaths.end()) return known->second;
    // Uniqueness is decided on the source's stem before the format changes the extension. Only
    // then is the file name moved under the working folder.
    const std::string output = workingFolder + "/" + getFileName(getOutputTextureName(table.makeUniqueName(source)));
    table.outputPaths[source] = output;
    // Without recording the stem, every later "wood" source would get the same unnumbered name
    // back.
    table.usedStems.insert(getFileNameWithoutExtension(output));
    return output;
}

class WithTextureFormat : public ::testing::Test {
protected:
    // Writes the option into the global Options, which is why TearDown has to reset it.
    void setFormat(int value) { ovo::Options::getGlobalOptions()->setInt("convert_texture_format", value); }
    void TearDown() override { setFormat(0); }
};

}  // namespace

// The rows pin down several edge cases. A dot inside a folder name is not an extension. A trailing
// separator gives an empty name, and an empty path gives empty parts. Both "/" and "\\" count as
// separators.
TEST(PathParts, FollowTheRunTimeSplitter) {
    struct Row {
        std::string path, fileName, withoutExtension, pathWithoutExtension;
    };
    const std::vector<Row> rows = {
        {"C:/a/file.tar.gz", "file.tar.gz", "file.tar", "C:/a/file.tar"},
        {"C:/a/b.c/d", "d", "d", "C:/a/b.c/d"},
        {"C:\\maps\\wood.png", "wood.png", "wood", "C:\\maps\\wood"},
        {"./wood.png", "wood.png", "wood", "./wood"},
        {"wood", "wood", "wood", "wood"},
        {"/out/scene.gltf", "scene.gltf", "scene", "/out/scene"},
        {"/out/folder/", "", "", "/out/folder/"},
        {"", "", "", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(getFileName(row.path), row.fileName) << row.path;
        EXPECT_EQ(getFileNameWithoutExtension(row.path), row.withoutExtension) << row.path;
        EXPECT_EQ(getPathWithoutExtension(row.path), row.pathWithoutExtension) << row.path;
    }
}

// Splitting has no length limit. Folder and name are kept whole past 260 characters.
TEST(PathParts, LongFoldersAndNamesStayWhole) {
    const std::string folder = "/work/" + std::string(300, 'f') + "/";
    const std::string name = std::string(280, 'n');
    EXPECT_EQ(getPathWithoutExtension(folder + name + ".gltf"), folder + name);
    EXPECT_EQ(getFileName(folder + name + ".png"), name + ".png");
    EXPECT_EQ(getFileNameWithoutExtension(folder + name + ".png"), name);
}

// The rows show the mapping. Format 1 gives ".jpg" and format 2 gives ".png". Formats 0, 3 and -1
// keep the source's extension. A path without an extension gains ".jpg" under format 1, and ".JPG"
// becomes ".jpg".
TEST_F(WithTextureFormat, OutputNameTakesTheAskedExtension) {
    struct Row {
        int format;
        std::string path, expected;
    };
    const std::vector<Row> rows = {
        {1, "C:/maps/wood.tga", "C:/maps/wood.jpg"}, {2, "C:/maps/wood.tga", "C:/maps/wood.png"},
        {0, "C:/maps/wood.tga", "C:/maps/wood.tga"}, {3, "C:/maps/wood.tga", "C:/maps/wood.tga"},
        {-1, "C:/maps/wood.tga", "C:/maps/wood.tga"}, {1, "C:/maps/wood", "C:/maps/wood.jpg"},
        {2, "C:/maps/wood.png", "C:/maps/wood.png"}, {1, "C:/maps/wood.JPG", "C:/maps/wood.jpg"},
    };
    for (const Row& row : rows) {
        setFormat(row.format);
        const std::string once = getOutputTextureName(row.path);
        EXPECT_EQ(once, row.expected) << row.format << " " << row.path;
        // The output name fed back in must come out unchanged, so renaming an already renamed file
        // is harmless.
        EXPECT_EQ(getOutputTextureName(once), once) << "applying twice changes nothing";
    }
}

// Only a lowercase ".png" keeps PNG. ".PNG", ".tga" and a missing extension all get a "_s0.jpg"
// preview. A dot inside the stem ("a.b") is kept.
TEST(PreloadName, KeepsPngAndTurnsEverythingElseIntoJpeg) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"./wood.png", "./wood_s0.png"}, {"./wood.jpg", "./wood_s0.jpg"}, {"./wood.tga", "./wood_s0.jpg"},
        {"./wood.PNG", "./wood_s0.jpg"}, {"C:\\w\\wood", "C:\\w\\wood_s0.jpg"},
        {"/tmp/work/a.b.png", "/tmp/work/a.b_s0.png"},
    };
    for (const auto& [path, expected] : rows) EXPECT_EQ(getPreloadTextureFileName(path), expected) << path;
}

TEST_F(WithTextureFormat, UniqueNamesNumberCollidingStemsWhateverFolderAndExtension) {
    TextureFileTable table;
    const std::vector<std::pair<std::string, std::string>> sequence = {
        {"C:/a/wood.png", "W/wood.png"},    {"D:/b/wood.png", "W/wood_2.png"},
        {"E:/c/wood.jpg", "W/wood_3.jpg"},  {"F:/d/wood_2.png", "W/wood_2_2.png"},
        {"C:/a/stone.png", "W/stone.png"},  {"G:/wood", "W/wood_4"},
        {"C:/a/wood.png", "W/wood.png"},  // registered before: its own output
    };
    for (const auto& [source, output] : sequence) EXPECT_EQ(registerSource(table, "W", source), output) << source;
    EXPECT_EQ(table.stemCounters, (std::map<std::string, int>{{"wood", 4}, {"wood_2", 2}}));
}

// A free stem returns the path unchanged, and a registered source returns its output, and neither
// creates a counter. brick_2 is never marked used, yet the next call still gives brick_3, because
// each call moves the counter on.
TEST(UniqueName, FreeStemsAndRegisteredSourcesLeaveTheCountersAlone) {
    TextureFileTable table;
    EXPECT_EQ(table.makeUniqueName("C:/maps/brick.png"), "C:/maps/brick.png") << "unchanged, folder included";
    table.outputPaths["C:/maps/brick.png"] = "W/brick.png";
    table.usedStems.insert("brick");
    EXPECT_EQ(table.makeUniqueName("C:/maps/brick.png"), "W/brick.png");
    EXPECT_TRUE(table.stemCounters.empty());
    EXPECT_EQ(table.makeUniqueName("C:\\other\\brick.tga"), "C:\\other\\brick_2.tga");
    EXPECT_EQ(table.makeUniqueName("C:\\other\\brick.tga"), "C:\\other\\brick_3.tga") << "each call advances";
}

TEST_F(WithTextureFormat, ConvertedNamesCollideByStemToo) {
    // With format 2, wood.tga and wood.jpg both become ".png" names. Their shared stem "wood"
    // numbers the second one as W/wood_2.png.
    setFormat(2);
    TextureFileTable table;
    EXPECT_EQ(registerSource(table, "W", "C:/a/wood.tga"), "W/wood.png");
    EXPECT_EQ(registerSource(table, "W", "C:/b/wood.jpg"), "W/wood_2.png");
}

namespace {

// Registers as the mesh export step does, reserving the output's stem (and, with previews, its
// preview's) through the table.
std::string registerReserving(TextureFileTable& table, const std::string& source) {
    // Unlike registerSource, this has no early return for known sources. It records the stem
    // through reserveStem, which with previewNamesReserved set also reserves the preview stem.
    const std::string output = "W/" + getFileName(getOutputTextureName(table.makeUniqueName(source)));
    table.outputPaths[source] = output;
    table.reserveStem(getFileNameWithoutExtension(output));
    return output;
}

}  // namespace

// A numbered name is handed out only when it is free: a wood_2.png met first keeps its file, and
// the second wood.png becomes wood_3.png instead of being written over it.
TEST(UniqueName, NumberedNamesSkipStemsAlreadyTaken) {
    TextureFileTable table;
    EXPECT_EQ(registerReserving(table, "C:/x/wood_2.png"), "W/wood_2.png");
    EXPECT_EQ(registerReserving(table, "C:/a/wood.png"), "W/wood.png");
    // The counter's next candidate, wood_2, was taken by the first source, so makeUniqueName goes
    // on to wood_3.
    EXPECT_EQ(registerReserving(table, "C:/b/wood.png"), "W/wood_3.png");
}

// With previews, each output's preview (stem + "_s0") is reserved as well, so a texture whose
// stem is another one's preview stem is numbered, whichever of the two comes first; without
// previews both keep their names.
TEST(UniqueName, PreviewNamesAreReservedAgainstCopiesAndTheReverse) {
    struct Row {
        bool previews;
        std::vector<std::pair<std::string, std::string>> sequence;  // source, output
    };
    // Take the first row. wood.png reserves "wood" and "wood_s0", so a/wood_s0.png gets wood_s0_2.
    // That in turn reserves "wood_s0_2_s0", and c/wood_s0_2.png then collides and gets
    // wood_s0_2_2. Without previews, wood and wood_s0 live side by side.
    const Row rows[] = {
        {true, {{"b/wood.png", "W/wood.png"}, {"a/wood_s0.png", "W/wood_s0_2.png"}, {"c/wood_s0_2.png", "W/wood_s0_2_2.png"}}},
        {true, {{"a/wood_s0.png", "W/wood_s0.png"}, {"b/wood.png", "W/wood_2.png"}, {"c/wood_2_s0.png", "W/wood_2_s0_2.png"}}},
        {true, {{"a/wood.png", "W/wood.png"}, {"b/wood.tga", "W/wood_2.tga"}, {"c/wood_2_s0.jpg", "W/wood_2_s0_2.jpg"}}},
        {false, {{"b/wood.png", "W/wood.png"}, {"a/wood_s0.png", "W/wood_s0.png"}}},
        {false, {{"a/wood_s0.png", "W/wood_s0.png"}, {"b/wood.png", "W/wood.png"}}},
    };
    for (const Row& row : rows) {
        TextureFileTable table;
        // Must be set before any registration, because reserveStem reads it when each stem is
        // recorded.
        table.previewNamesReserved = row.previews;
        for (const auto& [source, output] : row.sequence) {
            EXPECT_EQ(registerReserving(table, source), output) << source << (row.previews ? " with previews" : "");
        }
        // No output's preview is another output.
        std::set<std::string> stems;
        for (const auto& entry : table.outputPaths) stems.insert(getFileNameWithoutExtension(entry.second));
        // The invariant holds only when preview stems are reserved. The rows without previews are
        // built to break it.
        if (row.previews) {
            for (const auto& entry : table.outputPaths) {
                EXPECT_EQ(stems.count(getFileNameWithoutExtension(getPreloadTextureFileName(entry.second))), 0u) << entry.second;
            }
        }
    }
}
