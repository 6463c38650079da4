#pragma once

// Hooks into the host's services for tests and for the runner: what the plug-in asked of the
// host (MEL commands, dialogs, registrations) and what the host answers (dialog answers,
// localized texts, cancel, session state).

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <maya/MGlobal.h>
#include <maya/MPxFileTranslator.h>

namespace host {

class PluginObject;

// ---- MEL text -------------------------------------------------------------------------------

// One word of a MEL command; string literals are unescaped and marked as quoted.
struct MelWord {
    std::string text;
    bool quoted = false;
};

// One MEL command: its name and the words after it, up to its ";".
struct MelCommand {
    std::string name;
    std::vector<MelWord> arguments;
};

struct MelParseResult {
    std::vector<MelCommand> commands;  // in the order they appear
    std::string error;                 // empty when the text parsed
    bool ok() const { return error.empty(); }
};

// Splits MEL text into commands at ";" outside string literals. Literals take the MEL escapes
// \n \r \t \\ \" (any other escaped character stands for itself).
MelParseResult parseMel(const std::string& text);

// The word after each occurrence of a flag (any of its spellings), in order.
std::vector<std::string> melFlagValues(const MelCommand& command, const std::vector<std::string>& spellings);

// ---- Commands the plug-in ran -----------------------------------------------------------------

struct RecordedCommand {
    std::string text;  // as the plug-in sent it
    bool displayEnabled = false;
    bool undoEnabled = false;
    bool succeeded = false;
};

const std::vector<RecordedCommand>& recordedCommands();
void clearRecordedCommands();

// ---- Dialogs ----------------------------------------------------------------------------------

struct DialogRecord {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    std::string defaultButton;
    std::string cancelButton;
    std::string dismissString;
    std::string answer;  // what the host returned
};

const std::vector<DialogRecord>& recordedDialogs();
void clearRecordedDialogs();

// Decides a dialog's answer. Order: a scripted answer, else the responder, else the default
// button (else the first button, else the dismiss string).
void setDialogAnswer(const std::string& answer);
void clearDialogAnswer();
using DialogResponder = std::function<std::string(const DialogRecord& dialog)>;
void setDialogResponder(DialogResponder responder);

// Asks a dialog's question on a terminal: the message and the buttons written to `out`, the
// answer read from `in` as a button's label or the start of one, without regard to letter case.
// An empty line picks the default button; the end of the input gives the dismiss string.
std::string askOnTerminal(const DialogRecord& dialog, std::istream& in, std::ostream& out);

// Asks a dialog's question of input that is not a terminal (a pipe or a file), in the same words:
// each answer is read from the input's next line, and the answer taken is written after the
// prompt, since such input is not echoed. The end of the input takes the default button (else
// the dismiss string) and says so.
std::string askFromInput(const DialogRecord& dialog, std::istream& in, std::ostream& out);

// ---- Localized texts (uiRes) ------------------------------------------------------------------

// The host knows the texts of a few resource keys; tests may replace or add texts.
void setLocalizedText(const std::string& key, const std::string& text);
void resetLocalizedTexts();
std::optional<std::string> localizedText(const std::string& key);

// ---- Session state ----------------------------------------------------------------------------

// A fresh session is interactive, as the host is when a user runs it with its interface.
void setMayaState(MGlobal::MMayaState state);

// ---- Output streams ---------------------------------------------------------------------------

// Redirects MStreamUtils::stdOutStream (nullptr: back to the process's standard output).
void setStdOutStream(std::ostream* stream);

// ---- Progress window --------------------------------------------------------------------------

struct ProgressState {
    bool reserved = false;
    bool running = false;
    bool interruptable = false;
    std::string title;
    std::string status;
    int minValue = 0;
    int maxValue = 100;
    int value = 0;
    int steps = 0;   // setProgress and advanceProgress calls since the start
    int starts = 0;  // startProgress calls since the last reset
    int ends = 0;    // endProgress calls since the last reset
    int cancelsReported = 0;  // isCancelled answers of true since the last reset
    int cancelChecks = 0;       // isCancelled calls on a running, interruptable window since the last reset
    int stepsAtLastCheck = -1;  // the window's steps at the latest of them
};

ProgressState progressState();

// The window reports a cancel once this many progress steps have been made after its start
// (0: at once); a negative count never cancels. Applies to the next and later windows.
void setProgressCancelAfter(int steps);

// As if the user pressed the cancel key now; safe to call from a signal handler.
void requestProgressCancel();

// Draw into this stream whatever it is (nullptr: draw only on a terminal, stderr first).
void setProgressDisplay(std::ostream* stream);

// One line of the terminal progress bar for a state, at most `width` columns.
std::string renderProgressLine(const ProgressState& state, int width);

// The same bar for work outside any progress window (the runner loading a scene file), drawn
// where the window would be and only when the percentage changes; finishLoadProgress ends its line.
void showLoadProgress(const std::string& title, const std::string& status, double fraction);
void finishLoadProgress();

// ---- Plug-ins and translators -----------------------------------------------------------------

struct RegisteredTranslator {
    std::string pluginName;
    std::string name;
    std::string pixmapName;
    std::string optionsScriptName;
    std::string defaultOptionsString;
    bool requiresFullMel = false;
    std::string dataStorageLocation;
    void* (*creator)() = nullptr;
};

const std::vector<RegisteredTranslator>& registeredTranslators();
const RegisteredTranslator* findTranslator(const std::string& name);

// Makes a translator object through its creator; the caller owns it.
MPxFileTranslator* createTranslator(const RegisteredTranslator& translator);

struct PluginIdentity {
    std::string name;  // the module's file stem
    std::string path;
    std::string vendor;
    std::string version;
    std::string requiredApiVersion;
    std::string apiVersion;  // the module's MApiVersion
};

// A plug-in module loaded the way the host loads one: by file, through its exported entry points.
class LoadedPlugin {
public:
    LoadedPlugin() = default;
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;
    LoadedPlugin(LoadedPlugin&& other) noexcept;
    LoadedPlugin& operator=(LoadedPlugin&& other) noexcept;
    ~LoadedPlugin();  // unloads when still loaded; failures are dropped

    bool loaded() const { return handle_ != nullptr; }
    const PluginIdentity& identity() const { return identity_; }

    // Calls uninitializePlugin and closes the module. False with a one-line error when the entry
    // point fails or leaves translators registered; those are dropped and the module is closed
    // all the same, so that nothing refers into an unloaded module.
    bool unload(std::string* error = nullptr);

private:
    friend bool loadPlugin(const std::string& path, LoadedPlugin& plugin, std::string* error);
    void* handle_ = nullptr;
    std::shared_ptr<PluginObject> object_;
    PluginIdentity identity_;
};

// Opens the module, checks its entry points and calls initializePlugin. On failure returns
// false with a one-line error naming the file and what went wrong; nothing stays loaded.
bool loadPlugin(const std::string& path, LoadedPlugin& plugin, std::string* error);

// The identity of the plug-in whose entry point is running (empty outside one).
const PluginIdentity* currentPlugin();

// ---- Everything at once -----------------------------------------------------------------------

// Back to a fresh host session: no records, no scripted answers or cancel, the interactive
// state, the default localized texts, standard streams, and no registered translators.
void resetServices();

}  // namespace host
