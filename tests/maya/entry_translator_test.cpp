// Loading the module, the registered translator and the file-type answers of each output kind.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <host/services.h>
#include <maya/MFileObject.h>

#include "maya/export_options.h"
#include "maya/plugin_entry.h"
#include "maya/translator.h"
#include "model/options.h"

namespace {

// Only the name matters to the calls under test, so no file is created at that path.
MFileObject fileNamed(const std::string& name)
{
    MFileObject file;
    file.setRawFullName(MString(("/tmp/" + name).c_str()));
    return file;
}

// Services are reset before and after each test, so registered translators and other state do not
// carry over between tests. The host's standard output is redirected into banner.
class PluginEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::resetServices();
        host::setStdOutStream(&banner);
    }
    void TearDown() override { host::resetServices(); }
    std::ostringstream banner;
};

TEST_F(PluginEntryTest, LoadStoresGeneratorPrintsOneBannerAndRegistersTheVrmTranslator)
{
    // A stale name is set first, so the test shows that loading overwrites it rather than keeping
    // an earlier value.
    ovo::Options::getGlobalOptions()->setString("generator_name", "stale");
    ASSERT_EQ(initializePlugin(MObject()), MStatus::kSuccess);

    EXPECT_EQ(ovo::Options::getGlobalOptions()->getString("generator_name", ""), "Tarnwick");
    EXPECT_EQ(ovo::Options::getGlobalOptions()->getString("generator_version", ""), "ver1.5.4");
    EXPECT_EQ(banner.str(), "Tarnwick ver1.5.4\n");
    // The module's exported API version string is compared as text.
    EXPECT_STREQ(MApiVersion, "20180200");

    // Exactly one translator is registered.
    ASSERT_EQ(host::registeredTranslators().size(), 1u);
    const host::RegisteredTranslator& t = host::registeredTranslators()[0];
    EXPECT_EQ(t.name, "VRM Export");
    EXPECT_EQ(t.pixmapName, "none");
    EXPECT_EQ(t.optionsScriptName, "BrenmoorOptions");
    EXPECT_EQ(t.defaultOptionsString, defaultOptionsString());
    EXPECT_FALSE(t.requiresFullMel);

    // Unloading must succeed and must remove the registration again.
    EXPECT_EQ(uninitializePlugin(MObject()), MStatus::kSuccess);
    EXPECT_TRUE(host::registeredTranslators().empty());
}

TEST_F(PluginEntryTest, BannerAndSettingsComeEvenWhenTheRegistrationFails)
{
    ASSERT_EQ(initializePlugin(MObject()), MStatus::kSuccess);
    // The banner is cleared so that only the second load's output is counted. The version is
    // emptied so that the test can see it being set again.
    banner.str("");
    ovo::Options::getGlobalOptions()->setString("generator_version", "");
    // The name is taken now, so the second registration fails.
    EXPECT_NE(initializePlugin(MObject()), MStatus::kSuccess);
    EXPECT_EQ(banner.str(), "Tarnwick ver1.5.4\n");
    EXPECT_EQ(ovo::Options::getGlobalOptions()->getString("generator_version", ""), "ver1.5.4");
    // Unloading here only cleans up for the next test, so its status is not checked.
    uninitializePlugin(MObject());
}

TEST(DefaultOptionsString, HoldsSixteenPairsEachEndedBySemicolon)
{
    const std::string options = defaultOptionsString();
    ASSERT_FALSE(options.empty());
    EXPECT_EQ(options.back(), ';');
    int pairs = 0;
    // Counting semicolons counts the pairs, because each pair ends with one.
    for (char c : options) pairs += c == ';';
    EXPECT_EQ(pairs, 16);
    EXPECT_NE(options.find("vrm_export=1;"), std::string::npos);
    EXPECT_NE(options.find("vrm_license_license_type=CC BY;"), std::string::npos);
    // rfind with start position 0 can only match at 0, so this checks that the string begins with
    // that pair.
    EXPECT_EQ(options.rfind("recalc_normals=0;", 0), 0u);
    // find(' ') gives the first blank, and "CC BY" plus 2 is the index of the blank inside it, so
    // no blank comes earlier in the string.
    EXPECT_EQ(options.find(' '), options.find("CC BY") + 2);  // the one blank
}

// The options dialog starts from this string, so its pairs and their order are part of the
// registration.
TEST(DefaultOptionsString, PairsComeInTheRegisteredOrder)
{
    const std::vector<std::string> expected = {
        "recalc_normals=0",
        "output_onefile=1",
        "make_preload_texture=0",
        "output_buffer=1",
        "convert_texture_format=1",
        "output_animations=1",
        "vrm_export=1",
        "vrm_product_title=notitle",
        "vrm_product_version=1.00",
        "vrm_product_author=unknown",
        "vrm_license_allowed_user_name=2",
        "vrm_license_violent_usage=1",
        "vrm_license_sexual_usage=1",
        "vrm_license_commercial_usage=1",
        "vrm_license_license_type=CC BY",
        "vrm_license_other_license_url=https://creativecommons.org/licenses/",
    };
    std::vector<std::string> pairs;
    std::istringstream in(defaultOptionsString());
    // Splitting on ';' gives one piece per pair and no empty last piece, because the string ends
    // with ';'.
    for (std::string pair; std::getline(in, pair, ';');) pairs.push_back(pair);
    EXPECT_EQ(pairs, expected);
}

TEST(RegisteredTranslator, ReadsNothingAndWritesVrm)
{
    // The creator's result is cast to the translator type, and the unique_ptr here owns it.
    std::unique_ptr<glTFTranslator> translator(static_cast<glTFTranslator*>(glTFTranslator::creator()));
    ASSERT_TRUE(translator);
    EXPECT_FALSE(translator->importer);
    ASSERT_TRUE(translator->exporter);
    EXPECT_EQ(translator->exporter->format, kExportVrm);
    EXPECT_FALSE(translator->haveReadMethod());
    EXPECT_TRUE(translator->haveWriteMethod());
    EXPECT_EQ(translator->defaultExtension(), "vrm");
    EXPECT_EQ(translator->filter(), "*.vrm");
    // Reading through the registered translator fails without printing anything, unlike a reader
    // called on an exporter directly.
    testing::internal::CaptureStderr();
    EXPECT_EQ(translator->reader(fileNamed("a.vrm"), "", MPxFileTranslator::kOpenAccessMode), MStatus::kFailure);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // the empty importer says nothing
}

TEST(RegisteredTranslator, WithoutExporterAnswersForEveryKind)
{
    // With its exporter removed, the translator falls back to answers that cover every kind: it
    // writes nothing, identifies no file and fails any write.
    glTFTranslator translator;
    translator.exporter.reset();
    EXPECT_FALSE(translator.haveWriteMethod());
    EXPECT_EQ(translator.defaultExtension(), "gltf");
    EXPECT_EQ(translator.filter(), "*.gltf;*.glb;*.vrm");
    EXPECT_EQ(translator.identifyFile(fileNamed("a.vrm"), nullptr, 0), MPxFileTranslator::kNotMyFileType);
    EXPECT_EQ(translator.writer(fileNamed("a.vrm"), "", MPxFileTranslator::kExportAccessMode), MStatus::kFailure);
}

TEST(Exporter, ReaderComplainsAndFails)
{
    // Kind 0 is plain glTF. Its reader fails and prints one line to standard error.
    glTFExporter exporter(kExportGltf);
    testing::internal::CaptureStderr();
    EXPECT_EQ(exporter.reader(fileNamed("a.gltf"), "", MPxFileTranslator::kOpenAccessMode), MStatus::kFailure);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "glTFExporter::reader called in error\n");
    EXPECT_FALSE(exporter.haveReadMethod());
    EXPECT_TRUE(exporter.haveWriteMethod());
}

struct KindAnswers {
    int kind;
    const char* extension;
    const char* filter;
};

TEST(Exporter, ExtensionAndFilterFollowTheKind)
{
    // Kinds 0, 1 and 2 each get their own extension and filter. Kind 7, which is outside that
    // range, gets the extension "gltf" together with the filter "*.glb".
    const KindAnswers rows[] = {{0, "gltf", "*.gltf"}, {1, "glb", "*.glb"}, {2, "vrm", "*.vrm"}, {7, "gltf", "*.glb"}};
    for (const KindAnswers& row : rows) {
        glTFExporter exporter(row.kind);
        EXPECT_EQ(exporter.defaultExtension(), row.extension) << row.kind;
        EXPECT_EQ(exporter.filter(), row.filter) << row.kind;
    }
}

struct IdentifyCase {
    int kind;
    const char* name;
    bool mine;
};

TEST(Exporter, IdentifiesFilesByTheirEndingWithoutRegardToCase)
{
    // Matching ignores case and needs a base name before the ending, so ".vrm" alone is refused. A
    // name that merely contains the ending, such as "avatar.vrm.bak", is refused as well. Kind 5
    // accepts nothing.
    const IdentifyCase rows[] = {
        {2, "avatar.vrm", true},  {2, "AVATAR.VRM", true},  {2, ".vrm", false},        {2, "x.vrm", true},
        {2, "avatar.vrm.bak", false}, {2, "avatar.glb", false}, {2, "avatar.gltf", false}, {0, "scene.gltf", true},
        {0, "scene.glb", false},  {0, ".gltf", false},      {0, "x.gltf", true},       {1, "a.GLB", true},
        {1, ".glb", false},       {5, "a.vrm", false},
    };
    // The registered translator answers through its VRM exporter.
    std::unique_ptr<glTFTranslator> translator(static_cast<glTFTranslator*>(glTFTranslator::creator()));
    ASSERT_TRUE(translator);
    for (const IdentifyCase& row : rows) {
        glTFExporter exporter(row.kind);
        const auto expected = row.mine ? MPxFileTranslator::kIsMyFileType : MPxFileTranslator::kNotMyFileType;
        // A buffer of 4 bytes is passed, yet as the rows show, the answer follows only from the
        // file's name.
        EXPECT_EQ(exporter.identifyFile(fileNamed(row.name), "glTF", 4), expected) << row.kind << " " << row.name;
        // Only the VRM rows also go to the registered translator, whose own exporter is of that
        // kind.
        if (row.kind == kExportVrm) {
            EXPECT_EQ(translator->identifyFile(fileNamed(row.name), nullptr, 0), expected) << row.name;
        }
    }
}

}  // namespace
