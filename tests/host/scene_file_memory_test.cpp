// A scene file larger than the memory there is to read it gets its one line, never a crash (the
// text used to be read into a buffer whose allocation was not checked).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/scene.h"
#include "host/scene_file.h"
#include "test_folder.h"

namespace {

namespace fs = std::filesystem;

class SceneFileMemory : public tarnwick_test::TestFolder {};

TEST_F(SceneFileMemory, AFileLargerThanMemoryIsRefusedWithOneLine)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator stops the process on a request this large";
#endif
    // Where every allocation is granted, the test would read terabytes instead.
    std::ifstream overcommit("/proc/sys/vm/overcommit_memory");
    std::string mode;
    if (!(overcommit >> mode) || mode == "1") GTEST_SKIP() << "the system grants every allocation";

    makeFolder("tarnwick_scene_file_memory_" + tarnwick_test::currentTestFileName());
    const fs::path file = folder / "huge.json";
    std::ofstream(file) << R"({"format": "tarnwick-scene"})";
    std::error_code sparse;
    fs::resize_file(file, (std::uintmax_t(1) << 44) - (std::uintmax_t(1) << 20), sparse);  // 16 TiB, holding no blocks
    if (sparse) GTEST_SKIP() << "no sparse file of that size here: " << sparse.message();

    std::string error;
    EXPECT_FALSE(host::loadSceneFile(file.string(), &error));
    EXPECT_EQ(error, file.string() + ": cannot be loaded: not enough memory to read it");
    EXPECT_TRUE(host::currentScene().nodes().empty());
}

}  // namespace
