// The progress window: its life cycle, scripted and requested cancel, and the terminal bar.
#include <gtest/gtest.h>

#include <maya/MProgressWindow.h>
#include <maya/MString.h>

#include <algorithm>
#include <sstream>

#include "host/services.h"
#include "row_names.h"

namespace {

// Each test runs between two calls to host::resetServices(), so it begins and ends with the
// services' reset state.
class ProgressWindow : public ::testing::Test {
protected:
    void SetUp() override { host::resetServices(); }
    void TearDown() override { host::resetServices(); }

    // As a plug-in sets the window up before a loop.
    static void open(int maximum)
    {
        // The window is reserved first, because startProgress fails without a reservation. It is
        // made interruptable so that scripted or requested cancels can take effect.
        MProgressWindow::reserve();
        MProgressWindow::setTitle("Tarnwick");
        MProgressWindow::setInterruptable(true);
        MProgressWindow::setProgressMin(0);
        MProgressWindow::setProgressMax(maximum);
        MProgressWindow::setProgressStatus("");
        MProgressWindow::startProgress();
    }
};

TEST_F(ProgressWindow, ReservesOnceAndEndsWhatWasStarted)
{
    // A second reserve fails while the first holds. Start and end each succeed only once per
    // reservation. After the window ends, reserve succeeds again.
    EXPECT_TRUE(MProgressWindow::reserve());
    EXPECT_FALSE(MProgressWindow::reserve());
    EXPECT_TRUE(MProgressWindow::startProgress());
    EXPECT_FALSE(MProgressWindow::startProgress());
    EXPECT_TRUE(MProgressWindow::endProgress());
    EXPECT_FALSE(MProgressWindow::endProgress());
    EXPECT_TRUE(MProgressWindow::reserve());

    // Only the successful calls are counted: one start and one end, although each was called
    // twice.
    const host::ProgressState state = host::progressState();
    EXPECT_EQ(state.starts, 1);
    EXPECT_EQ(state.ends, 1);
}

TEST_F(ProgressWindow, StartNeedsAReservation)
{
    // With no reservation, neither starting nor setting progress succeeds, and the window never
    // runs.
    EXPECT_FALSE(MProgressWindow::startProgress());
    EXPECT_FALSE(MProgressWindow::setProgress(3));
    EXPECT_FALSE(host::progressState().running);
}

TEST_F(ProgressWindow, KeepsProgressInsideItsRange)
{
    // Progress is clamped to the range 0..300: 100 + 150 gives 250, a further 1000 stops at 300,
    // and -5 becomes 0.
    open(300);
    EXPECT_TRUE(MProgressWindow::setProgress(100));
    EXPECT_EQ(MProgressWindow::progress(), 100);
    EXPECT_TRUE(MProgressWindow::advanceProgress(150));
    EXPECT_EQ(MProgressWindow::progress(), 250);
    MProgressWindow::advanceProgress(1000);
    EXPECT_EQ(MProgressWindow::progress(), 300);
    MProgressWindow::setProgress(-5);
    EXPECT_EQ(MProgressWindow::progress(), 0);
    // An inverted range is rejected and the old maximum of 300 is kept.
    EXPECT_FALSE(MProgressWindow::setProgressRange(10, 5));
    EXPECT_EQ(MProgressWindow::progressMax(), 300);
    EXPECT_EQ(MProgressWindow::title(), "Tarnwick");
    MProgressWindow::setProgressStatus("|prop|crate|crateShape");
    EXPECT_EQ(MProgressWindow::progressStatus(), "|prop|crate|crateShape");
}

struct CancelRow {
    // The number of progress updates after which the scripted cancel fires. -1 sets no script.
    int cancelAfter;
    int stepsBeforeCancel;  // progress steps after which isCancelled first holds; -1: never
};

class ScriptedCancel : public ProgressWindow, public ::testing::WithParamInterface<CancelRow> {};

TEST_P(ScriptedCancel, CancelsOnceTheScriptedStepsAreMade)
{
    host::setProgressCancelAfter(GetParam().cancelAfter);
    open(1000);
    int firstCancelled = -1;
    // At each check, step progress updates have already been made. Eleven checks cover 0 to 10
    // updates, so cancelAfter 10 is seen at step 10. cancelAfter 11 is never reached and leaves
    // -1.
    for (int step = 0; step <= 10; ++step) {
        if (MProgressWindow::isCancelled()) {
            firstCancelled = step;
            break;
        }
        MProgressWindow::setProgress(100 * (step + 1));
    }
    EXPECT_EQ(firstCancelled, GetParam().stepsBeforeCancel);
}

// Each row is named from its cancelAfter value.
INSTANTIATE_TEST_SUITE_P(Steps, ScriptedCancel,
                         ::testing::Values(CancelRow{-1, -1}, CancelRow{0, 0}, CancelRow{1, 1}, CancelRow{3, 3},
                                           CancelRow{10, 10}, CancelRow{11, -1}),
    [](const auto& info) { return tarnwick_test::placedRowName(info.index, "cancel after " + std::to_string(info.param.cancelAfter)); });

TEST_F(ProgressWindow, ScriptedCancelCountsFromEachStart)
{
    host::setProgressCancelAfter(2);
    open(10);
    MProgressWindow::setProgress(1);
    MProgressWindow::setProgress(2);
    // Two setProgress calls reach the script's count of 2.
    EXPECT_TRUE(MProgressWindow::isCancelled());
    MProgressWindow::endProgress();
    EXPECT_FALSE(MProgressWindow::isCancelled());  // no window, nothing to cancel

    // A new start counts from zero again. The two advanceProgress calls count as updates just as
    // setProgress does.
    open(10);
    EXPECT_FALSE(MProgressWindow::isCancelled());
    MProgressWindow::advanceProgress(1);
    MProgressWindow::advanceProgress(1);
    EXPECT_TRUE(MProgressWindow::isCancelled());
}

TEST_F(ProgressWindow, AWindowThatCannotBeInterruptedIsNeverCancelled)
{
    // Neither a script that fires at once nor an explicit request cancels a window that is not
    // interruptable.
    host::setProgressCancelAfter(0);
    MProgressWindow::reserve();
    MProgressWindow::setInterruptable(false);
    MProgressWindow::startProgress();
    host::requestProgressCancel();
    EXPECT_FALSE(MProgressWindow::isCancelled());
}

TEST_F(ProgressWindow, RequestedCancelHoldsUntilTheWindowEnds)
{
    open(10);
    EXPECT_FALSE(MProgressWindow::isCancelled());
    host::requestProgressCancel();
    // The requested cancel is not used up by being read: the second query still reports it.
    EXPECT_TRUE(MProgressWindow::isCancelled());
    EXPECT_TRUE(MProgressWindow::isCancelled());
    MProgressWindow::endProgress();
    open(10);
    // Ending the window drops the request, so the next window starts uncancelled.
    EXPECT_FALSE(MProgressWindow::isCancelled());
}

TEST_F(ProgressWindow, DrawsOneLineThatEndsWithTheWindow)
{
    std::ostringstream terminal;
    // Drawing goes to the given stream instead of the standard ones.
    host::setProgressDisplay(&terminal);
    open(200);
    MProgressWindow::setProgressStatus("|body|bodyShape");
    MProgressWindow::setProgress(100);
    MProgressWindow::endProgress();

    const std::string drawn = terminal.str();
    // The line is redrawn in place after a carriage return. Progress 100 of 200 shows as 50%,
    // followed by the status.
    EXPECT_NE(drawn.find("\rTarnwick ["), std::string::npos) << drawn;
    EXPECT_NE(drawn.find(" 50% |body|bodyShape"), std::string::npos) << drawn;
    // Exactly one newline is written, as the last character, when the window ends.
    EXPECT_EQ(drawn.back(), '\n');
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), '\n'), 1);
}

TEST_F(ProgressWindow, StaysQuietWithoutATerminal)
{
    // Test output is not a terminal, so nothing may be drawn on the standard streams.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    open(10);
    MProgressWindow::setProgress(5);
    MProgressWindow::endProgress();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The range, value and status of a window, the terminal width, and the exact line expected.
struct LineRow {
    int minValue, maxValue, value;
    const char* status;
    int width;
    const char* expected;
};

class ProgressLine : public ::testing::TestWithParam<LineRow> {};

// The bar has 30 cells, so 50% fills 15. Range 100..200 at 150 is also 50%, and an empty range
// shows 0%. At width 46 the fixed part, "T [", the bar, "]  10% ", takes 40 characters. That
// leaves 6 for the status, which keeps its tail behind "...". A newline in the status becomes a
// space. At width 10 the line itself is cut to 10 characters.
TEST_P(ProgressLine, RendersTheBarWithinTheWidth)
{
    const LineRow& row = GetParam();
    host::ProgressState state;
    state.title = "T";
    state.minValue = row.minValue;
    state.maxValue = row.maxValue;
    state.value = row.value;
    state.status = row.status;
    const std::string line = host::renderProgressLine(state, row.width);
    EXPECT_EQ(line, row.expected);
    // Whatever is cut, the line never exceeds the width.
    EXPECT_LE(static_cast<int>(line.size()), row.width);
}

// Rows are named from their value, range and width.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProgressLine,
    ::testing::Values(
        LineRow{0, 100, 0, "", 80, "T [------------------------------]   0%"},
        LineRow{0, 100, 50, "a", 80, "T [###############---------------]  50% a"},
        LineRow{0, 300, 300, "", 80, "T [##############################] 100%"},
        LineRow{100, 200, 150, "", 80, "T [###############---------------]  50%"},
        LineRow{0, 0, 0, "", 80, "T [------------------------------]   0%"},  // empty range
        LineRow{0, 100, 10, "|a|b|c|d|e|f", 46, "T [###---------------------------]  10% ...e|f"},
        LineRow{0, 100, 10, "line\nbreak", 80, "T [###---------------------------]  10% line break"},
        LineRow{0, 100, 10, "", 10, "T [###----"}),
    [](const auto& info) { return tarnwick_test::placedRowName(info.index, std::to_string(info.param.value) + " of " + std::to_string(info.param.minValue) + " to " + std::to_string(info.param.maxValue) + " width " + std::to_string(info.param.width)); });

}  // namespace
