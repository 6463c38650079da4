// The packer on documents it was not meant to get: nesting deep enough to exhaust the parser's
// stack, and uris that would embed a file from outside the document's folder. Each is refused
// (false) without a crash and without reading the outside file; uris inside the folder still pack.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "gltf/glb.h"

namespace fs = std::filesystem;

namespace {

struct UriRow {
    const char* uri;
    bool packs;
};

class GlbPackHostile : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("tarnwick_glb_hostile_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        dir = root / "work";
        fs::create_directories(dir / "sub");
        write(dir / "scene.bin", std::string(16, 'b'));
        write(dir / "inside.png", "inside bytes");
        write(dir / "sub" / "inside.png", "inside bytes");
        write(root / "secret.png", "SECRET BYTES");
        write(dir / "12:30.png", "inside bytes");
        write(dir / "sub" / "12:30.png", "inside bytes");
    }
    void TearDown() override { fs::remove_all(root); }
    static void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    std::string container() const {
        std::ifstream in(root / "out.glb", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool pack(const std::string& document) {
        write(dir / "scene.gltf", document);
        return ovo::gltf::convertGltfToGlb((dir / "scene.gltf").string(), (root / "out.glb").string());
    }
    fs::path root, dir;
};

std::string documentWith(const std::string& bufferUri, const std::string& imageUri) {
    return R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":16,"uri":")" + bufferUri +
           R"("}],"bufferViews":[{"buffer":0,"byteLength":16}],"images":[{"uri":")" + imageUri + R"("}]})";
}

TEST_F(GlbPackHostile, UrisLeavingTheDocumentFolderAreRefused) {
    const std::string secret = (root / "secret.png").string();
    const UriRow rows[] = {
        {"inside.png", true},
        {"./inside.png", true},
        {"sub/inside.png", true},
        {"sub/../inside.png", false},  // any ".." part: the writer never makes one
        {"../secret.png", false},
        {"sub/../../secret.png", false},
        {"..\\\\secret.png", false},
        {"%2e%2e/secret.png", false},
        {"%2E%2E%2Fsecret.png", false},
        {"file:///etc/passwd", false},
        {"C:/secret.png", false},
        {"c:secret.png", false},
        {"12:30.png", false},  // a bare ":" in the first segment is a scheme's, never a file name's
        {"12%3A30.png", true},  // an encoded one is part of the name
        {"sub/12%3A30.png", true},
        {"sub/12:30.png", true},
    };
    for (const UriRow& row : rows) {
        EXPECT_EQ(pack(documentWith("scene.bin", row.uri)), row.packs) << row.uri;
        EXPECT_EQ(container().find("SECRET"), std::string::npos) << row.uri;
    }
    // An absolute path, and a buffer outside the folder.
    EXPECT_FALSE(pack(documentWith("scene.bin", secret)));
    EXPECT_FALSE(pack(documentWith("../secret.png", "inside.png")));
    EXPECT_FALSE(pack(documentWith("/etc/passwd", "inside.png")));
    EXPECT_EQ(container().find("SECRET"), std::string::npos);
}

// The writer encodes ":" as "%3A" (a texture 12:30.png, an output "avatar 12:30" whose buffer is
// named after it); such a document packs with both files embedded.
TEST_F(GlbPackHostile, EncodedColonsNameFilesInTheDocumentFolder) {
    write(dir / "avatar 12:30.bin", std::string(16, 'c'));
    write(dir / "12:30.png", "colon image bytes");
    ASSERT_TRUE(pack(documentWith("avatar%2012%3A30.bin", "12%3A30.png")));
    const std::string bytes = container();
    EXPECT_NE(bytes.find(std::string(16, 'c') + "colon image bytes"), std::string::npos);
    EXPECT_EQ(bytes.find("%3A"), std::string::npos) << "no uri is left in the container";
}

TEST_F(GlbPackHostile, NestingDeeperThanADocumentNeedsIsRefused) {
    struct Row {
        const char* name;
        std::string text;
        bool packs;
    };
    std::string deepObjects = R"({"asset":{"version":"2.0"},"extras":)";
    for (int i = 0; i < 60000; ++i) deepObjects += R"({"a":)";
    std::string deepMixed = R"({"asset":{"version":"2.0"},"extras":)";
    for (int i = 0; i < 60; ++i) deepMixed += R"([{"a":)";
    std::string shallow = documentWith("scene.bin", "inside.png");
    std::string bracketsInAString = shallow;
    bracketsInAString.insert(1, R"("extras":")" + std::string(500, '[') + R"(\"{{{{",)");
    const Row rows[] = {
        {"60000 nested objects", deepObjects, false},
        {"120 levels of arrays and objects", deepMixed, false},
        {"brackets inside a string", bracketsInAString, true},
        {"an ordinary document", shallow, true},
    };
    for (const Row& row : rows) EXPECT_EQ(pack(row.text), row.packs) << row.name;
}

}  // namespace
