// Option texts go into the written document, which is UTF-8: bytes that are not valid UTF-8
// are replaced with U+FFFD and each such option is named in one warning line.
#include <string>

#include <gtest/gtest.h>

#include <maya/MString.h>

#include "maya/export_options.h"
#include "maya/translator.h"

namespace {

// Each row parses one options string, then checks both the stored text and the whole stderr
// output, so a missing, extra or reworded warning line fails the row.
TEST(OptionTextEncoding, InvalidBytesAreReplacedAndNamed)
{
    struct Row {
        const char* name;
        std::string options;
        // The ExportSettings field the row's key should fill, read back below through
        // settings.*member.
        std::string ExportSettings::*member;
        std::string expected;
        std::string warnings;
    };
    // U+FFFD in UTF-8, which each invalid stretch is expected to become.
    const std::string fffd = "\xEF\xBF\xBD";
    const auto warning = [](const std::string& key) {
        return "Warning: the option " + key + " is not valid UTF-8; its invalid bytes were replaced with U+FFFD.\n";
    };
    // The cut-off "\xE6\x97" expects one replacement for the whole sequence, while "\xC0\xAF"
    // expects two, one per byte.
    const Row rows[] = {
        {"Latin-1 title", "vrm_product_title=Caf\xE9;", &ExportSettings::vrmProductTitle, "Caf" + fffd,
         warning("vrm_product_title")},
        {"author cut off", "vrm_product_author=\xE6\x97;", &ExportSettings::vrmProductAuthor, fffd,
         warning("vrm_product_author")},
        {"generator", "generator_name=T\xFF;", &ExportSettings::generatorName, "T" + fffd, warning("generator_name")},
        {"address", "vrm_license_other_license_url=https://x/\xC0\xAF;",
         &ExportSettings::vrmLicenseOtherLicenseUrl, "https://x/" + fffd + fffd,
         warning("vrm_license_other_license_url")},
        {"valid UTF-8 is kept", "vrm_product_title=Caf\xC3\xA9 \xE6\x97\xA5;", &ExportSettings::vrmProductTitle,
         "Caf\xC3\xA9 \xE6\x97\xA5", ""},
    };
    for (const Row& row : rows) {
        // Capture starts before parsing so that any warning parseExportOptions prints lands in the
        // compared text.
        testing::internal::CaptureStderr();
        const ExportSettings settings = parseExportOptions(MString(row.options.c_str()), kExportVrm, "Tarnwick");
        // An empty expectation, as in the valid row, means nothing at all may be printed.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.warnings) << row.name;
        EXPECT_EQ(settings.*row.member, row.expected) << row.name;
    }
}

}  // namespace
