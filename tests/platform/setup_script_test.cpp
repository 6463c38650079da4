// scripts/setup run against stand-ins for the package tools (dpkg-query, apt-get, id, node, npm)
// placed first on PATH, so that every outcome of an install can be tried without installing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "row_names.h"

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeTool(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

struct SetupRow {
    const char* name;
    bool installed;      // what dpkg-query reports for every package
    int updateStatus;    // exit status of "apt-get update"
    int installStatus;   // exit status of "apt-get install"
    int expectedStatus;  // 0, or non-zero (any)
    std::string expectedOutput;  // stdout followed by stderr, exactly
    const char* expectedCalls;   // the apt-get actions, one per line
};

class SetupScript : public ::testing::TestWithParam<SetupRow> {
protected:
    void SetUp() override {
        // One folder per process: the rows run in parallel, and so may other build folders.
        tools = fs::temp_directory_path() / ("tarnwick_setup_" + std::to_string(getpid()));
        fs::remove_all(tools);
        fs::create_directories(tools);
    }
    void TearDown() override { fs::remove_all(tools); }

    fs::path tools;
};

TEST_P(SetupScript, InstallsOnlyWhatIsMissingAndReportsFailures) {
    const SetupRow& row = GetParam();
    const fs::path calls = tools / "apt-calls";
    writeTool(tools / "dpkg-query", row.installed ? "echo 'install ok installed'" : "exit 1");
    writeTool(tools / "apt-get",
              "for a in \"$@\"; do case \"$a\" in update|install) echo \"$a\" >> '" + calls.string() +
                  "';; esac; done\n"
                  "case \" $* \" in *\" update \"*) exit " + std::to_string(row.updateStatus) +
                  ";; *) exit " + std::to_string(row.installStatus) + ";; esac");
    writeTool(tools / "id", "echo 0");
    writeTool(tools / "node", "exit 0");
    writeTool(tools / "npm", "exit 0");  // stands in for "npm ci" should the lock file be newer

    const fs::path out = tools / "out", err = tools / "err";
    // The install log of a failing row is kept, as it should be, in this row's own folder.
    const std::string command = "TMPDIR='" + tools.string() + "' PATH='" + tools.string() +
                                "':/usr/bin:/bin '" TARNWICK_SOURCE_DIR "/scripts/setup' >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << row.name;
    const int code = WEXITSTATUS(status);
    if (row.expectedStatus == 0) {
        EXPECT_EQ(code, 0) << row.name << ": " << readText(err);
    } else {
        EXPECT_NE(code, 0) << row.name;
    }
    std::string expected = row.expectedOutput;
    const std::string logPlace = "@TMPDIR@";
    for (auto at = expected.find(logPlace); at != std::string::npos; at = expected.find(logPlace))
        expected.replace(at, logPlace.size(), tools.string());
    EXPECT_EQ(readText(out) + readText(err), expected) << row.name;
    EXPECT_EQ(fs::exists(tools / "tarnwick-apt.log"), row.expectedStatus != 0) << row.name;
    EXPECT_EQ(fs::exists(calls) ? readText(calls) : "", row.expectedCalls) << row.name;
}

const std::string kInstalling =
    "setup: installing g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libglm-dev "
    "picojson-dev libstb-dev libdraco-dev draco libtiff-dev libsimdjson-dev "
    "imagemagick libtiff-tools netpbm libjpeg-turbo-progs libimage-exiftool-perl gifsicle python3-pil\n";

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SetupScript,
    ::testing::Values(
        SetupRow{"everything there: quiet, nothing run", true, 0, 0, 0, "", ""},
        SetupRow{"missing packages: one update, one install", false, 0, 0, 0, kInstalling, "update\ninstall\n"},
        SetupRow{"update fails", false, 100, 0, 1,
                 kInstalling + "setup: error: apt-get update failed (see @TMPDIR@/tarnwick-apt.log)\n", "update\n"},
        SetupRow{"install fails", false, 0, 100, 1,
                 kInstalling + "setup: error: could not install " + kInstalling.substr(18, kInstalling.size() - 19) +
                     " (see @TMPDIR@/tarnwick-apt.log)\n",
                 "update\ninstall\n"}),
    tarnwick_test::RowNameOf());

}  // namespace
