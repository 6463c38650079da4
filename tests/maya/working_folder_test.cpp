// Overwrite confirmation, MEL quoting of the dialog's texts, and the working folder of each kind.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include <host/services.h>

#include "maya/mel_text.h"
#include "maya/working_folder.h"
#include "model/options.h"

namespace fs = std::filesystem;

namespace {

// Each row pairs an input with the text escapeMelString must give for use inside a MEL
// double-quoted literal: quotes and backslashes gain a backslash, line feed and carriage return
// become \n and \r, and empty input stays empty, so a quote in the input can never end the literal
// early.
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
    // quoteMelString escapes and then wraps the result in quotes, so x"y becomes "x\"y".
    EXPECT_EQ(quoteMelString("x\"y"), "\"x\\\"y\"");
}

// A scratch folder per test, with the output kind's switches set.
class OverwriteTest : public ::testing::Test {
protected:
    // Services are reset before and after each test, and the counts the tests check, such as
    // recordedDialogs().size(), rely on starting from this test's own calls.
    void SetUp() override
    {
        host::resetServices();
        // The process id and the test's name keep concurrent test processes and the tests of one
        // process out of each other's folders.
        folder = fs::temp_directory_path() / ("tarnwick-overwrite-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Plain glTF, with both switches 0, is the kind whose output folder is asked about.
        setKind(0, 0);
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        host::resetServices();
    }
    // Both options live in the process-wide options object, so a value set here stays for later
    // tests until it is set again.
    static void setKind(int glb, int vrm)
    {
        ovo::Options::getGlobalOptions()->setInt("output_glb", glb);
        ovo::Options::getGlobalOptions()->setInt("vrm_export", vrm);
    }
    // For scene.gltf the folder that confirmOverwrite looks for is "scene" beside it.
    std::string output() const { return (folder / "scene.gltf").string(); }
    fs::path folder;
};

TEST_F(OverwriteTest, AsksWhenTheOutputFolderExistsAndNoStops)
{
    // The folder named after the output's stem already exists, so a dialog is shown and the answer
    // "No" stops the export.
    fs::create_directory(folder / "scene");
    host::setDialogAnswer("No");
    EXPECT_FALSE(confirmOverwrite(output()));
    ASSERT_EQ(host::recordedDialogs().size(), 1u);
    const host::DialogRecord& dialog = host::recordedDialogs()[0];
    EXPECT_NE(dialog.message.find("scene"), std::string::npos) << dialog.message;
    EXPECT_EQ(dialog.title, "");
    ASSERT_EQ(dialog.buttons.size(), 2u);
    // The first button is the default, and the second is both the cancel button and what
    // dismissing the dialog answers.
    EXPECT_EQ(dialog.defaultButton, dialog.buttons[0]);
    EXPECT_EQ(dialog.cancelButton, dialog.buttons[1]);
    EXPECT_EQ(dialog.dismissString, dialog.buttons[1]);

    // Answering with the first button's own text lets the export go on.
    host::setDialogAnswer(dialog.buttons[0]);
    EXPECT_TRUE(confirmOverwrite(output()));
}

TEST_F(OverwriteTest, AFileOfTheFolderNameCountsAsWell)
{
    // A plain file named like the folder triggers the same question.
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
    // "whatever" matches neither button, yet the export goes on: only the No text stops it.
    host::setDialogAnswer("whatever");
    EXPECT_TRUE(confirmOverwrite(output()));
    // Only the commands of the second call are examined from here on.
    host::clearRecordedCommands();
    EXPECT_TRUE(confirmOverwrite(output()));
    int uiRes = 0;
    std::string dialogCommand;
    for (const host::RecordedCommand& c : host::recordedCommands()) {
        // rfind with position 0 is a prefix test on the command text.
        if (c.text.rfind("uiRes", 0) == 0) ++uiRes;
        if (c.text.rfind("confirmDialog", 0) == 0) dialogCommand = c.text;
    }
    EXPECT_EQ(uiRes, 0);
    ASSERT_FALSE(dialogCommand.empty());
    // One parsed command means no quote in the texts ended a literal and started a second command.
    const host::MelParseResult parsed = host::parseMel(dialogCommand);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.commands.size(), 1u);
}

TEST_F(OverwriteTest, FolderNameWithQuotesAndLineBreaksStaysOneLiteral)
{
    // The message must carry the raw name while the command text still parses as a single command.
    const std::string name = "we\"ird\nname";
    fs::create_directory(folder / name);
    host::setDialogAnswer("No");
    EXPECT_FALSE(confirmOverwrite((folder / (name + ".gltf")).string()));
    ASSERT_EQ(host::recordedDialogs().size(), 1u);
    EXPECT_NE(host::recordedDialogs()[0].message.find(name), std::string::npos);
    // The confirmDialog command is the last one recorded.
    const std::string& text = host::recordedCommands().back().text;
    const host::MelParseResult parsed = host::parseMel(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.commands.size(), 1u) << text;
}

// The dialog texts are fetched once and kept for the life of the module, so a test that gives the
// host texts of its own must be the first to ask: it runs in a fresh process (the child of a
// re-executing death test) and reports every mismatch on its stderr.
std::string dialogWithLocalizedTexts()
{
    // Faults are collected as text rather than through gtest macros, because this runs in the
    // death test's child, which reports only through its exit code and stderr.
    std::string faults;
    auto expect = [&faults](bool ok, const std::string& what) {
        if (!ok) faults += what + "; ";
    };

    host::resetServices();
    // A quote in Yes and a backslash in No check the escaping of the button arguments.
    const std::string yes = "J\"a";
    const std::string no = "Ne\\in";
    host::setLocalizedText("s_TdialogStrings.rYes", yes);
    host::setLocalizedText("s_TdialogStrings.rNo", no);
    // ^1s stands for the folder's name, which the expected message shows as "scene".
    host::setLocalizedText("s_TfileBrowserDialogStrings.rReplaceFileConfirm", "\"^1s\" gibt es.\r\nErsetzen?");
    ovo::Options::getGlobalOptions()->setInt("output_glb", 0);
    ovo::Options::getGlobalOptions()->setInt("vrm_export", 0);

    const fs::path folder = fs::temp_directory_path() / ("tarnwick-texts-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "scene");
    const std::string output = (folder / "scene.gltf").string();

    // The host's own "No" is no answer of this dialog: only the localized No text stops.
    host::setDialogAnswer("No");
    // The host's "No" differs from the No text "Ne\in", so confirmOverwrite returns true.
    expect(confirmOverwrite(output), "an answer other than the No text stopped the export");

    std::set<std::string> keys;
    for (const host::RecordedCommand& c : host::recordedCommands()) {
        const host::MelParseResult parsed = host::parseMel(c.text);
        expect(parsed.ok() && parsed.commands.size() == 1, "not one command: " + c.text);
        // Each command has to run with display and undo both off.
        expect(!c.displayEnabled && !c.undoEnabled, "display or undo on: " + c.text);
        if (!parsed.ok() || parsed.commands.empty()) continue;
        const host::MelCommand& command = parsed.commands.front();
        // Only a uiRes call with one quoted argument counts as fetching the text of that key.
        if (command.name == "uiRes" && command.arguments.size() == 1 && command.arguments[0].quoted)
            keys.insert(command.arguments[0].text);
    }
    expect(keys == std::set<std::string>{"s_TdialogStrings.rYes", "s_TdialogStrings.rNo",
                                         "s_TfileBrowserDialogStrings.rReplaceFileConfirm"},
           "the three texts were not fetched by their keys");
    // Three uiRes fetches plus the confirmDialog command make four commands in all.
    expect(host::recordedCommands().size() == 4, "expected three uiRes and one dialog");

    expect(host::recordedDialogs().size() == 1, "expected one dialog");
    if (host::recordedDialogs().size() == 1) {
        const host::DialogRecord& d = host::recordedDialogs()[0];
        expect(d.title.empty(), "title: " + d.title);
        expect(d.message == "\"scene\" gibt es.\r\nErsetzen?", "message: " + d.message);
        expect(d.buttons == std::vector<std::string>{yes, no}, "buttons");
        expect(d.defaultButton == yes, "default button: " + d.defaultButton);
        expect(d.cancelButton == no, "cancel button: " + d.cancelButton);
        expect(d.dismissString == no, "dismiss string: " + d.dismissString);
    }
    const std::string& raw = host::recordedCommands().back().text;
    // In the raw command the message's quotes and CR LF appear escaped inside one -message
    // literal.
    expect(raw.find("-message \"\\\"scene\\\" gibt es.\\r\\nErsetzen?\"") != std::string::npos,
           "message not escaped as a literal: " + raw);

    // After clearing, two more dialogs run, and no uiRes among their commands shows the texts were
    // kept.
    host::clearRecordedCommands();
    host::setDialogAnswer(no);
    expect(!confirmOverwrite(output), "the No text did not stop the export");
    host::setDialogAnswer(yes);
    expect(confirmOverwrite(output), "the Yes text stopped the export");
    for (const host::RecordedCommand& c : host::recordedCommands())
        expect(c.text.rfind("uiRes", 0) != 0, "fetched again: " + c.text);

    fs::remove_all(folder);
    return faults;
}

TEST(OverwriteTexts, DialogIsBuiltFromTheHostsLocalizedTexts)
{
    // The threadsafe style re-executes the test binary, so the child starts with no texts fetched
    // yet; it exits 0 only when no fault was collected.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string faults = dialogWithLocalizedTexts();
            std::cerr << faults;
            std::exit(faults.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(WorkingFolder, PlainGltfUsesTheOutputPathWithoutExtension)
{
    ovo::Options::getGlobalOptions()->setInt("output_glb", 0);
    // Only the extension is dropped; a path with none, whose dot is in a folder name, comes back
    // unchanged, and no folder is created.
    EXPECT_EQ(getWorkingFolder("/out/scene.gltf"), "/out/scene");
    EXPECT_EQ(getWorkingFolder("/out/a.b/scene"), "/out/a.b/scene");
    EXPECT_FALSE(fs::exists("/out/scene"));
}

TEST(WorkingFolder, BinaryKindsGetAFreshEmptyFolderInTheTemporaryFolder)
{
    // TMPDIR points at a private folder so that each working folder's parent can be checked.
    const fs::path temporary = fs::temp_directory_path() / ("tarnwick-tmp-" + std::to_string(::getpid()));
    fs::create_directories(temporary);
    const char* before = std::getenv("TMPDIR");
    const std::string saved = before ? before : "";
    ::setenv("TMPDIR", temporary.c_str(), 1);
    ovo::Options::getGlobalOptions()->setInt("output_glb", 1);

    std::set<std::string> made;
    // Five calls must give five distinct, empty folders directly inside the temporary folder.
    for (int i = 0; i < 5; ++i) {
        const std::string folder = getWorkingFolder("/out/avatar.vrm");
        ASSERT_FALSE(folder.empty());
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_TRUE(fs::is_empty(folder));
        EXPECT_EQ(fs::path(folder).parent_path(), temporary);
        made.insert(folder);
    }
    EXPECT_EQ(made.size(), 5u);

    // Nested content in one folder checks that removeDirectory removes recursively, leaving the
    // temporary folder empty.
    std::ofstream(fs::path(*made.begin()) / "avatar.gltf") << "{}";
    fs::create_directory(fs::path(*made.begin()) / "sub");
    std::ofstream(fs::path(*made.begin()) / "sub" / "x.png") << "x";
    for (const std::string& folder : made) removeDirectory(folder);
    EXPECT_TRUE(fs::is_empty(temporary));
    // Removing a folder that does not exist must not fail.
    removeDirectory((temporary / "missing").string());  // silent

    // TMPDIR is restored, or unset again if it was unset before.
    if (before) ::setenv("TMPDIR", saved.c_str(), 1);
    else ::unsetenv("TMPDIR");
    ovo::Options::getGlobalOptions()->setInt("output_glb", 0);
    fs::remove_all(temporary);
}

// The folder is handed to the file system as a path: shell characters in its name run nothing,
// and links inside it are removed without touching what they point at.
TEST(WorkingFolder, RemovalTakesTheNameAsAPathAndLeavesLinkTargets)
{
    const fs::path base = fs::temp_directory_path() / ("tarnwick-remove-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "outside" / "kept");
    std::ofstream(base / "outside" / "keep.png") << "x";

    // Names with blanks, semicolons, $(...) and backtick substitution and both kinds of quote
    // would each run or split differently if passed through a shell.
    const char* names[] = {"plain", "with blank", "semi;colon", "$(touch pwned)", "`touch pwned`", "quote\"d", "a'b"};
    for (const char* name : names) {
        const fs::path folder = base / name;
        fs::create_directories(folder / "sub");
        std::ofstream(folder / "sub" / "x.bin") << "x";
        // A file link and a directory link inside the folder: the links go, their targets must
        // stay.
        fs::create_symlink(base / "outside" / "keep.png", folder / "link.png");
        fs::create_directory_symlink(base / "outside" / "kept", folder / "sub" / "linked");
        removeDirectory(folder.string());
        // symlink_status does not follow links, so a leftover link would still count as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder))) << name;
    }
    EXPECT_TRUE(fs::exists(base / "outside" / "keep.png"));
    EXPECT_TRUE(fs::is_directory(base / "outside" / "kept"));
    // Neither the working directory nor the base folder may hold a file made by the names'
    // substitutions.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(base / "pwned"));
    fs::remove_all(base);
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
