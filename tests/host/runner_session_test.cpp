// What the two export commands tell a user about the session around an export: questions
// answered through a pipe, a start through the dynamic loader, a --cancel-after that never comes,
// a temporary folder that cannot hold the working folder, option pieces the output kind decides,
// and an output folder that cannot be written. Each case runs the built command as a user would
// and reads back what it wrote.
#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "gltf_validator.h"
#include "test_folder.h"
#include "text_file.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBin = fs::path(TARNWICK_BINARY_DIR) / "bin";
const fs::path kExamples = fs::path(TARNWICK_SOURCE_DIR) / "examples";

using tarnwick_test::lines;
using tarnwick_test::readFile;
using tarnwick_test::shellQuote;

struct Ran {
    int status = -1;
    std::string out, err;
};

// Every file below a folder with its content, to show that an export changed nothing.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[entry.path().lexically_relative(folder).string()] = entry.is_regular_file() ? readFile(entry.path()) : "/";
    return files;
}

class Session : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("tarnwick_session_" + std::to_string(::getpid()) + "_" +
                                               tarnwick_test::currentTestFileName());
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "out");
        fs::create_directories(folder_ / "tmp");
        // An earlier plain glTF export of the prop, which an export to out/asked.gltf asks to replace.
        fs::create_directories(folder_ / "out" / "asked");
        std::ofstream(folder_ / "out" / "asked" / "mine.txt") << "keep";
    }
    void TearDown() override
    {
        fs::remove(streamFile("stdout"));
        fs::remove(streamFile("stderr"));
        fs::remove_all(folder_);
    }

    static bool built(const char* command)
    {
        return fs::exists(kBin / command) && fs::exists(kBin / "Brenmoor.mll");
    }

    // "@prop" and "@avatar" name the examples, "@/" the test's folder.
    std::string expand(std::string text) const
    {
        for (const auto& [mark, value] : std::vector<std::pair<std::string, std::string>>{
                 {"@prop", (kExamples / "prop.json").string()},
                 {"@avatar", (kExamples / "avatar.json").string()},
                 {"@bin", kBin.string()},
                 {"@scene", (folder_ / "scene.json").string()},
                 {"@/", folder_.string() + "/"}}) {
            for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), value);
        }
        return text;
    }

    // Runs `words` (expanded, each quoted) in the test's folder with its own temporary folder,
    // with `environment` (VAR=value words, or "-u VAR" to unset one) and `input` as the standard input.
    Ran run(const std::vector<std::string>& environment, const std::vector<std::string>& words,
            const std::string& input = "") const
    {
        std::ofstream(streamFile("stdin"), std::ios::binary) << input;
        std::string line = "env -C " + shellQuote(folder_.string());
        std::string assignments = " " + shellQuote("TMPDIR=" + (folder_ / "tmp").string());
        for (const std::string& e : environment) {
            if (e.rfind("-u ", 0) == 0) line += " -u " + shellQuote(e.substr(3));
            else assignments += " " + shellQuote(expand(e));
        }
        line += assignments;
        for (const std::string& w : words) line += " " + shellQuote(expand(w));
        line += " <" + shellQuote(streamFile("stdin").string()) + " >" + shellQuote(streamFile("stdout").string()) + " 2>" +
                shellQuote(streamFile("stderr").string());
        Ran ran;
        const int status = std::system(line.c_str());
        ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ran.out = readFile(streamFile("stdout"));
        ran.err = readFile(streamFile("stderr"));
        fs::remove(streamFile("stdin"));
        return ran;
    }

    fs::path streamFile(const char* stream) const { return folder_.string() + "." + stream; }

    fs::path folder_;
};

// The standard output's lines without the module's banner.
std::vector<std::string> printedLines(const std::string& out)
{
    std::vector<std::string> printed;
    for (const std::string& l : lines(out))
        if (l != "Tarnwick ver1.5.4") printed.push_back(l);
    return printed;
}

// ---- Questions answered through a pipe ---------------------------------------------------------

struct PipedAnswerRow {
    const char* name;
    const char* input;               // the standard input
    std::vector<std::string> flags;  // after --interactive
    int status;
    std::vector<std::string> err;    // every line on standard error
    bool replaced;                   // the earlier export in out/asked/ was replaced
};

class PipedAnswers : public Session, public ::testing::WithParamInterface<PipedAnswerRow> {};

const char* const kQuestion = "asked already exists.";
const char* const kReplace = "Do you want to replace it?";
const char* const kDeclined =
    "tarnwick-export-kind: error: export of @prop to out/asked/asked.gltf as plain glTF was declined: "
    "\"asked already exists.\" was answered No, so nothing was replaced";

TEST_P(PipedAnswers, AskTheQuestionAndShowTheAnswerTaken)
{
    const PipedAnswerRow& row = GetParam();
    if (!built("tarnwick-export-kind")) GTEST_SKIP() << "the commands are not built";
    const std::map<std::string, std::string> before = snapshot(folder_);

    std::vector<std::string> words{"@bin/tarnwick-export-kind", "--kind", "gltf", "--interactive"};
    words.insert(words.end(), row.flags.begin(), row.flags.end());
    words.insert(words.end(), {"@prop", "out/asked.gltf"});
    const Ran ran = run({}, words, row.input);

    EXPECT_EQ(ran.status, row.status) << ran.err;
    std::vector<std::string> expected;
    for (const std::string& l : row.err) expected.push_back(expand(l));
    EXPECT_EQ(lines(ran.err), expected);
    if (row.replaced) {
        EXPECT_EQ(printedLines(ran.out), std::vector<std::string>{expand("Exported @prop to out/asked/asked.gltf as plain glTF (all).")});
        const tarnwick_test::ValidatorResult check =
            tarnwick_test::validateWithKhronos((folder_ / "out" / "asked" / "asked.gltf").string());
        EXPECT_TRUE(check.ok()) << check.output;
    } else {
        EXPECT_EQ(printedLines(ran.out), std::vector<std::string>{});
        EXPECT_EQ(snapshot(folder_), before) << "a declined export changed files";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PipedAnswers,
    ::testing::Values(
        PipedAnswerRow{"no", "No\n", {}, 1, {kQuestion, kReplace, "[Yes/No] (Yes): No", kDeclined}, false},
        PipedAnswerRow{"first_letter", "n\n", {}, 1, {kQuestion, kReplace, "[Yes/No] (Yes): No (answered \"n\")", kDeclined}, false},
        PipedAnswerRow{"yes", "yes\n", {}, 0, {kQuestion, kReplace, "[Yes/No] (Yes): Yes"}, true},
        PipedAnswerRow{"empty_line", "\n", {}, 0, {kQuestion, kReplace, "[Yes/No] (Yes): Yes (an empty line: the default button)"}, true},
        PipedAnswerRow{"end_of_input", "", {}, 0, {kQuestion, kReplace, "[Yes/No] (Yes): Yes (the input ended: the default button)"}, true},
        PipedAnswerRow{"asked_again", "maybe\nno\n", {}, 1,
                       {kQuestion, kReplace, "[Yes/No] (Yes): maybe", "Please answer with one of the buttons.",
                        "[Yes/No] (Yes): No", kDeclined},
                       false},
        // A scripted answer asks nothing, and a No says what it kept all the same.
        PipedAnswerRow{"scripted_no", "Yes\n", {"--answer", "No"}, 1, {kDeclined}, false}),
    [](const ::testing::TestParamInfo<PipedAnswerRow>& info) { return std::string(info.param.name); });

// ---- Started through the dynamic loader --------------------------------------------------------

// The program interpreter an executable names (PT_INTERP), as the kernel would start it.
std::string interpreterOf(const fs::path& program)
{
    const std::string bytes = readFile(program);
    if (bytes.size() < sizeof(Elf64_Ehdr)) return std::string();
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return std::string();
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr entry;
        const size_t at = header.e_phoff + static_cast<size_t>(i) * header.e_phentsize;
        if (at + sizeof entry > bytes.size()) return std::string();
        std::memcpy(&entry, bytes.data() + at, sizeof entry);
        if (entry.p_type == PT_INTERP && entry.p_offset + entry.p_filesz <= bytes.size())
            return std::string(bytes.data() + entry.p_offset).substr(0, entry.p_filesz);
    }
    return std::string();
}

// The export is the same started directly or by the loader, with or without the loader's own
// options, and with the huge-page restart the command makes when GLIBC_TUNABLES is not set.
TEST_F(Session, AStartThroughTheDynamicLoaderExportsAsADirectStart)
{
    if (!built("tarnwick")) GTEST_SKIP() << "the commands are not built";
    const std::string loader = interpreterOf(kBin / "tarnwick");
    ASSERT_FALSE(loader.empty()) << "the runner names no program interpreter";
    ASSERT_TRUE(fs::exists(loader)) << loader;

    const std::vector<std::string> exportArgs{"--plugin", "@bin/Brenmoor.mll", "@avatar"};
    std::vector<std::string> direct{"@bin/tarnwick"};
    direct.insert(direct.end(), exportArgs.begin(), exportArgs.end());
    // The root node is named after the output file: every start writes an avatar.vrm.
    fs::create_directories(folder_ / "out" / "direct");
    direct.push_back("out/direct/avatar.vrm");
    const Ran first = run({"-u GLIBC_TUNABLES"}, direct);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string expected = readFile(folder_ / "out" / "direct" / "avatar.vrm");
    ASSERT_FALSE(expected.empty());
    const tarnwick_test::ValidatorResult check =
        tarnwick_test::validateWithKhronos((folder_ / "out" / "direct" / "avatar.vrm").string());
    EXPECT_TRUE(check.ok()) << check.output;

    struct Start {
        const char* name;
        std::vector<std::string> loaderOptions;
        std::vector<std::string> program;  // the runner's own arguments before the export's
    } starts[] = {
        {"loader", {}, {}},
        {"loader_with_options", {"--inhibit-cache", "--argv0", "tarnwick"}, {}},
        {"default_module_beside_the_program", {}, {"--translator", "VRM Export"}},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        std::vector<std::string> words{loader};
        words.insert(words.end(), start.loaderOptions.begin(), start.loaderOptions.end());
        words.push_back("@bin/tarnwick");
        words.insert(words.end(), start.program.begin(), start.program.end());
        const bool ownModule = start.program.empty();
        if (ownModule) words.insert(words.end(), exportArgs.begin(), exportArgs.end());
        else words.push_back("@avatar");
        const std::string output = std::string("out/") + start.name + "/avatar.vrm";
        fs::create_directories(folder_ / "out" / start.name);
        words.push_back(output);
        const Ran ran = run({"-u GLIBC_TUNABLES"}, words);
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.err, "");
        EXPECT_EQ(printedLines(ran.out),
                  std::vector<std::string>{expand("Exported @avatar to " + output + " through \"VRM Export\" (all).")});
        EXPECT_TRUE(readFile(folder_ / output) == expected) << "the export through the loader differs";
    }
}

// ---- Requests that end otherwise than asked ----------------------------------------------------

struct RequestRow {
    const char* name;
    const char* command;                   // "tarnwick" or "tarnwick-export-kind"
    std::vector<std::string> environment;  // VAR=value words
    std::vector<std::string> args;
    int status;
    std::vector<std::string> err;          // every line on standard error
    const char* written;                   // the file the export must leave, or ""
    const char* printed;                   // the success line, or ""
    const char* scene = "";                // the text of "@scene", a scene file of the test's own
};

class Requests : public Session, public ::testing::WithParamInterface<RequestRow> {};

TEST_P(Requests, SayWhatHappenedInOneLine)
{
    const RequestRow& row = GetParam();
    if (!built(row.command)) GTEST_SKIP() << "the commands are not built";
    fs::remove_all(folder_ / "out" / "asked");
    if (*row.scene) std::ofstream(folder_ / "scene.json") << row.scene;
    std::vector<std::string> words{std::string("@bin/") + row.command};
    words.insert(words.end(), row.args.begin(), row.args.end());
    const Ran ran = run(row.environment, words);

    EXPECT_EQ(ran.status, row.status) << ran.err;
    std::vector<std::string> expected;
    for (const std::string& l : row.err) expected.push_back(expand(l));
    EXPECT_EQ(lines(ran.err), expected);
    EXPECT_EQ(printedLines(ran.out), *row.printed ? std::vector<std::string>{expand(row.printed)} : std::vector<std::string>{});
    if (*row.written) {
        const tarnwick_test::ValidatorResult check = tarnwick_test::validateWithKhronos((folder_ / row.written).string());
        EXPECT_TRUE(check.ok()) << check.output;
    } else {
        EXPECT_TRUE(fs::is_empty(folder_ / "out"));
    }
    EXPECT_TRUE(fs::is_empty(folder_ / "tmp"));
}

// A triangle whose second point is given in "points" (centimetres) and whose transform is moved by
// "translate".
std::string triangleScene(const std::string& point, const std::string& translate)
{
    return R"({"format": "tarnwick-scene", "nodes": [{"name": "t", "type": "transform", "attributes": {"translate": )" +
           translate + R"(}},
        {"name": "s", "type": "mesh", "parent": "t", "geometry": {"points": [[0, 0, 0], )" + point +
           R"(, [0, 1, 0]], "faceCounts": [3], "faceConnects": [0, 1, 2]}}]})";
}
const std::string kPointBeyondFloat = triangleScene("[1e39, 0, 0]", "[0, 0, 0]");
const std::string kTranslationBeyondFloat = triangleScene("[1, 0, 0]", "[1e39, 0, 0]");

// The reason the system gives for making a folder in `folder`.
std::string reasonForNoFolderIn(const std::string& folder)
{
    std::string pattern = folder + "/probe-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) {
        ::rmdir(pattern.c_str());
        return "(a folder can be made there)";
    }
    return std::strerror(errno);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Requests,
    ::testing::Values(
        // --cancel-after beyond the export's points of cancel: the export runs to its end and says so.
        RequestRow{"cancel_after_beyond_the_steps", "tarnwick-export-kind", {}, {"--kind", "glb", "--cancel-after", "50", "@prop", "out/p.glb"}, 0,
                   {"tarnwick-export-kind: warning: --cancel-after 50: no cancel point was reached (the export's last came "
                    "after 3 progress steps); nothing was cancelled"},
                   "out/p.glb", "Exported @prop to out/p.glb as binary glTF (all)."},
        RequestRow{"cancel_after_the_last_point", "tarnwick", {}, {"--cancel-after", "2", "@avatar", "out/a.vrm"}, 0,
                   {"tarnwick: warning: --cancel-after 2: no cancel point was reached (the export's last came after 1 "
                    "progress step); nothing was cancelled"},
                   "out/a.vrm", "Exported @avatar to out/a.vrm through \"VRM Export\" (all)."},
        // A temporary folder that cannot hold the working folder is refused before the export, as a missing one is.
        RequestRow{"temporary_folder_empty", "tarnwick", {"TMPDIR="}, {"@avatar", "out/a.vrm"}, 2,
                   {"tarnwick: error: TMPDIR is set but empty, so it names no temporary folder; exports work in a folder made there"},
                   "", ""},
        RequestRow{"temporary_folder_empty_kind", "tarnwick-export-kind", {"TMPDIR="}, {"--kind", "glb", "@prop", "out/p.glb"}, 2,
                   {"tarnwick-export-kind: error: TMPDIR is set but empty, so it names no temporary folder; exports work "
                    "in a folder made there"},
                   "", ""},
        // Options the output kind fixes: the warning says what the kind uses, and only when the piece asks otherwise.
        RequestRow{"draco_asked_of_vrm", "tarnwick", {}, {"--options", "output_buffer=2;", "@avatar", "out/a.vrm"}, 0,
                   {"tarnwick: warning: options: \"output_buffer=2\" has no effect: .vrm output always uses output_buffer=0"},
                   "out/a.vrm", "Exported @avatar to out/a.vrm through \"VRM Export\" (all)."},
        RequestRow{"vrm_fixes_four_keys", "tarnwick-export-kind", {},
                   {"--kind", "vrm", "--options", "output_animations=1;freeze_skinned_mesh_transform=0;make_preload_texture=1;output_onefile=0;output_buffer=0;",
                    "@avatar", "out/a.vrm"},
                   0,
                   {"tarnwick-export-kind: warning: options: \"output_animations=1\" has no effect: .vrm output always uses output_animations=0",
                    "tarnwick-export-kind: warning: options: \"freeze_skinned_mesh_transform=0\" has no effect: .vrm output always uses "
                    "freeze_skinned_mesh_transform=1",
                    "tarnwick-export-kind: warning: options: \"make_preload_texture=1\" has no effect: .vrm output always uses make_preload_texture=0",
                    "tarnwick-export-kind: warning: options: \"output_onefile=0\" has no effect: .vrm output always uses output_onefile=1"},
                   "out/a.vrm", "Exported @avatar to out/a.vrm as VRM (all)."},
        RequestRow{"glb_fixes_two_keys", "tarnwick-export-kind", {},
                   {"--kind", "glb", "--options", "output_onefile=0;make_preload_texture=1;output_animations=0;output_buffer=0;", "@prop", "out/p.glb"},
                   0,
                   {"tarnwick-export-kind: warning: options: \"output_onefile=0\" has no effect: .glb output always uses output_onefile=1",
                    "tarnwick-export-kind: warning: options: \"make_preload_texture=1\" has no effect: .glb output always uses make_preload_texture=0"},
                   "out/p.glb", "Exported @prop to out/p.glb as binary glTF (all)."},
        // A piece without "=" is no key=value piece, whatever its text.
        RequestRow{"piece_without_equals", "tarnwick", {}, {"--options", "vrm_product_title Demo;", "@avatar", "out/a.vrm"}, 0,
                   {"tarnwick: warning: options: \"vrm_product_title Demo\" has no \"=\" (key=value;); the piece is ignored"},
                   "out/a.vrm", "Exported @avatar to out/a.vrm through \"VRM Export\" (all)."},
        // Numbers beyond the range of a float: the message names the mesh and the position, or the node.
        RequestRow{"point_beyond_float_range", "tarnwick-export-kind", {}, {"--kind", "gltf", "--options", "output_buffer=0;", "@scene", "out/s.gltf"}, 1,
                   {"Error: Not a finite number in position 1 of mesh \"s\": (inf, 0, 0) (a coordinate beyond the range of a float).",
                    "tarnwick-export-kind: error: export of @scene to out/s/s.gltf as plain glTF failed"},
                   "", "", kPointBeyondFloat.c_str()},
        RequestRow{"point_beyond_float_range_draco", "tarnwick-export-kind", {}, {"--kind", "glb", "@scene", "out/s.glb"}, 1,
                   {"Error: Not a finite number in position 1 of mesh \"s\": (inf, 0, 0) (a coordinate beyond the range of a float).",
                    "tarnwick-export-kind: error: export of @scene to out/s.glb as binary glTF failed"},
                   "", "", kPointBeyondFloat.c_str()},
        RequestRow{"translation_beyond_float_range", "tarnwick-export-kind", {}, {"--kind", "glb", "@scene", "out/s.glb"}, 1,
                   {"Error: Not a finite number in the translation of node \"t\".",
                    "tarnwick-export-kind: error: export of @scene to out/s.glb as binary glTF failed"},
                   "", "", kTranslationBeyondFloat.c_str()}),
    [](const ::testing::TestParamInfo<RequestRow>& info) { return std::string(info.param.name); });

// A temporary folder in which no folder can be made: /proc is one for every user, root too.
TEST_F(Session, ATemporaryFolderThatCannotHoldAFolderIsNamedWithTheReason)
{
    for (const char* command : {"tarnwick", "tarnwick-export-kind"}) {
        SCOPED_TRACE(command);
        if (!built(command)) GTEST_SKIP() << "the commands are not built";
        std::vector<std::string> words{std::string("@bin/") + command};
        if (std::string(command) == "tarnwick-export-kind") words.insert(words.end(), {"--kind", "glb"});
        words.insert(words.end(), {"@prop", "out/p.vrm"});
        const Ran ran = run({"TMPDIR=/proc"}, words);
        EXPECT_EQ(ran.status, 2) << ran.err;
        EXPECT_EQ(lines(ran.err), std::vector<std::string>{std::string(command) +
                                                            ": error: the temporary folder /proc (TMPDIR) cannot hold the export's "
                                                            "working folder: " + reasonForNoFolderIn("/proc")});
        EXPECT_FALSE(fs::exists(folder_ / "out" / "p.vrm"));
        EXPECT_FALSE(fs::exists(folder_ / "out" / "p.glb"));
    }
}

// Folders that take no file, as a read-only file system gives them to every user, root too: the
// command runs in a mount namespace of its own where the folder is mounted read-only again.
TEST_F(Session, AReadOnlyFolderIsToldOnceWithTheSystemsReason)
{
    if (!built("tarnwick-export-kind")) GTEST_SKIP() << "the commands are not built";
    const Ran probe = run({}, {"unshare", "-rm", "true"});
    if (probe.status != 0) GTEST_SKIP() << "no mount namespace for a read-only folder here: " << probe.err;
    fs::create_directories(folder_ / "readonly");

    struct Case {
        const char* name;
        const char* folder;  // mounted read-only
        std::vector<std::string> environment;
        std::vector<std::string> args;
        std::vector<std::string> err;
    } cases[] = {
        // An earlier plain glTF export's folder: no texture is reported as unconvertible, one Error: line says why.
        {"plain_gltf_into_its_old_folder", "out", {}, {"--kind", "gltf", "@prop", "out/asked.gltf"},
         {"Error: Couldn't write into the working folder : @/out/asked: Read-only file system",
          "tarnwick-export-kind: error: export of @prop to out/asked/asked.gltf as plain glTF failed"}},
        {"plain_gltf_new_folder", "out", {}, {"--kind", "gltf", "@prop", "out/p.gltf"},
         {"Error: Couldn't create the working folder : @/out/p: Read-only file system",
          "tarnwick-export-kind: error: export of @prop to out/p/p.gltf as plain glTF failed"}},
        {"binary_glTF", "out", {}, {"--kind", "glb", "@prop", "out/p.glb"},
         {"Error: Couldn't write the output file : @/out/p.glb: Read-only file system",
          "tarnwick-export-kind: error: export of @prop to out/p.glb as binary glTF failed"}},
        {"read_only_temporary_folder", "readonly", {"TMPDIR=@/readonly"}, {"--kind", "vrm", "@avatar", "out/a.vrm"},
         {"tarnwick-export-kind: error: the temporary folder @/readonly (TMPDIR) cannot hold the export's working folder: "
          "Read-only file system"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::map<std::string, std::string> before = snapshot(folder_);
        const std::string mounted = expand(std::string("@/") + c.folder);
        std::string command = "mount --bind " + shellQuote(mounted) + " " + shellQuote(mounted) + " && mount -o remount,bind,ro " +
                              shellQuote(mounted) + " " + shellQuote(mounted) + " && exec";
        std::vector<std::string> words{"@bin/tarnwick-export-kind"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        for (const std::string& w : words) command += " " + shellQuote(expand(w));
        const Ran ran = run(c.environment, {"unshare", "-rm", "sh", "-c", command});
        EXPECT_EQ(ran.status, c.err.size() == 1 ? 2 : 1) << ran.err;
        std::vector<std::string> expected;
        for (const std::string& l : c.err) expected.push_back(expand(l));
        EXPECT_EQ(lines(ran.err), expected);
        EXPECT_EQ(snapshot(folder_), before);
    }
}

}  // namespace
