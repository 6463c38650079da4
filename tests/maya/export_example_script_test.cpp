// scripts/export-example started from a folder of the user's own: the paths it is given are
// taken from that folder, as a command-line tool takes them. The script runs in a copy of the
// clone whose setup, build tool and export commands are stand-ins that record what they were
// given, so that only the script's own handling of paths is looked at.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "gltf_validator.h"
#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using tarnwick_test::runCommand;
using tarnwick_test::shellQuote;

void writeScript(const fs::path& file, const std::string& body)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/usr/bin/env bash\n" << body;
    fs::permissions(file, fs::perms::owner_all, fs::perm_options::add);
}

std::string readFile(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ExportExampleScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        top = fs::temp_directory_path() / ("tarnwick-export-example-" + std::to_string(::getpid()));
        fs::remove_all(top);
        clone = top / "clone";
        user = top / "user";
        fs::create_directories(user / "scenes");
        fs::create_directories(clone / "scripts");
        fs::copy_file(fs::path(TARNWICK_SOURCE_DIR) / "scripts" / "export-example", clone / "scripts" / "export-example");
        writeScript(clone / "scripts" / "setup", "exit 0\n");
        // The build tool and the two export commands: each records its folder and arguments.
        const std::string record = "echo \"$PWD|$(basename \"$0\") $*\" >>" + shellQuote((top / "calls").string()) + "\n";
        writeScript(top / "stand-ins" / "cmake", "exit 0\n");
        writeScript(clone / "build" / "bin" / "tarnwick", record);
        writeScript(clone / "build" / "bin" / "tarnwick-export-kind", record);
    }
    void TearDown() override { fs::remove_all(top); }

    // The export command's line as the stand-in recorded it: "folder|command arguments".
    std::string run(const std::string& arguments)
    {
        fs::remove(top / "calls");
        const std::string command = "unset TARNWICK_BUILD_DIR; cd " + shellQuote(user.string()) + " && PATH=" +
                                    shellQuote((top / "stand-ins").string()) + ":\"$PATH\" " +
                                    shellQuote((clone / "scripts" / "export-example").string()) + " " + arguments +
                                    " 2>&1";
        const auto [status, output] = runCommand(command);
        EXPECT_EQ(status, 0) << output;
        std::string calls = readFile(top / "calls");
        if (!calls.empty() && calls.back() == '\n') calls.pop_back();
        const size_t bar = calls.find('|');
        return bar == std::string::npos ? calls : calls.substr(bar + 1);
    }

    fs::path top, clone, user;
};

TEST_F(ExportExampleScript, PathsAreTakenFromTheFolderTheCommandIsStartedIn)
{
    const std::string u = user.string(), c = clone.string();
    struct Row {
        std::string arguments;
        std::string call;
        fs::path outputFolder;  // made by the script
    } rows[] = {
        {"scenes/character.json out/x.vrm", "tarnwick " + u + "/scenes/character.json " + u + "/out/x.vrm", user / "out"},
        {"scenes/prop.json out/p.glb --options 'output_buffer=0;'",
         "tarnwick-export-kind --kind glb --options output_buffer=0; " + u + "/scenes/prop.json " + u + "/out/p.glb",
         user / "out"},
        {"./scenes/prop.json gltf/p.gltf",
         "tarnwick-export-kind --kind gltf " + u + "/./scenes/prop.json " + u + "/gltf/p.gltf", user / "gltf"},
        {"/abs/scene.json " + u + "/abs-out/a.vrm", "tarnwick /abs/scene.json " + u + "/abs-out/a.vrm", user / "abs-out"},
        // No arguments: the clone's example avatar, into out/ of the folder started in.
        {"", "tarnwick " + c + "/examples/avatar.json " + u + "/out/avatar.vrm", user / "out"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        fs::remove_all(row.outputFolder);
        EXPECT_EQ(run(row.arguments), row.call);
        EXPECT_TRUE(fs::is_directory(row.outputFolder));
        EXPECT_FALSE(fs::exists(clone / "out"));
        EXPECT_FALSE(fs::exists(clone / "gltf"));
    }
}

}  // namespace
