// The host's single progress window, drawn as one line on a terminal.
#include <maya/MProgressWindow.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <limits>

#include "global_commands.h"
#include "host/services.h"

namespace host {

namespace {

// One process-wide record behind every MProgressWindow call: the window's state plus the hooks
// that force cancellation or redirect drawing.
struct ProgressService {
    ProgressState window;
    // A step count at which isCancelled starts reporting a cancel; any negative value turns this
    // off.
    int cancelAfter = -1;
    // When set, lines go to this stream instead of a detected terminal, even if no terminal is
    // attached.
    std::ostream* forcedDisplay = nullptr;
    // Shared by draw and showLoadProgress, so a load line and a window line end with the same
    // newline.
    bool drawn = false;  // a line is on the display and needs ending
};

// Built on first use; resetProgressServices replaces it by assignment rather than rebuilding it.
ProgressService& service()
{
    static ProgressService instance;
    return instance;
}

// Set from a signal handler, so it is a plain flag of its own.
volatile std::sig_atomic_t cancelRequested = 0;

// Returns nullptr when nothing is forced and neither stderr nor stdout is a terminal; every
// drawing path then writes nothing.
std::ostream* display()
{
    ProgressService& s = service();
    if (s.forcedDisplay) return s.forcedDisplay;
    // Asked once: a step of an export of thousands of meshes would otherwise ask the terminal twice.
    static std::ostream* const terminal = isatty(STDERR_FILENO)   ? &std::cerr
                                          : isatty(STDOUT_FILENO) ? &std::cout
                                                                  : nullptr;
    return terminal;
}

// Does nothing unless startProgress has run, so title or range changes made while idle are only
// shown at the next start. The leading carriage return rewrites the same row, and the erase-to-end
// sequence removes what a longer earlier line left behind.
void draw()
{
    ProgressService& s = service();
    if (!s.window.running) return;
    std::ostream* out = display();
    if (!out) return;
    *out << '\r' << renderProgressLine(s.window, 79) << "\x1b[K" << std::flush;
    s.drawn = true;
}

// Ends the drawn row with a newline so later output starts on a fresh row; without a drawn line it
// writes nothing.
void finishLine()
{
    ProgressService& s = service();
    if (!s.drawn) return;
    if (std::ostream* out = display()) *out << '\n' << std::flush;
    s.drawn = false;
}

// Orders the bounds itself because std::clamp needs low <= high.
int clampToRange(int value)
{
    const ProgressState& w = service().window;
    const int low = std::min(w.minValue, w.maxValue);
    const int high = std::max(w.minValue, w.maxValue);
    return std::clamp(value, low, high);
}

}  // namespace

// Span and progress are computed in long long so that a range such as INT_MIN..INT_MAX cannot
// overflow. With min 0, max 200 and value 50, percent is 25 and filled is 25*30/100 = 7, giving
// seven '#' and 23 '-' followed by " 25%".
std::string renderProgressLine(const ProgressState& state, int width)
{
    const int barWidth = 30;
    const long long span = static_cast<long long>(state.maxValue) - state.minValue;
    long long done = static_cast<long long>(state.value) - state.minValue;
    int percent = 0;
    // An empty span (min equal to max) leaves the bar at 0% and avoids dividing by zero.
    if (span > 0) {
        done = std::clamp<long long>(done, 0, span);
        percent = static_cast<int>(done * 100 / span);
    }
    const int filled = percent * barWidth / 100;

    std::string line = state.title.empty() ? std::string() : state.title + " ";
    line += "[" + std::string(filled, '#') + std::string(barWidth - filled, '-') + "] ";
    const std::string number = std::to_string(percent) + "%";
    line += std::string(number.size() < 4 ? 4 - number.size() : 0, ' ') + number;
    if (!state.status.empty()) line += " " + state.status;

    // Keep the line on one terminal row; a status that cannot fit is cut at its start, where
    // long DAG paths differ least.
    if (width > 0 && static_cast<int>(line.size()) > width) {
        const size_t keep = static_cast<size_t>(width);
        // The status is shortened only if at least one of its characters can follow the "...".
        // With width 79 and 40 characters before the status, room is 79-40-3 = 36, so the status's
        // last 36 characters are kept. Otherwise the whole line is simply cut at the width.
        if (!state.status.empty() && line.size() - state.status.size() + 4 <= keep) {
            const size_t head = line.size() - state.status.size();
            const size_t room = keep - head - 3;
            line = line.substr(0, head) + "..." + state.status.substr(state.status.size() - room);
        } else {
            line.resize(keep);
        }
    }
    // A control character in a title or status would break the single terminal line.
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return line;
}

void showLoadProgress(const std::string& title, const std::string& status, double fraction)
{
    // Persists across calls, so an unchanged percent is not redrawn while its line is still on the
    // display.
    static int shownPercent = -1;
    std::ostream* out = display();
    if (!out) return;
    ProgressState state;
    state.title = title;
    state.status = status;
    state.value = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0);
    ProgressService& s = service();
    // Once finishLine has cleared drawn, the same percent is drawn again on the new row.
    if (s.drawn && state.value == shownPercent) return;
    shownPercent = state.value;
    *out << '\r' << renderProgressLine(state, 79) << "\x1b[K" << std::flush;
    s.drawn = true;
}

void finishLoadProgress() { finishLine(); }

ProgressState progressState() { return service().window; }

void setProgressCancelAfter(int steps) { service().cancelAfter = steps; }

void requestProgressCancel() { cancelRequested = 1; }

void setProgressDisplay(std::ostream* stream) { service().forcedDisplay = stream; }

// Ends any open line before the state is dropped. The cancel flag lives outside the service, so it
// is cleared on its own.
void resetProgressServices()
{
    finishLine();
    service() = ProgressService();
    cancelRequested = 0;
}

}  // namespace host

using host::service;

// A second reservation is refused until endProgress clears the first.
bool MProgressWindow::reserve()
{
    host::ProgressState& w = service().window;
    if (w.reserved || w.running) return false;
    w.reserved = true;
    return true;
}

// Needs a prior reserve. It resets the step count and clamps a value that may have been set while
// idle. It also clears any cancel requested before this run, so that request cannot end the new
// one.
bool MProgressWindow::startProgress()
{
    host::ProgressState& w = service().window;
    if (!w.reserved || w.running) return false;
    w.running = true;
    w.steps = 0;
    w.value = host::clampToRange(w.value);
    ++w.starts;
    host::cancelRequested = 0;
    host::draw();
    return true;
}

// Returns the window to its defaults while keeping the start, end and cancel counters, so they add
// up across runs.
bool MProgressWindow::endProgress()
{
    host::ProgressState& w = service().window;
    if (!w.reserved && !w.running) return false;
    host::finishLine();
    const int starts = w.starts;
    const int ends = w.ends + 1;
    const int cancelsReported = w.cancelsReported;
    const int cancelChecks = w.cancelChecks;
    const int stepsAtLastCheck = w.stepsAtLastCheck;
    const int cancelAfter = service().cancelAfter;
    w = host::ProgressState();
    w.starts = starts;
    w.ends = ends;
    w.cancelsReported = cancelsReported;
    w.cancelChecks = cancelChecks;
    w.stepsAtLastCheck = stepsAtLastCheck;
    service().cancelAfter = cancelAfter;
    host::cancelRequested = 0;
    return true;
}

// Each counted call records the step count at that moment. With cancelAfter 3, the third
// setProgress or advanceProgress makes steps 3, and the check then reports a cancel.
bool MProgressWindow::isCancelled()
{
    host::ProgressState& w = service().window;
    if (!w.running || !w.interruptable) return false;
    ++w.cancelChecks;
    w.stepsAtLastCheck = w.steps;
    const int after = service().cancelAfter;
    const bool cancelled = host::cancelRequested || (after >= 0 && w.steps >= after);
    if (cancelled) ++w.cancelsReported;
    return cancelled;
}

bool MProgressWindow::isInterruptable() { return service().window.interruptable; }

bool MProgressWindow::setInterruptable(bool value)
{
    service().window.interruptable = value;
    return true;
}

// An inverted range is refused; equal bounds are accepted and draw as 0%.
bool MProgressWindow::setProgressRange(int minValue, int maxValue)
{
    if (minValue > maxValue) return false;
    host::ProgressState& w = service().window;
    w.minValue = minValue;
    w.maxValue = maxValue;
    w.value = host::clampToRange(w.value);
    host::draw();
    return true;
}

bool MProgressWindow::setProgressMin(int minValue)
{
    host::ProgressState& w = service().window;
    if (minValue > w.maxValue) return false;
    return setProgressRange(minValue, w.maxValue);
}

bool MProgressWindow::setProgressMax(int maxValue)
{
    host::ProgressState& w = service().window;
    if (maxValue < w.minValue) return false;
    return setProgressRange(w.minValue, maxValue);
}

int MProgressWindow::progressMin() { return service().window.minValue; }
int MProgressWindow::progressMax() { return service().window.maxValue; }

// Ignored while not running; each accepted call counts as one step toward cancelAfter.
bool MProgressWindow::setProgress(int progress)
{
    host::ProgressState& w = service().window;
    if (!w.running) return false;
    w.value = host::clampToRange(progress);
    ++w.steps;
    host::draw();
    return true;
}

bool MProgressWindow::advanceProgress(int amount)
{
    host::ProgressState& w = service().window;
    if (!w.running) return false;
    // Summed in long long and clamped to int first, so INT_MAX-1 plus 5 stays in range before
    // clamping to the window.
    const long long next = static_cast<long long>(w.value) + amount;
    w.value = host::clampToRange(static_cast<int>(std::clamp<long long>(next, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
    ++w.steps;
    host::draw();
    return true;
}

int MProgressWindow::progress() { return service().window.value; }

bool MProgressWindow::setTitle(const MString& title)
{
    service().window.title = title.asChar();
    host::draw();
    return true;
}

MString MProgressWindow::title() { return MString(service().window.title.c_str()); }

bool MProgressWindow::setProgressStatus(const MString& status)
{
    service().window.status = status.asChar();
    host::draw();
    return true;
}

MString MProgressWindow::progressStatus() { return MString(service().window.status.c_str()); }
