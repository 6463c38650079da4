// Mistakes a user makes with the two export commands, tarnwick and tarnwick-export-kind: each
// gives one line naming what is wrong and the status the help text documents, and a refused
// request touches nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <picojson.h>

#include "text_file.h"
#include "gltf_validator.h"

// The process environment, passed to posix_spawn below so that the spawned command sees the same
// variables as the test.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The built commands and the plug-in file are looked for in the build tree's bin folder; the
// example scenes come from the source tree.
const fs::path kBin = fs::path(TARNWICK_BINARY_DIR) / "bin";
const fs::path kExamples = fs::path(TARNWICK_SOURCE_DIR) / "examples";

using tarnwick_test::lines;
using tarnwick_test::readFile;

// Every file below a folder with its content, to show that a refused export changed nothing.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    // Maps each path relative to folder to the file's bytes, or to "/" for anything that is not a
    // regular file, so new, removed or changed folders show up in a comparison as well as files.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[entry.path().lexically_relative(folder).string()] = entry.is_regular_file() ? readFile(entry.path()) : "/";
    return files;
}

// One misuse of a command: its arguments and extra environment, and what the test checks
// afterwards, namely the exit status, the command's own standard error line, the file written and
// the standard output line.
struct MisuseRow {
    const char* name;
    const char* command;            // "tarnwick" or "tarnwick-export-kind"
    std::vector<std::string> args;  // "@prop" and "@avatar" name the examples, "@/" the test's folder
    const char* environment;        // VAR=value before the command, or ""
    // The exit status the command must end with; rows use 0 for success or a warning, 1 for a
    // failed export, 2 for a refused request and 130 for a cancel.
    int status;
    const char* line;               // the one line on standard error, with "@/" for the folder
    const char* written;            // the file the export must leave ("" none), below the folder
    const char* stdoutLine;         // the success line ("" when there is none), with "@/"
};

class CommandMisuse : public ::testing::TestWithParam<MisuseRow> {
protected:
    void SetUp() override
    {
        // The pid and the row's name make the folder unique to this run and row, and a leftover
        // from an earlier run with the same name is removed first.
        folder_ = fs::temp_directory_path() / ("tarnwick_misuse_" + std::to_string(::getpid()) + "_" + GetParam().name);
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "out");
        // The commands' working folders go here, so that what a cancel leaves is removed too.
        temporary_ = folder_.string() + "_tmp";
        fs::remove_all(temporary_);
        fs::create_directories(temporary_);
        // A user's folder with a file that no export may replace.
        fs::create_directories(folder_ / "d");
        std::ofstream(folder_ / "d" / "wood.jpg") << "the user's own picture";
        // An earlier plain glTF output, for the overwrite question.
        fs::create_directories(folder_ / "out" / "asked");
        // out/asked is the folder a plain glTF export of out/asked.gltf writes into, so its
        // presence is what makes the answer_not_of_this_dialog row meet the "already exists"
        // question.
        std::ofstream(folder_ / "out" / "asked" / "mine.txt") << "keep";
    }
    void TearDown() override
    {
        fs::remove_all(folder_);
        fs::remove_all(temporary_);
    }

    // Replaces every occurrence of each mark with its value: "@prop" and "@avatar" with the
    // example scenes' paths, "@/" with the test's folder and a trailing slash, so rows can state
    // expected text without knowing the folder.
    std::string expand(std::string text) const
    {
        for (const auto& [mark, value] : std::vector<std::pair<std::string, std::string>>{
                 {"@prop", (kExamples / "prop.json").string()},
                 {"@avatar", (kExamples / "avatar.json").string()},
                 {"@/", folder_.string() + "/"}}) {
            for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), value);
        }
        return text;
    }

    fs::path folder_, temporary_;
};

TEST_P(CommandMisuse, GivesOneLineAndTheDocumentedStatus)
{
    const MisuseRow& row = GetParam();
    const fs::path command = kBin / row.command;
    // Both the command and the plug-in file must exist in bin; a missing build fails here with a
    // clear message instead of a puzzling status below.
    ASSERT_TRUE(fs::is_regular_file(command) && fs::is_regular_file(kBin / "Brenmoor.mll")) << "not built: " << command;

    // Taken before the command runs, to be compared with the folder after it.
    const std::map<std::string, std::string> before = snapshot(folder_);
    // env -C runs the command inside the test folder, so relative outputs such as out/a.vrm land
    // there, and sets TMPDIR to temporary_; a row's own assignment comes later on the line and so
    // overrides it, as TMPDIR=/nonexistent does.
    std::string line = "env -C " + tarnwick_test::shellQuote(folder_.string()) + " " +
                       tarnwick_test::shellQuote("TMPDIR=" + temporary_.string());
    if (*row.environment) line += " " + tarnwick_test::shellQuote(row.environment);
    line += " " + tarnwick_test::shellQuote(command.string());
    // Each argument is expanded and shell-quoted on its own, so a path with spaces stays one word.
    for (const std::string& arg : row.args) line += " " + tarnwick_test::shellQuote(expand(arg));
    const fs::path out = fs::temp_directory_path() / (folder_.filename().string() + ".stdout");
    const fs::path err = fs::temp_directory_path() / (folder_.filename().string() + ".stderr");
    // Standard input is /dev/null so the command never reads the test's terminal; output and
    // errors go to files named after the row's folder.
    line += " </dev/null >" + tarnwick_test::shellQuote(out.string()) + " 2>" + tarnwick_test::shellQuote(err.string());
    // std::system returns a wait status, decoded by WIFEXITED and WEXITSTATUS below; a command
    // ended by a signal fails the first assertion.
    const int status = std::system(line.c_str());
    const std::string stdoutText = readFile(out), stderrText = readFile(err);
    fs::remove(out);
    fs::remove(err);

    ASSERT_TRUE(WIFEXITED(status)) << line;
    EXPECT_EQ(WEXITSTATUS(status), row.status) << stderrText;
    // The command's own lines: exactly the row's. A failed export may show the plug-in's own
    // messages before it, and nothing else may.
    std::vector<std::string> own, others;
    // Lines starting with the command's name and ": " are its own; everything else, such as the
    // plug-in's messages, goes to others.
    for (const std::string& l : lines(stderrText)) (l.rfind(std::string(row.command) + ": ", 0) == 0 ? own : others).push_back(l);
    // A row with an empty line expects no own line at all; otherwise exactly the one expanded
    // line.
    EXPECT_EQ(own, *row.line ? std::vector<std::string>{expand(row.line)} : std::vector<std::string>{});
    // Only a failed export, status 1, may show other lines before the command's own.
    if (row.status != 1) {
        EXPECT_EQ(others, std::vector<std::string>{}) << stderrText;
    }
    // When a line is expected it must also be the last thing on standard error.
    if (*row.line && !lines(stderrText).empty()) {
        EXPECT_EQ(lines(stderrText).back(), expand(row.line));
    }

    // Besides the banner, standard output holds the success line, and only on success.
    std::vector<std::string> printed = lines(stdoutText);
    // The banner is dropped wherever it appears; what remains must be the row's success line or
    // nothing.
    printed.erase(std::remove(printed.begin(), printed.end(), "Tarnwick ver1.5.4"), printed.end());
    EXPECT_EQ(printed, *row.stdoutLine ? std::vector<std::string>{expand(row.stdoutLine)} : std::vector<std::string>{});

    std::map<std::string, std::string> after = snapshot(folder_);
    // A row that writes a file must leave a regular file there that validateWithKhronos accepts.
    if (*row.written) {
        const fs::path written = folder_ / row.written;
        ASSERT_TRUE(fs::is_regular_file(written)) << written;
        const tarnwick_test::ValidatorResult check = tarnwick_test::validateWithKhronos(written.string());
        EXPECT_TRUE(check.ok()) << check.output;
        // Only the written file (and, for plain glTF, its folder) is new.
        for (auto it = after.begin(); it != after.end();) {
            const std::string& name = it->first;
            // For a plain glTF output the parent is a folder of its own, such as out/x for
            // out/x/x.gltf, and every entry whose name starts with it is new; for any other output
            // the parent is out, and only the file itself, such as out/a.vrm, is taken away.
            const bool fromExport = fs::path(row.written).parent_path() != fs::path("out")
                                        ? name.rfind(fs::path(row.written).parent_path().string(), 0) == 0
                                        : name == row.written;
            it = fromExport ? after.erase(it) : std::next(it);
        }
    }
    // What is left must equal the earlier snapshot, so a refused row may change nothing at all and
    // a warned row may only add its output.
    EXPECT_EQ(after, before) << "a refused or warned export changed other files";
}

// The last argument names each test after its row, so row names must be unique and made of
// letters, digits and underscores to be valid test names.
INSTANTIATE_TEST_SUITE_P(
    Rows, CommandMisuse,
    ::testing::Values(
        // Option mistakes: a warning naming the key and what is used, and the export goes on.
        MisuseRow{"misspelt_key", "tarnwick", {"--options", "vrm_product_titel=Demo;", "@avatar", "out/a.vrm"}, "", 0,
                  "tarnwick: warning: options: \"vrm_product_titel=Demo\": unknown key \"vrm_product_titel\"; the piece is ignored",
                  "out/a.vrm", "Exported @avatar to out/a.vrm through \"VRM Export\" (all)."},
        MisuseRow{"word_for_integer", "tarnwick-export-kind", {"--kind", "glb", "--options", "output_buffer=yes;", "@prop", "out/p.glb"}, "", 0,
                  "tarnwick-export-kind: warning: options: \"output_buffer=yes\": \"yes\" is not a whole number; the export uses output_buffer=0",
                  "out/p.glb", "Exported @prop to out/p.glb as binary glTF (all)."},
        MisuseRow{"fraction_for_integer", "tarnwick-export-kind", {"--kind", "glb", "--options", "output_buffer=1.5;", "@prop", "out/p.glb"}, "", 0,
                  "tarnwick-export-kind: warning: options: \"output_buffer=1.5\": \"1.5\" is not a whole number; the export uses output_buffer=0",
                  "out/p.glb", "Exported @prop to out/p.glb as binary glTF (all)."},
        MisuseRow{"unknown_licence", "tarnwick", {"--options", "vrm_license_license_type=MIT;", "@avatar", "out/a.vrm"}, "", 0,
                  "tarnwick: warning: options: \"vrm_license_license_type=MIT\": \"MIT\" is not a licence name (Redistribution Prohibited, "
                  "CC0, CC BY, CC BY-NC, CC BY-SA, CC BY-NC-SA, CC BY-ND, CC BY-NC-ND, Other); the export uses vrm_license_license_type=CC BY",
                  "out/a.vrm", "Exported @avatar to out/a.vrm through \"VRM Export\" (all)."},
        MisuseRow{"code_out_of_range", "tarnwick", {"--options", "vrm_license_allowed_user_name=9;", "@avatar", "out/a.vrm"}, "", 0,
                  "tarnwick: warning: options: \"vrm_license_allowed_user_name=9\": vrm_license_allowed_user_name takes 0, 1, or 2; "
                  "with 9 the VRM file gets no allowedUserName",
                  "out/a.vrm", "Exported @avatar to out/a.vrm through \"VRM Export\" (all)."},
        MisuseRow{"key_set_by_kind", "tarnwick", {"--options", "vrm_export=0;", "@avatar", "out/a.vrm"}, "", 0,
                  "tarnwick: warning: options: \"vrm_export=0\" has no effect: vrm_export follows the output kind",
                  "out/a.vrm", "Exported @avatar to out/a.vrm through \"VRM Export\" (all)."},
        // .vrm rows export the avatar: a .vrm of the prop has no humanoid, which the plug-in warns of.
        MisuseRow{"piece_without_value", "tarnwick", {"--options", "recalc_normals;", "@avatar", "out/p.vrm"}, "", 0,
                  "tarnwick: warning: options: \"recalc_normals\" gives no value (key=value;) and is ignored; the export uses recalc_normals=0",
                  "out/p.vrm", "Exported @avatar to out/p.vrm through \"VRM Export\" (all)."},
        // The output path: the file really written is named, a folder is refused.
        MisuseRow{"text_extension", "tarnwick", {"@avatar", "out/x.txt"}, "", 0,
                  "tarnwick: warning: the output out/x.txt is written as out/x.vrm: the exporter writes .vrm files",
                  "out/x.vrm", "Exported @avatar to out/x.vrm through \"VRM Export\" (all)."},
        MisuseRow{"glb_through_the_vrm_translator", "tarnwick", {"@avatar", "out/x.glb"}, "", 0,
                  "tarnwick: warning: the output out/x.glb is written as out/x.vrm: the exporter writes .vrm files",
                  "out/x.vrm", "Exported @avatar to out/x.vrm through \"VRM Export\" (all)."},
        MisuseRow{"gltf_kind_to_text", "tarnwick-export-kind", {"--kind", "gltf", "@prop", "out/x.txt"}, "", 0,
                  "tarnwick-export-kind: warning: the output out/x.txt is written as out/x/x.gltf: the exporter writes .gltf files",
                  "out/x/x.gltf", "Exported @prop to out/x/x.gltf as plain glTF (all)."},
        MisuseRow{"folder_as_output", "tarnwick", {"@avatar", "d/"}, "", 2,
                  "tarnwick: error: the output d/ is a folder; give the name of the file to write, such as d/scene.vrm (see --help)", "", ""},
        MisuseRow{"folder_without_slash", "tarnwick", {"@avatar", "d"}, "", 2,
                  "tarnwick: error: the output d is a folder; give the name of the file to write, such as d/scene.vrm (see --help)", "", ""},
        MisuseRow{"root_as_output", "tarnwick", {"@avatar", "/"}, "", 2,
                  "tarnwick: error: the output / is a folder; give the name of the file to write, such as /scene.vrm (see --help)", "", ""},
        MisuseRow{"folder_for_plain_gltf", "tarnwick-export-kind", {"--kind", "gltf", "@prop", "d/"}, "", 2,
                  "tarnwick-export-kind: error: the output d/ is a folder; give the name of the file to write, such as d/scene.vrm (see --help)", "", ""},
        MisuseRow{"nameless_output", "tarnwick-export-kind", {"--kind", "gltf", "@prop", "d/.gltf"}, "", 2,
                  "tarnwick-export-kind: error: the output d/.gltf has no file name before its extension (see --help)", "", ""},
        // Errors: one line each, in the same words from both commands.
        MisuseRow{"kind_missing", "tarnwick-export-kind", {"@prop", "out/p.gltf"}, "", 2,
                  "tarnwick-export-kind: error: --kind gltf, glb or vrm is needed (see --help)", "", ""},
        MisuseRow{"kind_unknown", "tarnwick-export-kind", {"--kind", "obj", "@prop", "out/p.obj"}, "", 2,
                  "tarnwick-export-kind: error: --kind needs gltf, glb or vrm, not \"obj\" (see --help)", "", ""},
        MisuseRow{"options_without_value", "tarnwick-export-kind", {"--kind", "glb", "@prop", "out/p.glb", "--options"}, "", 2,
                  "tarnwick-export-kind: error: --options needs a value (see --help)", "", ""},
        MisuseRow{"runner_only_switch", "tarnwick-export-kind", {"--kind", "glb", "--plugin", "x.mll", "@prop", "out/p.glb"}, "", 2,
                  "tarnwick-export-kind: error: unknown option --plugin (see --help)", "", ""},
        MisuseRow{"missing_temporary_folder", "tarnwick", {"@prop", "out/p.vrm"}, "TMPDIR=/nonexistent", 2,
                  "tarnwick: error: the temporary folder /nonexistent (TMPDIR) is not a folder; exports work in a folder made there", "", ""},
        MisuseRow{"missing_temporary_folder_kind", "tarnwick-export-kind", {"--kind", "glb", "@prop", "out/p.glb"}, "TMPDIR=/nonexistent", 2,
                  "tarnwick-export-kind: error: the temporary folder /nonexistent (TMPDIR) is not a folder; exports work in a folder made there", "", ""},
        MisuseRow{"plain_gltf_needs_no_temporary_folder", "tarnwick-export-kind", {"--kind", "gltf", "@prop", "out/p.gltf"}, "TMPDIR=/nonexistent", 0,
                  "", "out/p/p.gltf", "Exported @prop to out/p/p.gltf as plain glTF (all)."},
        MisuseRow{"output_folder_missing", "tarnwick-export-kind", {"--kind", "glb", "@prop", "missing/p.glb"}, "", 1,
                  "tarnwick-export-kind: error: export of @prop to missing/p.glb as binary glTF failed", "", ""},
        // Cancel: its own line and status.
        MisuseRow{"cancel_after", "tarnwick-export-kind", {"--kind", "glb", "--cancel-after", "0", "@prop", "out/p.glb"}, "", 130,
                  "tarnwick-export-kind: error: export of @prop to out/p.glb as binary glTF was cancelled (--cancel-after)", "", ""},
        // Answers: what cannot be a button is refused; an answer without a question is warned about.
        MisuseRow{"answer_no_button", "tarnwick", {"--interactive", "--answer", "Maybe", "@prop", "out/p.vrm"}, "", 2,
                  "tarnwick: error: --answer \"Maybe\" is not a button; the host's dialogs have Yes, No, OK or Cancel (see --help)", "", ""},
        MisuseRow{"answer_in_batch", "tarnwick", {"--answer", "Yes", "@avatar", "out/p.vrm"}, "", 0,
                  "tarnwick: warning: --answer Yes has no effect without --interactive: a batch session asks no questions",
                  "out/p.vrm", "Exported @avatar to out/p.vrm through \"VRM Export\" (all)."},
        MisuseRow{"answer_not_of_this_dialog", "tarnwick-export-kind", {"--kind", "gltf", "--interactive", "--answer", "OK", "@prop", "out/asked.gltf"}, "", 2,
                  "tarnwick-export-kind: error: --answer \"OK\" is not a button of the question \"asked already exists.\" (Yes or No), "
                  "so it was answered \"No\" and the export stopped (see --help)", "", ""}),
    [](const ::testing::TestParamInfo<MisuseRow>& info) { return std::string(info.param.name); });

// A lower-case answer is the button it names: "no" declines the overwrite and touches nothing.
TEST(CommandAnswers, AnswerInOtherLetterCaseIsThatButton)
{
    const fs::path command = kBin / "tarnwick-export-kind";
    ASSERT_TRUE(fs::is_regular_file(command)) << "not built: " << command;
    // A fresh folder per pid; folder/prop already holds mine.txt, so the plain glTF export of
    // prop.gltf, which writes into folder/prop, meets an existing folder and the command asks
    // whether to overwrite it.
    const fs::path folder = fs::temp_directory_path() / ("tarnwick_answer_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "prop");
    std::ofstream(folder / "prop" / "mine.txt") << "keep";
    // --answer no in lower case must act as the No button; all output is discarded because only
    // the status and the files are checked.
    const std::string line = tarnwick_test::shellQuote(command.string()) + " --kind gltf --interactive --answer no " +
                             tarnwick_test::shellQuote((kExamples / "prop.json").string()) + " " +
                             tarnwick_test::shellQuote((folder / "prop.gltf").string()) + " >/dev/null 2>&1 </dev/null";
    const int status = std::system(line.c_str());
    // A declined overwrite ends with status 1, neither success nor the usage status 2.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::vector<fs::path> left;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) left.push_back(entry.path());
    // Only the folder and mine.txt may remain: no prop.gltf and no other new file.
    EXPECT_EQ(left, (std::vector<fs::path>{folder / "prop", folder / "prop" / "mine.txt"}));
    fs::remove_all(folder);
}

// Ctrl-C while the scene file is still being read: the command says it was cancelled and ends
// by the interrupt, as a shell expects, with nothing written. The scene comes through a pipe
// that the test holds open, so that the interrupt surely arrives while it loads.
TEST(CommandInterrupt, CtrlCWhileTheSceneLoadsIsReportedAsACancel)
{
    // Both commands are run the same way; the kind command also gets --kind vrm, so both write the
    // same .vrm output.
    for (const char* name : {"tarnwick", "tarnwick-export-kind"}) {
        const fs::path command = kBin / name;
        ASSERT_TRUE(fs::is_regular_file(command) && fs::is_regular_file(kBin / "Brenmoor.mll")) << "not built: " << command;
        const fs::path folder = fs::temp_directory_path() / ("tarnwick_interrupt_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path pipe = folder / "scene.json", err = folder / "stderr.txt", output = folder / "out.vrm";
        // A named pipe instead of a scene file lets the test decide when the scene's data ends.
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);

        std::vector<std::string> words{command.string()};
        if (std::string(name) == "tarnwick-export-kind") words.insert(words.end(), {"--kind", "vrm"});
        words.insert(words.end(), {pipe.string(), output.string()});
        std::vector<char*> argv;
        // posix_spawn takes a null-terminated array of char pointers; argv points into the strings
        // of words, which stay alive until the spawn returns.
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptors 0 and 1 go to /dev/null and 2 to the error file, truncated, so the file
        // holds only this run's messages.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);

        // Opening the pipe waits for the command to open it for reading; half a scene follows.
        const int writer = ::open(pipe.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        // The start of a scene with its nodes array left open: the command cannot finish parsing
        // it, so it is still loading when the interrupt comes.
        const std::string start = "{\"format\": \"tarnwick-scene\", \"nodes\": [";
        ASSERT_EQ(::write(writer, start.data(), start.size()), static_cast<ssize_t>(start.size()));
        // The pause gives the command time to read the bytes written so far before SIGINT is sent.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::kill(child, SIGINT);
        // Closing the write end after a short wait ends the pipe's data, so a command still
        // reading is not left waiting for more.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::close(writer);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        // The command must end by SIGINT itself, not by exiting with a status, which is how a
        // shell tells an interrupt apart.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << name << ": status " << status;
        // Exactly one line on standard error, naming the pipe that was loading.
        EXPECT_EQ(lines(readFile(err)), std::vector<std::string>{std::string(name) + ": error: cancelled (Ctrl-C) while " +
                                                                 pipe.string() + " was loading; nothing was exported"});
        EXPECT_FALSE(fs::exists(output));
        fs::remove_all(folder);
    }
}

}  // namespace

namespace {

// Both commands' help gives the options, the exit statuses and the line prefixes it promises.
TEST(CommandHelp, BothCommandsDocumentTheirOptionsAndStatuses)
{
    // Help output and errors both go to one file; the help must exit 0 and mention each listed
    // option, the 130 status and both message prefixes.
    for (const char* name : {"tarnwick", "tarnwick-export-kind"}) {
        SCOPED_TRACE(name);
        const fs::path command = kBin / name;
        ASSERT_TRUE(fs::is_regular_file(command)) << "not built: " << command;
        // One per-pid file, used by each command in turn and removed after reading.
        const fs::path out = fs::temp_directory_path() / ("tarnwick_help_" + std::to_string(::getpid()));
        const int status = std::system((tarnwick_test::shellQuote(command.string()) + " --help >" +
                                        tarnwick_test::shellQuote(out.string()) + " 2>&1").c_str());
        const std::string help = readFile(out);
        fs::remove(out);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        for (const std::string& text : {std::string("--options TEXT"), std::string("--raw-options TEXT"),
                                        std::string("--answer BUTTON"), std::string("--cancel-after N"), std::string("130 when"),
                                        std::string(name) + ": error:", std::string(name) + ": warning:"})
            EXPECT_NE(help.find(text), std::string::npos) << text << "\n" << help;
    }
}

}  // namespace
