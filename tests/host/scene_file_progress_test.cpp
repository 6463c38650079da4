// Loading a scene file tells its progress as it goes and can be stopped at any step; the runner
// draws it as the progress window's bar.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/scene.h"
#include "host/scene_file.h"
#include "host/services.h"

namespace {

const std::string kAvatar = std::string(TARNWICK_SOURCE_DIR) + "/examples/avatar.json";

TEST(SceneFileProgress, RisesFromReadingToTheLastNodeAndEndsAtOne)
{
    std::vector<double> told;
    std::string error;
    ASSERT_TRUE(host::loadSceneFile(kAvatar, &error, [&](double f) {
        told.push_back(f);
        return true;
    })) << error;
    ASSERT_GE(told.size(), 3u);
    EXPECT_GT(told.front(), 0.0);
    EXPECT_LE(told.front(), 0.3);  // the whole (small) file read in one piece
    for (size_t i = 1; i < told.size(); ++i) EXPECT_LE(told[i - 1], told[i]) << i;
    EXPECT_EQ(told.back(), 1.0);
    EXPECT_NE(host::currentScene().findNode("Hips"), nullptr);
    host::resetScene();
}

TEST(SceneFileProgress, AnsweringFalseStopsTheLoadAtEveryStage)
{
    // Stop at the first report (while reading), once parsed, amid the nodes, and at the end.
    const struct {
        const char* stage;
        double stopFrom;
    } rows[] = {{"reading", 0.0}, {"parsed", 0.5}, {"nodes", 0.6}, {"end", 1.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stage);
        std::string error;
        EXPECT_FALSE(host::loadSceneFile(kAvatar, &error, [&](double f) { return f < row.stopFrom; }));
        EXPECT_EQ(error, kAvatar + ": loading was stopped");
        EXPECT_EQ(host::currentScene().findNode("Hips"), nullptr) << "the scene is left empty";
    }
}

TEST(SceneFileProgress, TheBarIsDrawnWhenItsPercentageChangesAndItsLineEnded)
{
    std::ostringstream shown;
    host::setProgressDisplay(&shown);
    host::showLoadProgress("Loading", "scene.json", 0.25);
    host::showLoadProgress("Loading", "scene.json", 0.251);  // the same percentage: not drawn again
    host::showLoadProgress("Loading", "scene.json", 1.0);
    host::finishLoadProgress();
    host::setProgressDisplay(nullptr);
    EXPECT_EQ(shown.str(), "\rLoading [#######-----------------------]  25% scene.json\x1b[K"
                           "\rLoading [##############################] 100% scene.json\x1b[K\n");
}

}  // namespace
