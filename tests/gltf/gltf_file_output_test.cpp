// How the .gltf and .bin files reach the disk: whole or not at all, never through a link at an
// output name, the earlier pair kept when a write fails, and the system's reason in the message.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gltf/gltf_writer.h"
#include "gltf_validator.h"
#include "writer_test_support.h"

namespace ovo::gltf {
namespace {

namespace fs = std::filesystem;
using writer_test::at;
using writer_test::makeNode;
using writer_test::makeTriangleMesh;
using writer_test::readFile;
using writer_test::TempFolder;

std::shared_ptr<ovo::Node> sceneOfTriangles(int triangles) {
    auto root = makeNode("root", "scene.gltf");
    auto node = makeNode("cube", "|cube");
    node->setMesh(makeTriangleMesh("cubeShape", triangles, true));
    root->addChild(node);
    root->addMaterial(std::make_shared<ovo::Material>());
    return root;
}

std::shared_ptr<ovo::Options> plainBuffers() {
    auto o = std::make_shared<ovo::Options>();
    o->setInt("output_buffer", 0);
    return o;
}

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The document parses, names its buffer file beside it, and that file holds byteLength bytes.
void expectWholePair(const fs::path& gltf) {
    const picojson::value document = writer_test::readJson(gltf);
    const picojson::value& buffer = at(at(document, "buffers"), 0);
    const fs::path bin = gltf.parent_path() / buffer.get("uri").get<std::string>();
    ASSERT_TRUE(fs::is_regular_file(bin)) << bin;
    EXPECT_EQ(static_cast<double>(fs::file_size(bin)), buffer.get("byteLength").get<double>()) << gltf;
}

TEST(GltfFileOutput, LinksAtTheOutputNamesAreReplacedNotWrittenThrough) {
    struct Row {
        const char* name;
        std::vector<std::string> linked;  // output names with a link planted at them
        bool dangling;                    // the link names a file that does not exist yet
    };
    const Row rows[] = {
        {"document", {"scene.gltf"}, false},
        {"buffer", {"scene.bin"}, false},
        {"both", {"scene.gltf", "scene.bin"}, false},
        {"dangling buffer link", {"scene.bin"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder outside, out;
        for (const std::string& name : row.linked) {
            const fs::path target = outside.path() / ("victim-" + name);
            if (!row.dangling) writeText(target, "precious");
            fs::create_symlink(target, out.path() / name);
        }
        testing::internal::CaptureStderr();
        EXPECT_TRUE(writeGltf(out.file("scene.gltf"), sceneOfTriangles(2), plainBuffers()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        for (const std::string& name : row.linked) {
            EXPECT_FALSE(fs::is_symlink(out.path() / name)) << name;
            const fs::path target = outside.path() / ("victim-" + name);
            if (row.dangling) EXPECT_FALSE(fs::exists(target)) << target;
            else EXPECT_EQ(readFile(target), "precious") << target;
        }
        EXPECT_EQ(namesIn(out.path()), (std::set<std::string>{"scene.bin", "scene.gltf"}));
        expectWholePair(out.path() / "scene.gltf");
        const auto validation = tarnwick_test::validateWithKhronos(out.file("scene.gltf"));
        EXPECT_TRUE(validation.ok()) << validation.output;
    }
}

// A write that fails part way (here a file-size limit, as a full disk does) keeps the earlier
// pair byte for byte, leaves no temporary file and names the reason.
TEST(GltfFileOutput, AFailedWriteKeepsTheEarlierPairAndSaysWhy) {
    struct Row {
        const char* name;
        int triangles;     // size of the new scene
        rlim_t limit;      // bytes any one file may have
        const char* file;  // the file whose write fails, as the message names it
    };
    // 2000 triangles: a .bin of 2000*3*(12+12+8) + indices bytes, far above its document.
    const Row rows[] = {
        {"document too large", 2, 400, "glTF outputfile : "},
        {"buffer too large", 2000, 60000, "bin outputfile :"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder out;
        const std::string path = out.file("scene.gltf");
        writeText(out.path() / "scene.gltf", "earlier document");
        writeText(out.path() / "scene.bin", "earlier buffer");

        struct rlimit saved;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = saved;
        limited.rlim_cur = row.limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        testing::internal::CaptureStderr();
        const bool written = writeGltf(path, sceneOfTriangles(row.triangles), plainBuffers());
        const std::string errors = testing::internal::GetCapturedStderr();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        EXPECT_FALSE(written);
        const std::string failed = std::string(row.file)[0] == 'g' ? path : out.file("scene.bin");
        EXPECT_EQ(errors, "Couldn't write " + std::string(row.file) + failed + ": File too large\n");
        EXPECT_EQ(readFile(out.path() / "scene.gltf"), "earlier document");
        EXPECT_EQ(readFile(out.path() / "scene.bin"), "earlier buffer");
        EXPECT_EQ(namesIn(out.path()), (std::set<std::string>{"scene.bin", "scene.gltf"}));
    }
}

// Two writers of different scenes into one document at once: every state a reader can see is a
// whole document beside the buffer it was written with.
TEST(GltfFileOutput, ConcurrentWritersLeaveAWholeMatchingPair) {
    TempFolder out;
    const std::string path = out.file("scene.gltf");
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> writers;
        for (int triangles : {3, 40}) {
            writers.emplace_back([&, triangles] { EXPECT_TRUE(writeGltf(path, sceneOfTriangles(triangles), plainBuffers())); });
        }
        for (auto& writer : writers) writer.join();
        expectWholePair(path);
        EXPECT_EQ(namesIn(out.path()), (std::set<std::string>{"scene.bin", "scene.gltf"})) << "round " << round;
    }
    const auto validation = tarnwick_test::validateWithKhronos(path);
    EXPECT_TRUE(validation.ok()) << validation.output;
}

// Files appear with the permissions an ordinary new file gets, as they did when written in place.
TEST(GltfFileOutput, WrittenFilesGetTheUsualPermissions) {
    TempFolder out;
    const mode_t mask = umask(022);
    ASSERT_TRUE(writeGltf(out.file("scene.gltf"), sceneOfTriangles(2), plainBuffers()));
    umask(mask);
    for (const char* name : {"scene.gltf", "scene.bin"}) {
        const auto permissions = fs::status(out.path() / name).permissions();
        EXPECT_EQ(permissions, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_read)
            << name;
    }
}

}  // namespace
}  // namespace ovo::gltf
