/*
 * Runs one scene export for a runner command. checkExportRequest checks the output path, the
 * temporary folder and any scripted dialog answer before loading. runExport then loads the scene
 * with a progress bar, applies selection and session mode, installs a dialog responder, merges
 * options and calls the target's write inside a try block. For the run's duration, SIGINT sets a
 * flag and requests a host progress cancel. The result is classified from cancel counters,
 * recorded dialogs and the written file's stamp before and after; when Ctrl-C ended the export,
 * endByInterrupt re-raises SIGINT with its default action.
 */
#include "export_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include <maya/MGlobal.h>

#include "host/scene.h"
#include "host/scene_file.h"
#include "host/services.h"
#include "option_string.h"

namespace fs = std::filesystem;

namespace {

// Written by the handler and cleared at the start of each runExport; sig_atomic_t lets the handler
// store it.
volatile std::sig_atomic_t interrupted = 0;
// Latched when an export ends because of Ctrl-C, and read through interruptedByUser after
// runExport returns.
bool endedByInterrupt = false;

extern "C" void onInterrupt(int)
{
    // The handler is reset by the system after this call, so a second Ctrl-C ends the command.
    interrupted = 1;
    // Besides the flag, which the load callback and runExport read, the request is passed on to
    // the host's progress cancel.
    host::requestProgressCancel();
}

void catchInterrupts()
{
    // A command started with interrupts ignored (in the background) leaves them so.
    struct sigaction previous {};
    // Passing nullptr as the new action only queries the current disposition and leaves it
    // unchanged.
    if (sigaction(SIGINT, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESETHAND;
    // No other signals are blocked while the handler runs.
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

void releaseInterrupts()
{
    struct sigaction current {};
    // An ignored SIGINT stays ignored here too, as in catchInterrupts.
    if (sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

std::string lowered(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

// Joins with commas and an "or" before the last: {Yes, No, OK} gives "Yes, No or OK"; one button
// gives itself, and none gives an empty string.
std::string joinedButtons(const std::vector<std::string>& buttons)
{
    std::string text;
    for (size_t i = 0; i < buttons.size(); ++i)
        text += (i == 0 ? "" : i + 1 == buttons.size() ? " or " : ", ") + buttons[i];
    return text;
}

// The buttons of the host's dialogs, in the host's language.
std::vector<std::string> hostButtons()
{
    std::vector<std::string> buttons;
    // Keys with no localized text are skipped, so the list can hold fewer than four buttons.
    for (const char* key : {"s_TdialogStrings.rYes", "s_TdialogStrings.rNo", "s_TdialogStrings.rOK", "s_TdialogStrings.rCancel"})
        if (std::optional<std::string> text = host::localizedText(key)) buttons.push_back(*text);
    return buttons;
}

// When a file was last changed, to tell whether an export wrote it.
struct FileStamp {
    bool exists = false;
    // The inode is part of the stamp, so a file replaced by another with the same time still
    // counts as changed.
    long long seconds = 0, nanoseconds = 0, inode = 0;
    bool operator==(const FileStamp& o) const
    {
        return exists == o.exists && seconds == o.seconds && nanoseconds == o.nanoseconds && inode == o.inode;
    }
};

FileStamp stampOf(const std::string& path)
{
    FileStamp stamp;
    struct stat info {};
    // A failed stat leaves exists false and every number zero.
    if (::stat(path.c_str(), &info) != 0) return stamp;
    stamp.exists = true;
    stamp.seconds = info.st_mtim.tv_sec;
    stamp.nanoseconds = info.st_mtim.tv_nsec;
    stamp.inode = static_cast<long long>(info.st_ino);
    return stamp;
}

bool applySelection(const RunnerArguments& args, std::string& error)
{
    // With no names given, the scene's selection is left as loaded.
    if (args.selectNames.empty()) return true;
    std::vector<host::NodePtr> nodes;
    for (const std::string& name : args.selectNames) {
        // The first name that finds no node stops the run; nothing is selected, because select
        // runs only after every name resolves.
        host::NodePtr node = host::currentScene().findNode(name);
        if (!node) {
            error = args.scenePath + ": no node \"" + name + "\" to select (or the name is ambiguous)";
            return false;
        }
        nodes.push_back(node);
    }
    host::select(nodes);
    return true;
}

// The binary kinds build their file in a fresh folder made inside the temporary folder, which
// the plug-in finds as the standard library does: the first of these variables that is set
// names it, even when it is empty, and /tmp stands for none. Making a folder there tells whether
// the export could; a refusal names the folder and the system's reason.
std::optional<std::string> temporaryFolderProblem()
{
    // /tmp is used when none of the variables is set; `named` then stays empty, so messages name
    // no variable.
    std::string folder = "/tmp", named;
    for (const char* variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const char* value = std::getenv(variable);
        if (!value) continue;
        if (!*value)
            return std::string(variable) + " is set but empty, so it names no temporary folder; exports work in a folder made there";
        folder = value;
        named = std::string(" (") + variable + ")";
        break;
    }
    std::error_code fsError;
    if (!fs::is_directory(fs::path(folder), fsError))
        return "the temporary folder " + folder + named + " is not a folder; exports work in a folder made there";
    // The slash test avoids a doubled "/" when the folder already ends with one; mkdtemp rewrites
    // the X's in place, hence pattern.data().
    std::string pattern = folder + (folder.back() == '/' ? "" : "/") + ".tarnwick-check-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return "the temporary folder " + folder + named + " cannot hold the export's working folder: " + std::strerror(errno);
    ::rmdir(pattern.c_str());
    return std::nullopt;
}

// The dialog the export asked last, when it asked one since `countBefore` dialogs were recorded.
std::optional<host::DialogRecord> lastDialogSince(size_t countBefore)
{
    const std::vector<host::DialogRecord>& dialogs = host::recordedDialogs();
    // Only dialogs recorded after countBefore count, so questions from before the export are
    // ignored.
    if (dialogs.size() <= countBefore) return std::nullopt;
    return dialogs.back();
}

// A text with no newline is returned whole, since npos as a length takes the rest.
std::string firstLineOf(const std::string& text) { return text.substr(0, text.find('\n')); }

// What --cancel-after did when the export was not cancelled: it never came to that many steps.
std::string cancelPointNotReached(int cancelAfter, int checksBefore)
{
    const host::ProgressState state = host::progressState();
    const std::string start = "--cancel-after " + std::to_string(cancelAfter) + ": no cancel point was reached";
    // An unchanged cancelChecks count means the export never checked for a cancel. Otherwise the
    // message gives the step count at its last check: 1 gives "1 progress step", and 3 gives "3
    // progress steps".
    if (state.cancelChecks == checksBefore) return start + " (the export had none); nothing was cancelled";
    return start + " (the export's last came after " + std::to_string(state.stepsAtLastCheck) + " progress step" +
           (state.stepsAtLastCheck == 1 ? "" : "s") + "); nothing was cancelled";
}

}  // namespace

void CommandMessages::error(const std::string& line) const
{
    std::cerr << commandName(command_) << ": error: " << line << std::endl;
}

void CommandMessages::warning(const std::string& line) const
{
    std::cerr << commandName(command_) << ": warning: " << line << std::endl;
}

OutputPathParts splitOutputPath(const std::string& path)
{
    OutputPathParts parts;
    // Either separator counts, so "out\a.b.vrm" gives directory "out\", stem "a.b" and extension
    // ".vrm". A name without a dot is all stem, and ".vrm" alone gives an empty stem.
    const size_t slash = path.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    parts.directory = path.substr(0, nameStart);
    const std::string name = path.substr(nameStart);
    const size_t dot = name.rfind('.');
    parts.stem = name.substr(0, dot);
    if (dot != std::string::npos) parts.extension = name.substr(dot);
    return parts;
}

bool checkExportRequest(const RunnerArguments& args, bool usesTemporaryFolder, std::string& error,
                        std::vector<std::string>& warnings)
{
    const std::string& output = args.outputPath;
    std::error_code fsError;
    // A trailing separator is refused even when no such folder exists.
    if (fs::is_directory(fs::path(output), fsError) || output.back() == '/' || output.back() == '\\') {
        error = "the output " + output + " is a folder; give the name of the file to write, such as " +
                (fs::path(output) / "scene.vrm").lexically_normal().string() + " (see --help)";
        return false;
    }
    // Rejects names such as ".vrm", whose part before the last dot is empty.
    if (splitOutputPath(output).stem.empty()) {
        error = "the output " + output + " has no file name before its extension (see --help)";
        return false;
    }

    if (usesTemporaryFolder) {
        if (std::optional<std::string> problem = temporaryFolderProblem()) {
            error = *problem;
            return false;
        }
    }

    if (args.dialogAnswer) {
        const std::vector<std::string> buttons = hostButtons();
        bool known = false;
        // Case-insensitive match against every localized button, so "yes" matches "Yes".
        for (const std::string& button : buttons) known = known || lowered(button) == lowered(*args.dialogAnswer);
        if (!known) {
            error = "--answer " + inQuotes(*args.dialogAnswer) + " is not a button; the host's dialogs have " +
                    joinedButtons(buttons) + " (see --help)";
            return false;
        }
        // Only a warning: the request still goes ahead.
        if (!args.interactive)
            warnings.push_back("--answer " + *args.dialogAnswer +
                               " has no effect without --interactive: a batch session asks no questions");
    }
    return true;
}

int runExport(const RunnerArguments& args, RunnerCommand command, const ExportTarget& target)
{
    const CommandMessages say(command);
    // Cleared first so that a flag left by an earlier run in the same process cannot cancel this
    // one.
    interrupted = 0;
    catchInterrupts();
    // A local guard whose destructor runs on every return below, restoring SIGINT handling and
    // removing any dialog responder.
    struct Release {
        ~Release()
        {
            releaseInterrupts();
            host::setDialogResponder(nullptr);
        }
    } release;

    std::string error;
    // The bar is drawn only where the progress window would be (a terminal); a Ctrl-C stops the
    // load at its next step.
    const bool loaded = host::loadSceneFile(args.scenePath, &error, [&](double fraction) {
        // Returning false tells the loader to stop; the check after loading reads the same flag to
        // report the cancel.
        if (interrupted) return false;
        host::showLoadProgress("Loading", args.scenePath, fraction);
        return true;
    });
    // Called whatever the outcome, so a partly drawn bar is finished before any message is
    // printed.
    host::finishLoadProgress();
    if (interrupted) {
        say.error("cancelled (Ctrl-C) while " + args.scenePath + " was loading; nothing was exported");
        endedByInterrupt = true;
        return kExitCancelled;
    }
    // applySelection runs only on a loaded scene; either failure leaves its text in `error`.
    if (!loaded || !applySelection(args, error)) {
        say.error(error);
        return kExitSetupFailed;
    }

    // The session is batch unless --interactive is given.
    host::setMayaState(args.interactive ? MGlobal::kInteractive : MGlobal::kBatch);
    // A scripted answer is matched to the dialog's buttons as a user's typed answer is; one that
    // names none of them declines the dialog, so that nothing is replaced on a guess.
    std::optional<host::DialogRecord> unanswerable;
    if (args.dialogAnswer) {
        const std::string wanted = lowered(*args.dialogAnswer);
        host::setDialogResponder([wanted, &unanswerable](const host::DialogRecord& dialog) {
            for (const std::string& button : dialog.buttons)
                if (lowered(button) == wanted) return button;
            unanswerable = dialog;
            // A dialog with no cancel button is answered with its dismiss string instead.
            unanswerable->answer = dialog.cancelButton.empty() ? dialog.dismissString : dialog.cancelButton;
            return unanswerable->answer;
        });
    } else if (args.interactive && isatty(STDIN_FILENO)) {
        host::setDialogResponder([](const host::DialogRecord& dialog) { return host::askOnTerminal(dialog, std::cin, std::cerr); });
    } else if (args.interactive) {
        // An answer piped in or read from a file: the question and the answer taken are shown.
        host::setDialogResponder([](const host::DialogRecord& dialog) { return host::askFromInput(dialog, std::cin, std::cerr); });
    }
    host::setProgressCancelAfter(args.cancelAfter);

    std::string options = target.defaultOptions;
    if (args.options) {
        // --options replaces the defaults when exact and is merged over them otherwise; the
        // warnings compare the text asked for with the string that results.
        options = args.optionsExact ? *args.options : mergeOptionStrings(target.defaultOptions, *args.options);
        for (const std::string& warning : checkOptionString(*args.options, options, target.kind)) say.warning(warning);
    }

    // The host hands translators absolute file names.
    std::error_code fsError;
    const std::string output = fs::absolute(fs::path(args.outputPath), fsError).lexically_normal().generic_string();
    // Computed twice: the absolute form is stamped and checked, the form as typed goes into
    // messages.
    const std::string written = target.writtenPath(output, options);
    const std::string shownWritten = target.writtenPath(args.outputPath, options);
    if (!target.extension.empty() && splitOutputPath(output).extension != target.extension)
        say.warning("the output " + args.outputPath + " is written as " + shownWritten + ": the exporter writes " +
                    target.extension + " files");
    // Stamped before the write, so an unchanged stamp afterwards shows the exporter wrote nothing
    // there.
    const FileStamp before = stampOf(written);

    MFileObject file;
    file.setRawFullName(MString(output.c_str()));
    const MPxFileTranslator::FileAccessMode mode =
        args.exportSelection ? MPxFileTranslator::kExportActiveAccessMode : MPxFileTranslator::kExportAccessMode;
    const std::string what = "export of " + args.scenePath + " to " + shownWritten + " " + target.description;
    // A Ctrl-C that came after loading finished stops the run here, before the exporter is called.
    if (interrupted) {
        say.error(what + " was cancelled (Ctrl-C) before it started");
        endedByInterrupt = true;
        return kExitCancelled;
    }

    // Counts taken before the write, so the comparisons afterwards see only what this export did.
    const int cancelsBefore = host::progressState().cancelsReported;
    const int cancelChecksBefore = host::progressState().cancelChecks;
    const size_t dialogsBefore = host::recordedDialogs().size();
    MStatus status = MStatus::kFailure;
    std::string thrown;
    try {
        status = target.write(file, MString(options.c_str()), mode);
    } catch (const std::exception& problem) {
        thrown = problem.what();
    } catch (...) {
        thrown = "an unknown exception";
    }
    // Any rise in the count means the exporter reported a cancel.
    const bool cancelled = host::progressState().cancelsReported > cancelsBefore;

    if (!thrown.empty()) {
        // The host survives a plug-in that throws; the export counts as failed.
        say.error(what + " failed: the exporter threw " + thrown);
        return kExitExportFailed;
    }
    // Checked before the cancel case: an --answer matching no button is a setup error even when
    // the export carried on.
    if (unanswerable) {
        say.error("--answer " + inQuotes(*args.dialogAnswer) + " is not a button of the question " +
                  inQuotes(unanswerable->message.substr(0, unanswerable->message.find('\n'))) + " (" +
                  joinedButtons(unanswerable->buttons) + "), so it was answered " + inQuotes(unanswerable->answer) +
                  (status ? "" : " and the export stopped") + " (see --help)");
        return kExitSetupFailed;
    }
    // A cancel after which the exporter still returned success falls through to the success
    // report.
    if (!status && cancelled) {
        say.error(what + " was cancelled" + (interrupted ? " (Ctrl-C)" : " (--cancel-after)"));
        // Only Ctrl-C makes the command end by the signal; a --cancel-after cancel just exits with
        // kExitCancelled.
        endedByInterrupt = interrupted != 0;
        return kExitCancelled;
    }
    if (args.cancelAfter >= 0 && !cancelled) say.warning(cancelPointNotReached(args.cancelAfter, cancelChecksBefore));
    if (!status) {
        // A question answered with its cancel button stopped the export before it replaced anything.
        const std::optional<host::DialogRecord> dialog = lastDialogSince(dialogsBefore);
        // Answering the default button is not a decline, even when it is also the cancel button.
        if (dialog && dialog->answer != dialog->defaultButton &&
            (dialog->answer == dialog->cancelButton || dialog->answer == dialog->dismissString)) {
            say.error(what + " was declined: " + inQuotes(firstLineOf(dialog->message)) + " was answered " + dialog->answer +
                      ", so nothing was replaced");
            return kExitExportFailed;
        }
        say.error(what + " failed");
        return kExitExportFailed;
    }
    if (interrupted)
        say.warning("Ctrl-C came after the export's last point of cancel; the export went on to its end");
    const std::string access = args.exportSelection ? "selection" : "all";
    // An unchanged or missing file still ends in success, but the message says nothing was
    // written.
    if (stampOf(written) == before || !stampOf(written).exists) {
        std::cout << "Exported " << args.scenePath << " " << target.description << " (" << access
                  << "), but no file was written at " << shownWritten << ".\n"
                  << std::flush;
    } else {
        std::cout << "Exported " << args.scenePath << " to " << shownWritten << " " << target.description << " ("
                  << access << ").\n"
                  << std::flush;
    }
    return kExitSuccess;
}

bool interruptedByUser() { return endedByInterrupt; }

void endByInterrupt()
{
    // Flushed first, since the signal raised below can end the process before the streams are
    // flushed.
    std::cout << std::flush;
    std::cerr << std::flush;
    // With the default action restored, the raise ends the process by SIGINT, so a calling shell
    // sees that the command was interrupted.
    releaseInterrupts();
    std::raise(SIGINT);
    // Reached only when the raise did not end the process, as when SIGINT was left ignored; exits
    // 130 without running destructors.
    std::_Exit(kExitCancelled);
}
