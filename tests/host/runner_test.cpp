// The runner command and the module loader: loading the plug-in by file, what it registers,
// unloading, and exports of the examples.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "text_file.h"
#include "gltf_validator.h"
#include "host/services.h"
#include "test_folder.h"
#include "row_names.h"

namespace {

namespace fs = std::filesystem;

// Both binaries are looked up in the build's bin folder under TARNWICK_BINARY_DIR, while the
// examples are read straight from the source tree under TARNWICK_SOURCE_DIR. Both macros must be
// defined when this file is compiled.
const fs::path kBin = fs::path(TARNWICK_BINARY_DIR) / "bin";
const fs::path kRunner = kBin / "tarnwick";
const fs::path kModule = kBin / "Brenmoor.mll";
const fs::path kExamples = fs::path(TARNWICK_SOURCE_DIR) / "examples";

// exitCode stays -1 when the command did not end by a normal exit, for instance when it was killed
// by a signal. That way no test expecting 0, 2 or 130 can pass by accident.
struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

using tarnwick_test::lines;
using tarnwick_test::readFile;

// Each runner test gets its own empty scratch folder, and every command's two output streams are
// captured through files inside it.
class Runner : public ::testing::Test {
protected:
    // The build makes both programs before this test program: one missing is a fault of the
    // build, and a failure here stops the test before it runs anything.
    void SetUp() override
    {
        ASSERT_TRUE(fs::is_regular_file(kRunner)) << "the runner is not built: " << kRunner;
        ASSERT_TRUE(fs::is_regular_file(kModule)) << "the plug-in module is not built: " << kModule;
        // The folder name joins the process id and the current test's name, so parallel test
        // processes and different tests never share or wipe each other's folder. The remove_all
        // below first clears anything an earlier crashed run left there.
        folder_ = fs::temp_directory_path() /
                  ("tarnwick_runner_" + std::to_string(::getpid()) + "_" + tarnwick_test::currentTestFileName());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    // Removes the scratch folder, together with the captured stdout and stderr files and anything
    // a test wrote there.
    void TearDown() override { fs::remove_all(folder_); }

    // Runs the command with stdin closed, its two output streams kept apart.
    RunResult run(const std::vector<std::string>& args) const
    {
        // Every piece is shell-quoted because std::system hands the whole line to the shell. An
        // argument holding a space, such as "OBJ Export", must still reach the runner as one
        // argument.
        std::string command = tarnwick_test::shellQuote(kRunner.string());
        for (const std::string& arg : args) command += " " + tarnwick_test::shellQuote(arg);
        const fs::path out = folder_ / "stdout.txt", err = folder_ / "stderr.txt";
        // With stdin from /dev/null, any question the runner asks reads end of file at once
        // instead of waiting on a terminal. Separate files let a test demand an empty stderr or an
        // empty stdout.
        command += " </dev/null >" + tarnwick_test::shellQuote(out.string()) + " 2>" +
                   tarnwick_test::shellQuote(err.string());
        RunResult result;
        const int status = std::system(command.c_str());
        // WIFEXITED and WEXITSTATUS unpack the wait status that std::system returns. Every run
        // overwrites the same two files, so they are read here, before the next call.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readFile(out);
        result.err = readFile(err);
        return result;
    }

    fs::path folder_;
};

TEST_F(Runner, HelpExplainsTheCommand)
{
    // The long and the short flag must both succeed, print the same usage and leave stderr empty.
    for (const char* flag : {"--help", "-h"}) {
        const RunResult r = run({flag});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.out.find("Usage: tarnwick [options] [SCENE OUTPUT]"), std::string::npos) << r.out;
        // Only the presence of each option name is checked, not the words around it, so reworded
        // help still passes as long as every option is mentioned.
        for (const char* option : {"--plugin", "--options", "--selection", "--select", "--interactive", "--batch",
                                   "--answer", "--cancel-after", "Exit status"})
            EXPECT_NE(r.out.find(option), std::string::npos) << option;
        EXPECT_EQ(r.err, "");
    }
}

struct ArgumentRow {
    std::vector<std::string> args;
    const char* message;
};

// Each row is a command line the runner must refuse before doing any work. The runner must give
// exactly one stderr line, containing the row's message, with status 2 and nothing on stdout.
class RunnerArguments : public Runner, public ::testing::WithParamInterface<ArgumentRow> {};

TEST_P(RunnerArguments, BadCommandLinesGiveOneLineAndStatusTwo)
{
    const RunResult r = run(GetParam().args);
    EXPECT_EQ(r.exitCode, 2);
    const std::vector<std::string> errorLines = lines(r.err);
    ASSERT_EQ(errorLines.size(), 1u) << r.err;
    // rfind from position 0 can only match at the very start, so this checks that the line begins
    // with the prefix.
    EXPECT_EQ(errorLines[0].rfind("tarnwick: error: ", 0), 0u) << r.err;
    EXPECT_NE(errorLines[0].find(GetParam().message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// The last row shows that a --plugin path with nothing there is refused even when only --list was
// asked for. Test names come from placedRowName, given each row's index and message.
INSTANTIATE_TEST_SUITE_P(
    Rows, RunnerArguments,
    ::testing::Values(ArgumentRow{{"--frobnicate"}, "unknown option --frobnicate"},
                      ArgumentRow{{"scene.json"}, "the output file is missing"},
                      ArgumentRow{{"a.json", "b.vrm", "c"}, "too many arguments"},
                      ArgumentRow{{"--cancel-after", "soon", "a.json", "b.vrm"}, "--cancel-after needs a number"},
                      ArgumentRow{{"--options"}, "--options needs a value"},
                      ArgumentRow{{"--list=yes"}, "--list takes no value"},
                      ArgumentRow{{"--selection=all"}, "--selection takes no value"},
                      ArgumentRow{{"--batch=1"}, "--batch takes no value"},
                      ArgumentRow{{"--select", "Hips"}, "a scene file and an output file are needed"},
                      ArgumentRow{{"--plugin", "/no/such/Brenmoor.mll", "--list"}, "/no/such/Brenmoor.mll: no plug-in module there"}),
    [](const auto& info) { return tarnwick_test::placedRowName(info.index, info.param.message); });

TEST_F(Runner, AFileThatIsNoModuleIsRefused)
{
    // The file has the module's extension but plain text in it. Loading must fail with one "cannot
    // load the module" line and status 2.
    const fs::path fake = folder_ / "Fake.mll";
    std::ofstream(fake) << "not a shared object\n";
    const RunResult r = run({"--plugin", fake.string(), "--list"});
    EXPECT_EQ(r.exitCode, 2);
    ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find(fake.string() + ": cannot load the module"), std::string::npos) << r.err;
}

TEST_F(Runner, ListsTheBannerAndTheOneTranslator)
{
    // The banner must appear exactly once and as the very first line, and exactly one line may
    // start with "Translator ".
    const RunResult r = run({"--list"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> out = lines(r.out);
    EXPECT_EQ(std::count(out.begin(), out.end(), "Tarnwick ver1.5.4"), 1) << r.out;
    EXPECT_EQ(out.at(0), "Tarnwick ver1.5.4");

    const std::string translatorLine =
        "Translator \"VRM Export\": writes, extension \"vrm\", filter \"*.vrm\", options script \"BrenmoorOptions\"";
    EXPECT_EQ(std::count(out.begin(), out.end(), translatorLine), 1) << r.out;
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const std::string& l) { return l.rfind("Translator ", 0) == 0; }), 1);
    // Only a leading part of the default options is checked, so further options may follow
    // recalc_normals=0;.
    EXPECT_NE(r.out.find("default options: recalc_normals=0;"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("vendor Morvela,Inc., version 1.5.4, API version 20180200"), std::string::npos) << r.out;

    // No arguments at all list the same.
    EXPECT_EQ(run({}).out, r.out);
}

// name is both the file written in the scratch folder and, cut at its first dot, the test's row
// name. text is written verbatim, and message is a substring expected in the error line.
struct BadSceneRow {
    const char* name;
    const char* text;
    const char* message;
};

class RunnerBadScenes : public Runner, public ::testing::WithParamInterface<BadSceneRow> {};

TEST_P(RunnerBadScenes, GiveTheirErrorLineAndStatusTwo)
{
    const fs::path scene = folder_ / GetParam().name;
    std::ofstream(scene) << GetParam().text;
    const fs::path output = folder_ / "out.vrm";
    const RunResult r = run({scene.string(), output.string()});
    EXPECT_EQ(r.exitCode, 2);
    const std::vector<std::string> errorLines = lines(r.err);
    ASSERT_EQ(errorLines.size(), 1u) << r.err;
    // The error line must start with the runner prefix followed by the scene's path and a colon,
    // so every scene error names its file.
    EXPECT_EQ(errorLines[0].rfind("tarnwick: error: " + scene.string() + ": ", 0), 0u) << r.err;
    EXPECT_NE(errorLines[0].find(GetParam().message), std::string::npos) << r.err;
    // A refused scene must leave no output file behind at all.
    EXPECT_FALSE(fs::exists(output));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RunnerBadScenes,
    ::testing::Values(
        BadSceneRow{"json.json", "{\"format\": \"tarnwick-scene\",\n \"nodes\": [}", "line 2: bad JSON"},
        BadSceneRow{"kind.json", R"({"format": "tarnwick-scene", "nodes": [{"name": "a", "type": "cube"}]})",
                    "nodes[0] \"a\".type: unknown node type \"cube\""},
        BadSceneRow{"dangling.json",
                    R"({"format": "tarnwick-scene", "nodes": [{"name": "m", "type": "lambert"}],
                        "connections": [["f.outColor", "m.color"]]})",
                    "connections[0][0]"},
        BadSceneRow{"sizes.json",
                    R"({"format": "tarnwick-scene", "nodes": [{"name": "t", "type": "transform"},
                        {"name": "s", "type": "mesh", "parent": "t", "geometry": {"points": [[0,0,0],[1,0,0],[0,1,0]],
                         "faceCounts": [3], "faceConnects": [0, 1]}}]})",
                    "has 2 entries, but the faces have 3 corners"},
        BadSceneRow{"range.json",
                    R"({"format": "tarnwick-scene", "nodes": [{"name": "t", "type": "transform"},
                        {"name": "s", "type": "mesh", "parent": "t", "geometry": {"points": [[0,0,0],[1,0,0],[0,1,0]],
                         "faceCounts": [3], "faceConnects": [0, 1, 3]}}]})",
                    "index 3 is out of range"}),
    [](const ::testing::TestParamInfo<BadSceneRow>& info) {
        // For example, "json.json" gives the row name "json" and "dangling.json" gives "dangling".
        // The part before the dot must therefore differ from row to row.
        std::string name = info.param.name;
        return name.substr(0, name.find('.'));
    });

TEST_F(Runner, UnknownSelectionAndTranslatorAreReported)
{
    // The shipped prop.json example loads on its own, so only the selection or the translator name
    // can be at fault.
    const std::string scene = (kExamples / "prop.json").string();
    const std::string output = (folder_ / "prop.vrm").string();

    RunResult r = run({"--select", "nothingSuch", scene, output});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("no node \"nothingSuch\" to select"), std::string::npos) << r.err;

    r = run({"--translator", "OBJ Export", scene, output});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("registered no translator \"OBJ Export\""), std::string::npos) << r.err;
    // This is checked after both runs, so neither the bad selection nor the unknown translator may
    // have written the output.
    EXPECT_FALSE(fs::exists(output));
}

struct ExportRow {
    const char* scene;
    std::vector<std::string> flags;
};

class RunnerExports : public Runner, public ::testing::WithParamInterface<ExportRow> {};

TEST_P(RunnerExports, ExportsAnExampleThroughTheRegisteredTranslator)
{
    // The output goes into a nested folder made beforehand, inside the scratch folder that
    // TearDown removes.
    const fs::path output = folder_ / "out" / "model.vrm";
    fs::create_directories(output.parent_path());
    std::vector<std::string> args = GetParam().flags;
    // The flags come first, then the scene and the output, in the order the usage line gives.
    args.push_back((kExamples / GetParam().scene).string());
    args.push_back(output.string());
    const RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Tarnwick ver1.5.4"), std::string::npos);
    ASSERT_TRUE(fs::exists(output)) << r.out << r.err;
    // Besides the exit status, the written file is checked with the Khronos glTF validator, and
    // its output is shown when ok() is false.
    const tarnwick_test::ValidatorResult check = tarnwick_test::validateWithKhronos(output.string());
    EXPECT_TRUE(check.ok()) << check.output;
}

// The rows cover both examples with no flags, prop with --selection, and avatar with one node
// selected in interactive mode. Since stdin is /dev/null, any question gets end of file.
INSTANTIATE_TEST_SUITE_P(Examples, RunnerExports,
                         ::testing::Values(ExportRow{"prop.json", {}}, ExportRow{"avatar.json", {}},
                                           ExportRow{"prop.json", {"--selection"}},
                                           ExportRow{"avatar.json", {"--select", "Body", "--interactive"}}),
    [](const auto& info) {
        // The row name joins the scene file and its flags, as in "avatar.json --select Body
        // --interactive". It is passed to placedRowName with the index, because prop.json appears
        // in two rows.
        std::string description = info.param.scene;
        for (const std::string& flag : info.param.flags) description += " " + flag;
        return tarnwick_test::placedRowName(info.index, description);
    });

TEST_F(Runner, ACancelledExportSaysSoWithItsOwnStatus)
{
    const fs::path output = folder_ / "cancelled.vrm";
    const std::string scene = (kExamples / "prop.json").string();
    // A cancel leaves the working folder it had made; keep it in this test's folder.
    const char* temporary = std::getenv("TMPDIR");
    // The old value is copied into a string before setenv, because the pointer getenv returned may
    // not stay valid once the environment changes.
    const std::string saved = temporary ? temporary : "";
    fs::create_directories(folder_ / "tmp");
    ::setenv("TMPDIR", (folder_ / "tmp").c_str(), 1);
    // The child inherits TMPDIR through std::system, so a working folder it leaves lands under
    // folder_/tmp, which TearDown removes. The environment is put back before any check can fail.
    const RunResult r = run({"--cancel-after", "0", scene, output.string()});
    if (temporary) ::setenv("TMPDIR", saved.c_str(), 1);
    else ::unsetenv("TMPDIR");
    // A cancel must give status 130, distinct from the 2 of every other error, and exactly one
    // line naming the scene, the output and the translator.
    EXPECT_EQ(r.exitCode, 130) << r.out << r.err;
    EXPECT_EQ(lines(r.err), std::vector<std::string>{"tarnwick: error: export of " + scene + " to " + output.string() +
                                                     " through \"VRM Export\" was cancelled (--cancel-after)"});
    EXPECT_FALSE(fs::exists(output));
}

// The same loading, in this process, through the host layer.
class ModuleLoading : public ::testing::Test {
protected:
    // These tests use the host layer inside this process, so its services are reset before and
    // after each one; otherwise registrations from one test would carry into the next.
    void SetUp() override
    {
        ASSERT_TRUE(fs::is_regular_file(kModule)) << "the plug-in module is not built: " << kModule;
        host::resetServices();
    }
    void TearDown() override
    {
        // This clears a redirect set by the test, whose stream no longer exists by the time
        // TearDown runs, so later output in the process does not go to it.
        host::setStdOutStream(nullptr);
        host::resetServices();
    }
};

TEST_F(ModuleLoading, LoadRegistersVrmExportAndUnloadDeregistersIt)
{
    // Loading writes the banner to the host's stdout stream, redirected here into a string so it
    // can be compared exactly.
    std::ostringstream banner;
    host::setStdOutStream(&banner);
    host::LoadedPlugin plugin;
    std::string error;
    ASSERT_TRUE(host::loadPlugin(kModule.string(), plugin, &error)) << error;
    EXPECT_EQ(banner.str(), "Tarnwick ver1.5.4\n");
    EXPECT_EQ(plugin.identity().name, "Brenmoor");
    EXPECT_EQ(plugin.identity().vendor, "Morvela,Inc.");
    EXPECT_EQ(plugin.identity().version, "1.5.4");
    EXPECT_EQ(plugin.identity().requiredApiVersion, "Any");
    EXPECT_EQ(plugin.identity().apiVersion, "20180200");

    // After one load, exactly one translator is registered, and it is found by its display name.
    ASSERT_EQ(host::registeredTranslators().size(), 1u);
    const host::RegisteredTranslator* entry = host::findTranslator("VRM Export");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->pixmapName, "none");
    EXPECT_EQ(entry->optionsScriptName, "BrenmoorOptions");
    EXPECT_FALSE(entry->requiresFullMel);
    // The default options string ends in a semicolon, the same form the --list output shows.
    EXPECT_EQ(entry->defaultOptionsString.back(), ';');

    // The translator is owned by the unique_ptr and destroyed with reset() before the module is
    // unloaded.
    std::unique_ptr<MPxFileTranslator> translator(host::createTranslator(*entry));
    ASSERT_NE(translator, nullptr);
    EXPECT_EQ(translator->defaultExtension(), "vrm");
    EXPECT_EQ(translator->filter(), "*.vrm");
    EXPECT_TRUE(translator->haveWriteMethod());
    EXPECT_FALSE(translator->haveReadMethod());
    translator.reset();

    // The host loads a plug-in once.
    host::LoadedPlugin again;
    // A second load of the same path fails with an "already loaded" message and leaves the single
    // registration as it was.
    EXPECT_FALSE(host::loadPlugin(kModule.string(), again, &error));
    EXPECT_NE(error.find("already loaded"), std::string::npos) << error;
    EXPECT_EQ(host::registeredTranslators().size(), 1u);

    // Unloading removes the registration and prints nothing, so the banner text is unchanged.
    EXPECT_TRUE(plugin.unload(&error)) << error;
    EXPECT_FALSE(plugin.loaded());
    EXPECT_TRUE(host::registeredTranslators().empty());
    EXPECT_EQ(banner.str(), "Tarnwick ver1.5.4\n");

    // Unloaded, it can be loaded again.
    ASSERT_TRUE(host::loadPlugin(kModule.string(), again, &error)) << error;
    EXPECT_EQ(host::registeredTranslators().size(), 1u);
    EXPECT_TRUE(again.unload(&error)) << error;
}

}  // namespace
