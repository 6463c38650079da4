// A scene file larger than the memory there is to read it gets its one line, never a crash (the
// text used to be read into a buffer whose allocation was not checked).
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_peak_memory.h"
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

// A long animation curve costs the memory of its text and of its keys, not a value of the
// file's own for every key and every number in it (about 450 bytes a key, where the host keeps
// 24).
TEST_F(SceneFileMemory, ALongCurveCostsTheTextAndItsKeys)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators keep freed memory aside";
#endif
    makeFolder("tarnwick_scene_file_memory_" + tarnwick_test::currentTestFileName());
    const fs::path file = folder / "long_curve.json";
    constexpr int kKeys = 400000;
    {
        std::string text = R"({"format": "tarnwick-scene", "nodes": [{"name": "a", "type": "transform"}],)"
                           R"( "animCurves": [{"name": "x", "drives": "a.translateX", "keys": [)";
        char number[32];
        for (int k = 0; k < kKeys; ++k) {
            text += k ? ",[" : "[";
            text.append(number, std::to_chars(number, number + sizeof number, k / 24.0).ptr);
            text += ",";
            text.append(number, std::to_chars(number, number + sizeof number, 0.001 * (k % 977) - 0.5).ptr);
            text += k % 5 == 0 ? ",\"step\"]" : "]";
        }
        text += "]}]}";
        std::ofstream(file, std::ios::binary) << text;
    }
    const long long textBytes = static_cast<long long>(fs::file_size(file));
    const long long growth = tarnwick_test::childPeakGrowth([&] {
        std::string error;
        return host::loadSceneFile(file.string(), &error) && host::node("x")->keys.size() == kKeys;
    });
    ASSERT_GE(growth, 0) << "the child process failed";
    // The text and 24 bytes a key, with room for the allocator and the rest of the scene.
    EXPECT_LT(growth, textBytes + 64LL * kKeys + (8 << 20)) << "text " << textBytes << " bytes";
}

}  // namespace
