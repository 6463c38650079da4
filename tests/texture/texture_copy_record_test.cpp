// What the copy step records as written in this run: the driver decides from it which files a
// document may name, so a file an earlier export left in the folder must not count.
#include "maya/texture_file_table.h"

#include "model/options.h"
#include "test_images.h"

using namespace test_images;

namespace {

TEST(CopyStepRecord, OnlyFilesWrittenNowOrInPlaceCount) {
    TempFolder root;
    const std::string sources = root / "maps";
    const std::string work = root / "scene";
    fs::create_directories(sources);
    fs::create_directories(work);
    writePng(sources + "/big.png", pattern(300, 200, 3));
    writePng(sources + "/small.png", pattern(20, 20, 3));
    writePng(work + "/inplace.png", pattern(20, 20, 3));
    // Left by an earlier export: an output and a preview whose source is gone.
    writePng(work + "/gone.png", pattern(300, 200, 3));
    writePng(work + "/gone_s0.png", pattern(10, 10, 3));
    writePng(work + "/small_s0.png", pattern(10, 10, 3));

    TextureFileTable table;
    table.outputPaths[sources + "/big.png"] = work + "/big.png";
    table.outputPaths[sources + "/small.png"] = work + "/small.png";
    table.outputPaths[work + "/inplace.png"] = work + "/inplace.png";
    table.outputPaths[sources + "/gone.png"] = work + "/gone.png";
    ovo::Options::getGlobalOptions()->setInt("make_preload_texture", 1);
    copyTextureFiles(table);
    ovo::Options::getGlobalOptions()->setInt("make_preload_texture", 0);

    const struct Row {
        std::string output;
        bool present, preview;
    } rows[] = {
        {work + "/big.png", true, true},        // copied, and large enough for a preview
        {work + "/small.png", true, false},     // copied; too small, its old preview does not count
        {work + "/inplace.png", true, false},   // the source already is the output file
        {work + "/gone.png", false, false},     // only last export's copy is there
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.output);
        EXPECT_EQ(table.presentOutputs.count(row.output), row.present ? 1u : 0u);
        EXPECT_EQ(table.writtenPreviews.count(getPreloadTextureFileName(row.output)), row.preview ? 1u : 0u);
    }
}

}  // namespace
