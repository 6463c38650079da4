// The host layer's folders depend on each other in one direction only: the scene database knows
// nothing of the API classes, the services or the runner; the loader knows only the database;
// nothing below the runner includes it. A stray include across these lines is caught here, not
// by a newcomer months later.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kHost = fs::path(TARNWICK_SOURCE_DIR) / "host";

struct Layer {
    const char* folder;
    std::vector<std::string> forbidden;  // include targets that start with one of these
};

// The public <host/services.h> and <host/checked_array.h> bring in API headers, so the database
// and the loader may not use them either.
const Layer kLayers[] = {
    {"scene", {"maya/", "host/services.h", "host/checked_array.h", "host/scene_file.h", "api/", "services/",
               "scene_file/", "runner/"}},
    {"scene_file", {"maya/", "host/services.h", "host/checked_array.h", "api/", "services/", "runner/"}},
    {"api", {"services/", "runner/", "scene_file/", "host/scene_file.h"}},
    {"services", {"runner/", "scene_file/", "host/scene_file.h"}},
};

std::vector<std::string> includesOf(const fs::path& file) {
    std::vector<std::string> targets;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, 8, "#include") != 0) continue;
        const auto open = line.find_first_of("<\"", start + 8);
        const auto close = open == std::string::npos ? open : line.find_first_of(">\"", open + 1);
        if (close != std::string::npos) targets.push_back(line.substr(open + 1, close - open - 1));
    }
    return targets;
}

}  // namespace

TEST(HostLayers, NoFolderIncludesALayerAboveIt) {
    for (const auto& layer : kLayers) {
        const fs::path folder = kHost / layer.folder;
        ASSERT_TRUE(fs::is_directory(folder)) << folder;
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            ++files;
            for (const auto& target : includesOf(entry.path()))
                for (const auto& prefix : layer.forbidden)
                    EXPECT_NE(target.rfind(prefix, 0), 0u)
                        << entry.path().lexically_relative(kHost) << " includes " << target;
        }
        EXPECT_GT(files, 0u) << folder;
    }
}

TEST(HostLayers, TheDatabaseHeaderStandsAlone) {
    for (const auto& target : includesOf(kHost / "include" / "host" / "scene.h"))
        EXPECT_EQ(target.find('/'), std::string::npos) << "host/scene.h includes " << target;
}
