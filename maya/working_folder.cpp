/*
 * Decides where an export writes and whether an existing output may be replaced. getWorkingFolder
 * returns the output path without its extension for plain glTF, or creates a fresh temporary
 * folder. confirmOverwrite asks through a MEL dialog, with localized texts fetched by uiRes, when
 * that folder already exists. folderWriteError probes whether a folder accepts new files, and
 * removeDirectory deletes one with its contents.
 */
#include "maya/working_folder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <maya/MGlobal.h>

#include "maya/mel_text.h"
#include "maya/texture_file_table.h"
#include "model/options.h"
#include "platform/file_system.h"

namespace fs = std::filesystem;

namespace {

struct DialogTexts {
    MString yes;
    MString no;
    MString replace;
};

// Fetched once, on the first dialog, and kept for the life of the module.
const DialogTexts& dialogTexts()
{
    // The static is built on the first call only, so the three uiRes commands run once.
    static const DialogTexts texts{getUIString("s_TdialogStrings.rYes"), getUIString("s_TdialogStrings.rNo"),
                                   getUIString("s_TfileBrowserDialogStrings.rReplaceFileConfirm")};
    return texts;
}

}  // namespace

MString getUIString(const MString& key)
{
    const std::string command = "uiRes " + quoteMelString(key.asChar()) + ";";
    return MGlobal::executeCommandStringResult(MString(command), false, false);
}

bool confirmOverwrite(const std::string& outputPath)
{
    // A non-interactive session cannot show a dialog, so it overwrites without asking.
    if (MGlobal::mayaState() != MGlobal::kInteractive) return true;
    std::shared_ptr<ovo::Options> options = ovo::Options::getGlobalOptions();
    // A positive output_glb or vrm_export skips the question.
    if (options->getInt("output_glb", 0) > 0 || options->getInt("vrm_export", 0) > 0) return true;

    const std::string folder = getPathWithoutExtension(outputPath);
    if (!ovo::platform::pathExists(folder)) return true;

    const DialogTexts& texts = dialogTexts();
    MString message;
    // The replace text is a format string; its placeholder gets the folder's name, not its full
    // path.
    message.format(texts.replace, MString(getFileName(folder)));

    const std::string yes = quoteMelString(texts.yes.asChar());
    const std::string no = quoteMelString(texts.no.asChar());
    const std::string command = "confirmDialog -title \"\" -message " + quoteMelString(message.asChar()) +
                                " -button " + yes + " -button " + no + " -defaultButton " + yes +
                                " -cancelButton " + no + " -dismissString " + no + ";";
    const MString answer = MGlobal::executeCommandStringResult(MString(command), false, false);
    // Dismissing the dialog also returns the No text through -dismissString, so closing it counts
    // as refusal.
    return !(answer == texts.no);
}

std::string getWorkingFolder(const std::string& outputPath)
{
    // Only a positive output_glb gets a temporary folder; every other case uses the output path
    // without its extension.
    if (ovo::Options::getGlobalOptions()->getInt("output_glb", 0) <= 0) return getPathWithoutExtension(outputPath);

    const std::string temporary = ovo::platform::getTempPath();
    if (temporary.empty()) return std::string();
    // temporary is joined without a separator, so it must already end in one. mkdtemp rewrites the
    // trailing six X characters in place, which is why it gets a NUL-terminated, writable copy.
    const std::string pattern = temporary + "tmpXXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) return std::string();
    return std::string(buffer.data());
}

int folderWriteError(const std::string& folder)
{
    // A "/" is added only when the folder does not already end in one.
    std::string pattern = folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + ".tarnwick-probe-XXXXXX";
    const int descriptor = mkstemp(pattern.data());
    // errno is read straight after mkstemp fails; EIO is returned if errno was left at 0.
    if (descriptor < 0) return errno != 0 ? errno : EIO;
    // Only whether the file could be made matters, so it is closed and unlinked at once.
    close(descriptor);
    unlink(pattern.c_str());
    return 0;
}

void removeDirectory(const std::string& folder)
{
    if (folder.empty()) return;
    std::error_code error;
    // The error_code overload keeps filesystem failures from throwing.
    fs::remove_all(fs::path(folder), error);
}
