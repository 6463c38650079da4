// Overwrite confirmation, MEL quoting of the dialog's texts, and the working folder of each kind.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include <host/services.h>

#include "maya/mel_text.h"
#include "maya/working_folder.h"
#include "model/options.h"

namespace fs = std::filesystem;

namespace {

TEST(MelText, EscapesForAStringLiteral)
{
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"plain", "plain"},
        {"a\"b", "a\\\"b"},
        {"back\\slash", "back\\\\slash"},
        {"two\nlines\r", "two\\nlines\\r"},
        {"\";system(\"rm\");\"", "\\\";system(\\\"rm\\\");\\\""},
        {"", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(escapeMelString(row.in), row.out) << row.in;
    EXPECT_EQ(escapeLineBreaks("a\\\nb\""), "a\\\\nb\"");
    EXPECT_EQ(quoteMelString("x\"y"), "\"x\\\"y\"");
}

// A scratch folder per test, with the output kind's switches set.
class OverwriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::resetServices();
        folder = fs::temp_directory_path() / ("tarnwick-overwrite-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        setKind(0, 0);
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        host::resetServices();
    }
    static void setKind(int glb, int vrm)
    {
        ovo::Options::getGlobalOptions()->setInt("output_glb", glb);
        ovo::Options::getGlobalOptions()->setInt("vrm_export", vrm);
    }
    std::string output() const { return (folder / "scene.gltf").string(); }
    fs::path folder;
};

TEST_F(OverwriteTest, AsksWhenTheOutputFolderExistsAndNoStops)
{
    fs::create_directory(folder / "scene");
    host::setDialogAnswer("No");
    EXPECT_FALSE(confirmOverwrite(output()));
    ASSERT_EQ(host::recordedDialogs().size(), 1u);
    const host::DialogRecord& dialog = host::recordedDialogs()[0];
    EXPECT_NE(dialog.message.find("scene"), std::string::npos) << dialog.message;
    EXPECT_EQ(dialog.title, "");
    ASSERT_EQ(dialog.buttons.size(), 2u);
    EXPECT_EQ(dialog.defaultButton, dialog.buttons[0]);
    EXPECT_EQ(dialog.cancelButton, dialog.buttons[1]);
    EXPECT_EQ(dialog.dismissString, dialog.buttons[1]);

    host::setDialogAnswer(dialog.buttons[0]);
    EXPECT_TRUE(confirmOverwrite(output()));
}

TEST_F(OverwriteTest, AFileOfTheFolderNameCountsAsWell)
{
    std::ofstream(folder / "scene") << "x";
    host::setDialogAnswer("No");
    EXPECT_FALSE(confirmOverwrite(output()));
    EXPECT_EQ(host::recordedDialogs().size(), 1u);
}

TEST_F(OverwriteTest, NoDialogInBatchModeForBinaryKindsOrWithoutAFolder)
{
    host::setDialogAnswer("No");
    EXPECT_TRUE(confirmOverwrite(output()));  // nothing there yet

    fs::create_directory(folder / "scene");
    const struct {
        int glb, vrm;
        bool interactive;
    } rows[] = {{1, 0, true}, {1, 1, true}, {0, 1, true}, {0, 0, false}};
    for (const auto& row : rows) {
        setKind(row.glb, row.vrm);
        host::setMayaState(row.interactive ? MGlobal::kInteractive : MGlobal::kBatch);
        EXPECT_TRUE(confirmOverwrite(output()));
    }
    EXPECT_TRUE(host::recordedDialogs().empty());
}

TEST_F(OverwriteTest, TextsAreEscapedAndFetchedOnlyOnce)
{
    // The texts may have been fetched by an earlier test of this process already; what matters is
    // that a second dialog fetches nothing.
    fs::create_directory(folder / "scene");
    host::setDialogAnswer("whatever");
    EXPECT_TRUE(confirmOverwrite(output()));
    host::clearRecordedCommands();
    EXPECT_TRUE(confirmOverwrite(output()));
    int uiRes = 0;
    std::string dialogCommand;
    for (const host::RecordedCommand& c : host::recordedCommands()) {
        if (c.text.rfind("uiRes", 0) == 0) ++uiRes;
        if (c.text.rfind("confirmDialog", 0) == 0) dialogCommand = c.text;
    }
    EXPECT_EQ(uiRes, 0);
    ASSERT_FALSE(dialogCommand.empty());
    const host::MelParseResult parsed = host::parseMel(dialogCommand);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.commands.size(), 1u);
}

TEST_F(OverwriteTest, FolderNameWithQuotesAndLineBreaksStaysOneLiteral)
{
    const std::string name = "we\"ird\nname";
    fs::create_directory(folder / name);
    host::setDialogAnswer("No");
    EXPECT_FALSE(confirmOverwrite((folder / (name + ".gltf")).string()));
    ASSERT_EQ(host::recordedDialogs().size(), 1u);
    EXPECT_NE(host::recordedDialogs()[0].message.find(name), std::string::npos);
    const std::string& text = host::recordedCommands().back().text;
    const host::MelParseResult parsed = host::parseMel(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.commands.size(), 1u) << text;
}

TEST(WorkingFolder, PlainGltfUsesTheOutputPathWithoutExtension)
{
    ovo::Options::getGlobalOptions()->setInt("output_glb", 0);
    EXPECT_EQ(getWorkingFolder("/out/scene.gltf"), "/out/scene");
    EXPECT_EQ(getWorkingFolder("/out/a.b/scene"), "/out/a.b/scene");
    EXPECT_FALSE(fs::exists("/out/scene"));
}

TEST(WorkingFolder, BinaryKindsGetAFreshEmptyFolderInTheTemporaryFolder)
{
    const fs::path temporary = fs::temp_directory_path() / ("tarnwick-tmp-" + std::to_string(::getpid()));
    fs::create_directories(temporary);
    const char* before = std::getenv("TMPDIR");
    const std::string saved = before ? before : "";
    ::setenv("TMPDIR", temporary.c_str(), 1);
    ovo::Options::getGlobalOptions()->setInt("output_glb", 1);

    std::set<std::string> made;
    for (int i = 0; i < 5; ++i) {
        const std::string folder = getWorkingFolder("/out/avatar.vrm");
        ASSERT_FALSE(folder.empty());
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_TRUE(fs::is_empty(folder));
        EXPECT_EQ(fs::path(folder).parent_path(), temporary);
        made.insert(folder);
    }
    EXPECT_EQ(made.size(), 5u);

    std::ofstream(fs::path(*made.begin()) / "avatar.gltf") << "{}";
    fs::create_directory(fs::path(*made.begin()) / "sub");
    std::ofstream(fs::path(*made.begin()) / "sub" / "x.png") << "x";
    for (const std::string& folder : made) removeDirectory(folder);
    EXPECT_TRUE(fs::is_empty(temporary));
    removeDirectory((temporary / "missing").string());  // silent

    if (before) ::setenv("TMPDIR", saved.c_str(), 1);
    else ::unsetenv("TMPDIR");
    ovo::Options::getGlobalOptions()->setInt("output_glb", 0);
    fs::remove_all(temporary);
}

TEST(WorkingFolder, NoTemporaryFolderGivesNoWorkingFolder)
{
    const char* before = std::getenv("TMPDIR");
    const std::string saved = before ? before : "";
    ::setenv("TMPDIR", "/nonexistent/tarnwick/tmp", 1);
    ovo::Options::getGlobalOptions()->setInt("output_glb", 1);
    EXPECT_EQ(getWorkingFolder("/out/avatar.vrm"), "");
    if (before) ::setenv("TMPDIR", saved.c_str(), 1);
    else ::unsetenv("TMPDIR");
    ovo::Options::getGlobalOptions()->setInt("output_glb", 0);
}

}  // namespace
