/*
 * Wraps the host's static progress window. The constructor sets it up and starts it at 0 of
 * maximum with an empty status, the other calls forward to it, and the destructor ends it.
 */
#include "maya/progress_window.h"

#include <maya/MProgressWindow.h>
#include <maya/MString.h>

ProgressWindow::ProgressWindow(const std::string& title, int maximum)
{
    // Another tool may hold the window; the export runs all the same, only without progress.
    MProgressWindow::reserve();
    MProgressWindow::setTitle(MString(title));
    // The window is interruptable so that isCancelled can report the user stopping the export.
    MProgressWindow::setInterruptable(true);
    MProgressWindow::setProgressMin(0);
    MProgressWindow::setProgressMax(maximum);
    MProgressWindow::setProgressStatus(MString(""));
    MProgressWindow::startProgress();
}

// Because the window ends here, it also ends when the export leaves through an exception.
ProgressWindow::~ProgressWindow() { MProgressWindow::endProgress(); }

bool ProgressWindow::isCancelled() { return MProgressWindow::isCancelled(); }

void ProgressWindow::setProgress(int value) { MProgressWindow::setProgress(value); }

void ProgressWindow::setStatus(const std::string& text) { MProgressWindow::setProgressStatus(MString(text)); }
