// JPEG scans and the Huffman tables they decode with: a scan that names a table the file never
// defined is not given to the decoder (stb would decode it with whatever its table memory holds),
// while sequential and progressive files whose scans each find their tables convert as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/imaging.h"
#include "platform/stb_image_codec.h"
#include "test_folder.h"
#include "test_images.h"
#include "texture/texture_conversion.h"

namespace {

namespace fs = std::filesystem;
using namespace test_images;

// The progressive file (made with libjpeg's simple progression): its first scan codes DC values
// only and names AC table 0, which the file defines only later, for the AC scans.
const fs::path kProgressive = fs::path(TARNWICK_SOURCE_DIR) / "tests" / "texture" / "images" / "progressive-24x16.jpg";

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The table selector byte of the given component of the given scan (both counted from 0).
size_t scanSelectorAt(const std::string& jpeg, int scan, int component) {
    size_t at = 0;
    for (int found = -1; found < scan; ++found) {
        at = jpeg.find("\xff\xda", at == 0 ? 0 : at + 2);
        if (at == std::string::npos) return at;
    }
    return at + 6 + 2 * size_t(component);  // marker, length, component count, then (id, tables) pairs
}

class JpegScanTables : public tarnwick_test::TestFolder {
protected:
    void SetUp() override { makeFolder("tarnwick_jpeg_scan_tables_" + std::to_string(::getpid())); }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream((folder / name).string(), std::ios::binary) << bytes;
        return (folder / name).string();
    }
};

struct ScanTableRow {
    const char* name;
    bool progressive;  // the committed progressive file, or a sequential one stb writes
    int scan = 0;      // the scan whose first component's selectors are replaced, -1 for none
    int selectors = 0; // DC table in the high half, AC table in the low half
    bool decodes = false;
};

TEST_F(JpegScanTables, AScanNamingATableNeverDefinedIsNotDecoded) {
    writeJpeg((folder / "sequential.jpg").string(), ramp(40, 24, 3));
    const std::string sequential = bytesOf(folder / "sequential.jpg");
    const std::string progressive = bytesOf(kProgressive);
    ASSERT_FALSE(progressive.empty()) << kProgressive;

    const std::vector<ScanTableRow> rows = {
        {"sequential, as written", false, -1, 0, true},
        {"progressive, as written", true, -1, 0, true},
        {"sequential, DC table 2", false, 0, 0x20, false},
        {"sequential, AC table 3", false, 0, 0x03, false},
        // Table 1 is defined for the colour components; a scan may share it.
        {"sequential, luminance with the colour tables", false, 0, 0x11, true},
        // The AC scan of the first component: AC table 3 is never defined.
        {"progressive, AC scan with AC table 3", true, 1, 0x03, false},
        // The first scan codes DC only: its AC selector is not used, so any table may be named.
        {"progressive, DC scan naming AC table 3", true, 0, 0x03, true},
        {"progressive, DC scan with DC table 2", true, 0, 0x20, false},
    };
    for (const ScanTableRow& row : rows) {
        std::string bytes = row.progressive ? progressive : sequential;
        if (row.scan >= 0) {
            const size_t at = scanSelectorAt(bytes, row.scan, 0);
            ASSERT_LT(at, bytes.size()) << row.name;
            bytes[at] = static_cast<char>(row.selectors);
        }
        const std::string path = write("in.jpg", bytes);
        ovo::platform::Image image;
        EXPECT_EQ(ovo::platform::decodeWithStb(path, image), row.decodes) << row.name;
        EXPECT_EQ(ovo::platform::loadImageFile(path, image), row.decodes) << row.name;
        if (row.decodes) {
            EXPECT_EQ(image.width, row.progressive ? 24 : 40) << row.name;
            EXPECT_EQ(image.channels, 3) << row.name;
        }
        std::string problem;
        const fs::path converted = folder / "out.png";
        fs::remove(converted);
        EXPECT_EQ(ovo::gltf::convertTextureFile(path, converted.string(), ovo::gltf::ExistingDestination::Replace, &problem),
                  row.decodes)
            << row.name << ": " << problem;
        EXPECT_EQ(fs::exists(converted), row.decodes) << row.name;
        if (row.decodes) {
            int width = 0, height = 0, channels = 0;
            EXPECT_TRUE(stbi_info(converted.string().c_str(), &width, &height, &channels)) << row.name;
            EXPECT_EQ(width, row.progressive ? 24 : 40) << row.name;
        }
    }
}

}  // namespace
