/*
 * Tests copyTextureFiles, which takes a TextureFileTable mapping each source path to an output
 * path and writes those outputs. The tests cover byte copies, format conversions and, when the
 * global make_preload_texture option is 1, "_s0" preview files of large images. Each test builds
 * its own table inside a fresh TempFolder, with sources under "maps" and outputs under "scene".
 * Results are checked by comparing bytes, decoded pixels or the exact listing of the output
 * folder. Options live in a global Options object, so the fixture puts back the two it touches
 * after every test.
 */
#include "maya/texture_file_table.h"

#include "model/options.h"
#include "test_images.h"

using namespace test_images;

namespace {

class CopyStep : public ::testing::Test {
protected:
    TempFolder root;
    // sources and work are built from root during member initialisation, so root has to stay
    // declared above them.
    std::string sources = root / "maps";
    std::string work = root / "scene";

    // Both folders must exist before a test body writes its images into them.
    void SetUp() override {
        fs::create_directories(sources);
        fs::create_directories(work);
    }
    // The options are global and outlive the test, so a test that turns on previews or conversion
    // would otherwise change the names and files of the tests that run after it.
    void TearDown() override {
        auto options = ovo::Options::getGlobalOptions();
        options->setInt("make_preload_texture", 0);
        options->setInt("convert_texture_format", 0);
    }
    // Turns preview writing on or off for the next copyTextureFiles call.
    void previews(bool on) { ovo::Options::getGlobalOptions()->setInt("make_preload_texture", on ? 1 : 0); }
};

}  // namespace

// Covers four cases. Same extension gives an exact byte copy. TIFF to PNG keeps every pixel value.
// A 20 × 20 image gets no preview. A source that does not exist leaves its output absent and does
// not stop the other entries.
TEST_F(CopyStep, CopiesConvertsAndMakesPreviewsFromTheSource) {
    writePng(sources + "/wood.png", pattern(300, 200, 3));
    writeTiff(sources + "/stone.tif", pattern(40, 30, 4));
    writePng(sources + "/small.png", pattern(20, 20, 3));
    TextureFileTable table;
    table.outputPaths[sources + "/wood.png"] = work + "/wood.png";
    table.outputPaths[sources + "/stone.tif"] = work + "/stone.png";
    table.outputPaths[sources + "/small.png"] = work + "/small.png";
    table.outputPaths[sources + "/missing.png"] = work + "/missing.png";
    previews(true);

    copyTextureFiles(table);

    EXPECT_EQ(readBytes(work + "/wood.png"), readBytes(sources + "/wood.png"));
    Pixels stone, stoneSource, preview;
    ASSERT_TRUE(readBack(work + "/stone.png", stone));
    ASSERT_TRUE(readBack(sources + "/stone.tif", stoneSource));
    EXPECT_EQ(stone.data, stoneSource.data);
    ASSERT_TRUE(readBack(work + "/wood_s0.png", preview));
    // Scaling the longer side from 300 to 128 gives 128 × 85 for the preview, because 200 × 128 /
    // 300 = 85.3, which shrinkImageFile floors to 85.
    EXPECT_EQ(preview.width, 128);
    EXPECT_EQ(preview.height, 85);
    // Comparing the whole listing also proves that no preview was written for small.png and no
    // file for missing.png.
    EXPECT_EQ(listFolder(work), (std::set<std::string>{"wood.png", "wood_s0.png", "stone.png", "small.png"}))
        << "small images get no preview and a missing source leaves its output missing";
}

TEST_F(CopyStep, PreviewsOnlyWhenAsked) {
    writePng(sources + "/wood.png", pattern(300, 200, 3));
    TextureFileTable table;
    table.outputPaths[sources + "/wood.png"] = work + "/wood.jpg";
    // Set explicitly rather than left to the default, so the test still checks the off case
    // whatever state earlier code left.
    ovo::Options::getGlobalOptions()->setInt("make_preload_texture", 0);
    copyTextureFiles(table);
    EXPECT_EQ(listFolder(work), std::set<std::string>{"wood.jpg"});
}

// The two spellings name one file only once the paths are normalised. Both the copy onto itself
// and the preview must be skipped, even with previews on.
TEST_F(CopyStep, ASourceThatIsItsOwnOutputIsLeftAlone) {
    writePng(work + "/wood.png", pattern(300, 200, 3));
    const std::string before = readBytes(work + "/wood.png");
    TextureFileTable table;
    // Spelled differently, the same file once made absolute.
    table.outputPaths[work + "/./wood.png"] = root / "scene/../scene/wood.png";
    previews(true);
    copyTextureFiles(table);
    EXPECT_EQ(readBytes(work + "/wood.png"), before);
    EXPECT_EQ(listFolder(work), std::set<std::string>{"wood.png"}) << "no copy onto itself and no preview";
}

TEST_F(CopyStep, RelativePathsAreResolvedFromTheCurrentFolder) {
    writePng(sources + "/wood.png", pattern(8, 8, 3));
    const fs::path current = fs::current_path();
    // Relative table entries only resolve if the working folder is root during the copy.
    fs::current_path(root.path());
    TextureFileTable table;
    table.outputPaths["maps/wood.png"] = "scene/wood.png";
    copyTextureFiles(table);
    // The working folder is restored before the checks run, so later tests do not start inside the
    // temporary folder.
    fs::current_path(current);
    EXPECT_EQ(readBytes(work + "/wood.png"), readBytes(sources + "/wood.png"));
}

// Runs one export and then repeats it with changed sources. The second run must overwrite the old
// copy, the converted JPEG and both previews instead of keeping files that already exist.
TEST_F(CopyStep, ASecondExportReplacesOutdatedCopies) {
    TextureFileTable table;
    table.outputPaths[sources + "/wood.png"] = work + "/wood.png";
    table.outputPaths[sources + "/bark.png"] = work + "/bark.jpg";
    previews(true);
    writePng(sources + "/wood.png", uniform(300, 300, {10, 20, 30}));
    writePng(sources + "/bark.png", uniform(300, 300, {10, 20, 30}));
    copyTextureFiles(table);

    // The user changes the textures and exports into the same folder again.
    writePng(sources + "/wood.png", uniform(300, 300, {200, 100, 50}));
    writePng(sources + "/bark.png", uniform(300, 300, {200, 100, 50}));
    copyTextureFiles(table);

    EXPECT_EQ(readBytes(work + "/wood.png"), readBytes(sources + "/wood.png"));
    for (const std::string name : {"wood_s0.png", "bark.jpg", "bark_s0.jpg"}) {
        Pixels result;
        ASSERT_TRUE(readBack(work + "/" + name, result)) << name;
        // JPEG is lossy, so the first byte of the red channel is only required to be within 8 of
        // the new value 200. The old value was 10.
        EXPECT_NEAR(result.data[0], 200, 8) << name;
    }
    EXPECT_EQ(listFolder(work), (std::set<std::string>{"wood.png", "wood_s0.png", "bark.jpg", "bark_s0.jpg"}));
}

// work/wood.png is both the planned output for maps/wood.png and a source of its own. wood_2.png's
// preview name is also an existing source. The expectations show that neither source file is
// replaced by the copy or the preview.
TEST_F(CopyStep, NeverWritesOverAnotherSourceOfTheExport) {
    // The scene uses maps/wood.png and also a texture that lies in the output folder as wood.png;
    // the first took the name wood.png, the second became wood_2.png.
    writePng(sources + "/wood.png", uniform(300, 300, {1, 2, 3}));
    writePng(work + "/wood.png", uniform(300, 300, {250, 250, 250}));
    writePng(work + "/wood_2_s0.png", uniform(8, 8, {9, 9, 9}));
    const std::string users = readBytes(work + "/wood.png");
    const std::string usersPreviewName = readBytes(work + "/wood_2_s0.png");
    TextureFileTable table;
    table.outputPaths[sources + "/wood.png"] = work + "/wood.png";
    table.outputPaths[work + "/wood.png"] = work + "/wood_2.png";
    table.outputPaths[work + "/wood_2_s0.png"] = work + "/wood_2_s0_2.png";
    previews(true);
    copyTextureFiles(table);
    EXPECT_EQ(readBytes(work + "/wood.png"), users);
    EXPECT_EQ(readBytes(work + "/wood_2.png"), users);
    EXPECT_EQ(readBytes(work + "/wood_2_s0.png"), usersPreviewName);
}

// Full paths longer than the 260 characters the platform's buffers held are used as they are: copies
// and stb conversions reach them; the imaging route (TIFF and BMP) refuses paths of more than 260
// UTF-16 units, so such an output stays missing, as any failed conversion does.
TEST_F(CopyStep, FullPathsBeyond260CharactersAreUsedWhole) {
    std::string deep = work;
    while (deep.size() <= 300) deep += "/" + std::string(60, 'f');
    fs::create_directories(deep);
    writePng(sources + "/wood.png", pattern(30, 20, 3));
    writeTiff(sources + "/stone.tif", pattern(30, 20, 3));
    const struct {
        std::string source, output;
        bool written;
    } rows[] = {
        {sources + "/wood.png", deep + "/wood.png", true},     // byte copy
        {sources + "/wood.png", deep + "/wood_2.jpg", true},   // stb conversion
        {sources + "/stone.tif", deep + "/stone.png", false},  // imaging route
    };
    // A table maps each source to one output, so each row gets a table of its own.
    for (const auto& row : rows) {
        // A fresh table per row keeps one row's outputs out of the next row's run.
        TextureFileTable one;
        one.outputPaths[row.source] = row.output;
        copyTextureFiles(one);
        EXPECT_EQ(fs::exists(row.output), row.written) << row.output.substr(row.output.rfind('/'));
    }
    Pixels copied;
    ASSERT_TRUE(readBack(deep + "/wood_2.jpg", copied));
    EXPECT_EQ(copied.width, 30);
    EXPECT_EQ(readBytes(deep + "/wood.png"), readBytes(sources + "/wood.png"));
    // The refused TIFF conversion leaves no partial or temporary file behind in the deep folder.
    EXPECT_EQ(listFolder(deep), (std::set<std::string>{"wood.png", "wood_2.jpg"}));
}
