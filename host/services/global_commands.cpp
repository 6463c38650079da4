// The MEL commands this host understands, and the records tests read back.
#include "global_commands.h"

#include <iostream>
#include <map>
#include <utility>

#include "host/services.h"

namespace host {

namespace {

// All state of the command services, shared by every call through state(). resetCommandServices
// puts each field back to its starting value.
struct CommandState {
    std::vector<RecordedCommand> commands;
    std::vector<DialogRecord> dialogs;
    // When set, this answers every dialog before the responder is consulted.
    std::optional<std::string> scriptedAnswer;
    DialogResponder responder;
    // Maps uiRes keys to text. It starts as defaultLocalizedTexts and setLocalizedText can add to
    // it or override it.
    std::map<std::string, std::string> texts;
    MGlobal::MMayaState mayaState = MGlobal::kInteractive;
};

std::map<std::string, std::string> defaultLocalizedTexts()
{
    return {
        {"s_TdialogStrings.rYes", "Yes"},
        {"s_TdialogStrings.rNo", "No"},
        {"s_TdialogStrings.rCancel", "Cancel"},
        {"s_TdialogStrings.rOK", "OK"},
        {"s_TfileBrowserDialogStrings.rReplaceFileConfirm", "^1s already exists.\nDo you want to replace it?"},
    };
}

CommandState& state()
{
    // Built on first use with the default texts already in place, so a uiRes call before any reset
    // still finds them.
    static CommandState instance = [] {
        CommandState s;
        s.texts = defaultLocalizedTexts();
        return s;
    }();
    return instance;
}

// Returns the value after the first matching flag, or empty when there is none. An empty value
// cannot be told apart from an absent flag.
std::string firstValue(const MelCommand& command, const std::vector<std::string>& spellings)
{
    std::vector<std::string> values = melFlagValues(command, spellings);
    return values.empty() ? std::string() : values.front();
}

// Answers in this order: scripted answer, responder, default button, first button, then the
// dismiss string, which may itself be empty. For example, buttons Yes/No with no default and
// nothing scripted give "Yes".
std::string answerDialog(const DialogRecord& dialog)
{
    CommandState& s = state();
    if (s.scriptedAnswer) return *s.scriptedAnswer;
    if (s.responder) return s.responder(dialog);
    if (!dialog.defaultButton.empty()) return dialog.defaultButton;
    if (!dialog.buttons.empty()) return dialog.buttons.front();
    return dialog.dismissString;
}

bool runConfirmDialog(const MelCommand& command, std::string& result)
{
    DialogRecord dialog;
    dialog.title = firstValue(command, {"-title", "-t"});
    dialog.message = firstValue(command, {"-message", "-m"});
    // Every -button value is kept, in the order given.
    dialog.buttons = melFlagValues(command, {"-button", "-b"});
    dialog.defaultButton = firstValue(command, {"-defaultButton", "-db"});
    dialog.cancelButton = firstValue(command, {"-cancelButton", "-cb"});
    dialog.dismissString = firstValue(command, {"-dismissString", "-ds"});
    dialog.answer = answerDialog(dialog);
    result = dialog.answer;
    // The dialog is recorded after it is answered, so the record holds the answer given. A
    // confirmDialog never fails.
    state().dialogs.push_back(std::move(dialog));
    return true;
}

bool runUiRes(const MelCommand& command, std::string& result)
{
    // uiRes needs exactly one argument, which may be quoted or bare.
    if (command.arguments.size() != 1) {
        std::cerr << "Error: uiRes takes one resource key.\n";
        return false;
    }
    const std::string& key = command.arguments.front().text;
    auto found = state().texts.find(key);
    if (found == state().texts.end()) {
        std::cerr << "Error: uiRes: no localized text for \"" << key << "\".\n";
        return false;
    }
    result = found->second;
    return true;
}

bool runCommand(const MelCommand& command, std::string& result)
{
    // result is cleared first, so a command that yields no text, such as refresh, leaves it empty
    // even after an earlier command in the same run filled it.
    result.clear();
    if (command.name == "refresh") return true;  // nothing to redraw in this host
    if (command.name == "uiRes") return runUiRes(command, result);
    if (command.name == "confirmDialog") return runConfirmDialog(command, result);
    std::cerr << "Error: this host has no MEL command \"" << command.name << "\".\n";
    return false;
}

}  // namespace

MStatus runMelCommand(const std::string& text, bool displayEnabled, bool undoEnabled, std::string& result)
{
    result.clear();
    RecordedCommand record;
    record.text = text;
    record.displayEnabled = displayEnabled;
    record.undoEnabled = undoEnabled;

    const MelParseResult parsed = parseMel(text);
    bool ok = parsed.ok();
    if (!ok) std::cerr << "Error: MEL: " << parsed.error << ".\n";
    // Commands run in order and stop at the first failure, and result keeps only the last
    // command's text. For example, "uiRes k; refresh" ends with an empty result.
    for (size_t i = 0; ok && i < parsed.commands.size(); ++i) ok = runCommand(parsed.commands[i], result);
    // A failure returns no partial text.
    if (!ok) result.clear();

    record.succeeded = ok;
    // Every call is recorded, including text that failed to parse.
    state().commands.push_back(std::move(record));
    return ok ? MStatus(MStatus::kSuccess) : MStatus(MStatus::kFailure);
}

MGlobal::MMayaState currentMayaState() { return state().mayaState; }

const std::vector<RecordedCommand>& recordedCommands() { return state().commands; }
void clearRecordedCommands() { state().commands.clear(); }

const std::vector<DialogRecord>& recordedDialogs() { return state().dialogs; }
void clearRecordedDialogs() { state().dialogs.clear(); }

// The answer stays until clearDialogAnswer or a reset, and it answers every later dialog.
void setDialogAnswer(const std::string& answer) { state().scriptedAnswer = answer; }
void clearDialogAnswer() { state().scriptedAnswer.reset(); }
void setDialogResponder(DialogResponder responder) { state().responder = std::move(responder); }

void setLocalizedText(const std::string& key, const std::string& text) { state().texts[key] = text; }
void resetLocalizedTexts() { state().texts = defaultLocalizedTexts(); }

std::optional<std::string> localizedText(const std::string& key)
{
    auto found = state().texts.find(key);
    if (found == state().texts.end()) return std::nullopt;
    return found->second;
}

void setMayaState(MGlobal::MMayaState mayaState) { state().mayaState = mayaState; }

void resetCommandServices()
{
    CommandState& s = state();
    s.commands.clear();
    s.dialogs.clear();
    s.scriptedAnswer.reset();
    s.responder = nullptr;
    s.texts = defaultLocalizedTexts();
    s.mayaState = MGlobal::kInteractive;
}

}  // namespace host
