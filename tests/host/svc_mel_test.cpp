// MEL text as the host parses and runs it: the commands the plug-in sends, and what is recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <maya/MGlobal.h>
#include <maya/MString.h>

#include "host/services.h"
#include "row_names.h"

namespace {

// Resetting before and after each test keeps recorded commands and dialogs, a scripted answer or
// responder and the session state from carrying into the next test, so counts such as "one
// recorded command" start from zero.
class MelServices : public ::testing::Test {
protected:
    void SetUp() override { host::resetServices(); }
    void TearDown() override { host::resetServices(); }
};

// One command text and the words it should split into.
struct WordRow {
    const char* text;
    std::vector<std::string> words;  // name first, then the arguments, literals unescaped
};

class MelWords : public ::testing::TestWithParam<WordRow> {};

// Rebuilding one flat list from the command name and each argument's text lets a single comparison
// check both where the text is split and how each literal is unescaped.
TEST_P(MelWords, SplitsOneCommandIntoItsWords)
{
    const WordRow& row = GetParam();
    const host::MelParseResult parsed = host::parseMel(row.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    ASSERT_EQ(parsed.commands.size(), 1u);
    std::vector<std::string> words{parsed.commands[0].name};
    for (const host::MelWord& word : parsed.commands[0].arguments) words.push_back(word.text);
    EXPECT_EQ(words, row.words);
}

INSTANTIATE_TEST_SUITE_P(
    Literals, MelWords,
    ::testing::Values(WordRow{"refresh -cv -f;", {"refresh", "-cv", "-f"}},
                      WordRow{"uiRes \"s_TdialogStrings.rYes\";", {"uiRes", "s_TdialogStrings.rYes"}},
                      WordRow{R"(print "a\nb\rc\td";)", {"print", "a\nb\rc\td"}},
                      WordRow{R"(print "say \"hi\" \\ done";)", {"print", "say \"hi\" \\ done"}},
                      WordRow{R"(print "semi;colon";)", {"print", "semi;colon"}},
                      WordRow{R"(print "" "x";)", {"print", "", "x"}},
                      WordRow{R"(print "\q";)", {"print", "q"}},
                      WordRow{"  refresh\t-f  ", {"refresh", "-f"}}),
    [](const auto& info) { return tarnwick_test::placedRowName(info.index, info.param.text); });

// The text holds four pieces between semicolons, but the blank piece between "; ;" gives no
// command, and the semicolon in "a;b" stays inside its literal, so three commands come back.
TEST(MelParse, SplitsCommandsAtSemicolonsOutsideLiterals)
{
    const host::MelParseResult parsed = host::parseMel("refresh; uiRes \"a;b\"; ;refresh -f");
    ASSERT_TRUE(parsed.ok());
    ASSERT_EQ(parsed.commands.size(), 3u);
    EXPECT_EQ(parsed.commands[0].name, "refresh");
    EXPECT_EQ(parsed.commands[1].arguments.at(0).text, "a;b");
    EXPECT_EQ(parsed.commands[2].arguments.at(0).text, "-f");
}

// Each text ends inside an open literal; in the second, the final backslash has nothing left to
// escape. The whole parse fails and keeps no commands, not even the ones before the open literal.
TEST(MelParse, RejectsAnUnterminatedLiteral)
{
    for (const char* text : {"print \"open;", "print \"ends in a backslash\\", "confirmDialog -m \"a\" -b \"b;"}) {
        const host::MelParseResult parsed = host::parseMel(text);
        EXPECT_FALSE(parsed.ok()) << text;
        EXPECT_NE(parsed.error.find("unterminated"), std::string::npos) << parsed.error;
        EXPECT_TRUE(parsed.commands.empty());
    }
}

// melFlagValues takes the value after every occurrence of any listed spelling, in text order. The
// quoted "-b" after -m is a value and not a flag, and the bare -b at the end has no value, so it
// adds nothing.
TEST(MelParse, FlagValuesTakeEveryOccurrenceAndIgnoreQuotedLookAlikes)
{
    const host::MelParseResult parsed =
        host::parseMel("confirmDialog -b \"Yes\" -button \"No\" -m \"-b\" -b;");
    ASSERT_TRUE(parsed.ok());
    const host::MelCommand& command = parsed.commands.at(0);
    EXPECT_EQ(host::melFlagValues(command, {"-button", "-b"}), (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(host::melFlagValues(command, {"-message", "-m"}), (std::vector<std::string>{"-b"}));
}

// The overwrite question, written as the plug-in writes it: texts quoted and escaped.
const char* kDialogCommand =
    "confirmDialog -title \"\" -message \"\\\"scene\\\" already exists.\\nDo you want to replace it?\" "
    "-button \"Yes\" -button \"No\" -defaultButton \"Yes\" -cancelButton \"No\" -dismissString \"No\";";

// With no scripted answer and no responder, the dialog answers with its -defaultButton. Its fields
// are stored unescaped, while the command log keeps the exact text that was sent.
TEST_F(MelServices, DialogCommandIsParsedIntoARecordAndAnswersWithTheDefaultButton)
{
    MStatus status;
    const MString answer = MGlobal::executeCommandStringResult(kDialogCommand, false, false, &status);
    EXPECT_TRUE(status);
    EXPECT_EQ(answer, "Yes");

    ASSERT_EQ(host::recordedDialogs().size(), 1u);
    const host::DialogRecord& dialog = host::recordedDialogs()[0];
    EXPECT_EQ(dialog.title, "");
    EXPECT_EQ(dialog.message, "\"scene\" already exists.\nDo you want to replace it?");
    EXPECT_EQ(dialog.buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(dialog.defaultButton, "Yes");
    EXPECT_EQ(dialog.cancelButton, "No");
    EXPECT_EQ(dialog.dismissString, "No");
    EXPECT_EQ(dialog.answer, "Yes");

    ASSERT_EQ(host::recordedCommands().size(), 1u);
    EXPECT_EQ(host::recordedCommands()[0].text, kDialogCommand);
    EXPECT_TRUE(host::recordedCommands()[0].succeeded);
}

// A scripted answer from setDialogAnswer outranks the responder, and clearing it hands the choice
// back to the responder rather than to the default button. Every run is recorded, which gives
// three dialogs.
TEST_F(MelServices, DialogAnswerComesFromTheScriptThenTheResponder)
{
    host::setDialogResponder([](const host::DialogRecord& dialog) { return dialog.cancelButton; });
    EXPECT_EQ(MGlobal::executeCommandStringResult(kDialogCommand), "No");

    host::setDialogAnswer("Yes");
    EXPECT_EQ(MGlobal::executeCommandStringResult(kDialogCommand), "Yes");

    host::clearDialogAnswer();
    EXPECT_EQ(MGlobal::executeCommandStringResult(kDialogCommand), "No");
    EXPECT_EQ(host::recordedDialogs().size(), 3u);
}

// Without -defaultButton the first -b button answers. With no buttons at all, the -ds dismiss
// string is returned.
TEST_F(MelServices, DialogWithoutADefaultButtonAnswersWithTheFirstButton)
{
    EXPECT_EQ(MGlobal::executeCommandStringResult("confirmDialog -m \"go?\" -b \"Go\" -b \"Stay\";"), "Go");
    EXPECT_EQ(MGlobal::executeCommandStringResult("confirmDialog -m \"go?\" -ds \"gone\";"), "gone");
}

// The replace-file text keeps its ^1s placeholder unformatted. A text set for a key replaces the
// built-in one until resetLocalizedTexts brings it back.
TEST_F(MelServices, UiResGivesTheLocalizedTextsAndTestsMayReplaceThem)
{
    EXPECT_EQ(MGlobal::executeCommandStringResult("uiRes \"s_TdialogStrings.rYes\";"), "Yes");
    EXPECT_EQ(MGlobal::executeCommandStringResult("uiRes \"s_TdialogStrings.rNo\";"), "No");
    const MString replace = MGlobal::executeCommandStringResult("uiRes \"s_TfileBrowserDialogStrings.rReplaceFileConfirm\";");
    EXPECT_NE(std::string(replace.asChar()).find("^1s"), std::string::npos);

    host::setLocalizedText("s_TdialogStrings.rYes", "Ja");
    EXPECT_EQ(MGlobal::executeCommandStringResult("uiRes \"s_TdialogStrings.rYes\";"), "Ja");
    host::resetLocalizedTexts();
    EXPECT_EQ(MGlobal::executeCommandStringResult("uiRes \"s_TdialogStrings.rYes\";"), "Yes");
}

// The two booleans passed to executeCommand are stored as displayEnabled and undoEnabled, in that
// order.
TEST_F(MelServices, RefreshIsRecordedWithItsFlags)
{
    EXPECT_TRUE(MGlobal::executeCommand("refresh -cv -f;", false, false));
    EXPECT_TRUE(MGlobal::executeCommand("refresh -cv -f;", true, true));
    ASSERT_EQ(host::recordedCommands().size(), 2u);
    EXPECT_EQ(host::recordedCommands()[0].text, "refresh -cv -f;");
    EXPECT_FALSE(host::recordedCommands()[0].displayEnabled);
    EXPECT_FALSE(host::recordedCommands()[0].undoEnabled);
    EXPECT_TRUE(host::recordedCommands()[1].displayEnabled);
    EXPECT_TRUE(host::recordedCommands()[1].undoEnabled);
    host::clearRecordedCommands();
    EXPECT_TRUE(host::recordedCommands().empty());
}

// Each text must fail with a false status, an empty result and exactly one line on stderr, and
// must still be logged as failed. In the last text, the unknown fooBar stops the run, so the uiRes
// after it never makes the result "Yes".
TEST_F(MelServices, FaultyCommandsFailWithAnEmptyResultAndAreStillRecorded)
{
    const char* faulty[] = {
        "polyCube -w 2;",                   // a command this host does not have
        "uiRes \"no.such.key\";",           // a key without a text
        "uiRes;",                           // no key
        "confirmDialog -m \"unterminated;",  // malformed text
        "refresh; fooBar; uiRes \"s_TdialogStrings.rYes\";",  // stops at the first failure
    };
    // Capture starts before each call, so the one error line that call prints is the only thing
    // counted.
    for (const char* text : faulty) {
        MStatus status;
        testing::internal::CaptureStderr();
        const MString result = MGlobal::executeCommandStringResult(text, false, false, &status);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(status) << text;
        EXPECT_EQ(result, "") << text;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << text << ": " << message;
        ASSERT_FALSE(host::recordedCommands().empty());
        EXPECT_EQ(host::recordedCommands().back().text, text);
        EXPECT_FALSE(host::recordedCommands().back().succeeded);
    }
}

// The overload with an MString out-parameter hands back the same text that the string-result form
// returns.
TEST_F(MelServices, ExecuteCommandHandsBackTheResult)
{
    MString result;
    EXPECT_TRUE(MGlobal::executeCommand("uiRes \"s_TdialogStrings.rNo\";", result));
    EXPECT_EQ(result, "No");
}

// A fresh session reports kInteractive. setMayaState changes it until resetServices, which
// restores kInteractive.
TEST_F(MelServices, SessionStateIsInteractiveUntilSetAndResetRestoresIt)
{
    EXPECT_EQ(MGlobal::mayaState(), MGlobal::kInteractive);
    host::setMayaState(MGlobal::kBatch);
    MStatus status;
    EXPECT_EQ(MGlobal::mayaState(&status), MGlobal::kBatch);
    EXPECT_TRUE(status);
    host::resetServices();
    EXPECT_EQ(MGlobal::mayaState(), MGlobal::kInteractive);
}

}  // namespace

namespace {

// The default (Yes) and the dismiss string (No) differ, so the rows can tell an empty line, which
// takes the default, from end of input, which takes the dismiss string.
host::DialogRecord overwriteDialog()
{
    host::DialogRecord dialog;
    dialog.message = "scene already exists.";
    dialog.buttons = {"Yes", "No"};
    dialog.defaultButton = "Yes";
    dialog.cancelButton = "No";
    dialog.dismissString = "No";
    return dialog;
}

struct TerminalRow {
    const char* typed;
    const char* answer;
    // Counts how often the prompt line was printed, so a row that re-asks expects more than one.
    int prompts;  // how often the buttons were offered
};

class TerminalDialog : public ::testing::TestWithParam<TerminalRow> {};

// The message is printed first, then a prompt listing the buttons with the default in parentheses.
// Counting occurrences of that prompt shows whether unreadable input was asked again.
TEST_P(TerminalDialog, ReadsTheAnswerFromTheTerminal)
{
    std::istringstream in(GetParam().typed);
    std::ostringstream out;
    EXPECT_EQ(host::askOnTerminal(overwriteDialog(), in, out), GetParam().answer);
    const std::string shown = out.str();
    EXPECT_EQ(shown.rfind("scene already exists.\n", 0), 0u) << shown;
    size_t prompts = 0;
    for (size_t at = shown.find("[Yes/No] (Yes): "); at != std::string::npos; at = shown.find("[Yes/No] (Yes): ", at + 1))
        ++prompts;
    EXPECT_EQ(prompts, static_cast<size_t>(GetParam().prompts)) << shown;
}

// Answers match case-insensitively after trimming spaces, and a leading letter is enough ("n"
// gives No, "Y" gives Yes). "maybe" matches no button, so the prompt repeats once before "Y" is
// read.
INSTANTIATE_TEST_SUITE_P(Answers, TerminalDialog,
                         ::testing::Values(TerminalRow{"No\n", "No", 1}, TerminalRow{"yes\n", "Yes", 1},
                                           TerminalRow{"  n \n", "No", 1}, TerminalRow{"\n", "Yes", 1},
                                           TerminalRow{"", "No", 1},  // end of input: dismissed
                                           TerminalRow{"maybe\nY\n", "Yes", 2}),
    [](const auto& info) { return tarnwick_test::placedRowName(info.index, std::string("typed ") + info.param.typed); });

}  // namespace
