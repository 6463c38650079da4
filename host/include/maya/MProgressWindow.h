#pragma once

#include <maya/MString.h>

// The host's single progress window. A caller reserves it, sets it up and starts it, updates
// it, polls isCancelled, and ends it. On a terminal it is drawn as one progress-bar line.
class MProgressWindow {
public:
    // False when the window is already reserved or running.
    static bool reserve();
    static bool startProgress();
    static bool endProgress();

    static bool isCancelled();
    static bool isInterruptable();
    static bool setInterruptable(bool value);

    static bool setProgressRange(int minValue, int maxValue);
    static bool setProgressMin(int minValue);
    static bool setProgressMax(int maxValue);
    static int progressMin();
    static int progressMax();

    static bool setProgress(int progress);
    static bool advanceProgress(int amount);
    static int progress();

    static bool setTitle(const MString& title);
    static MString title();
    static bool setProgressStatus(const MString& status);
    static MString progressStatus();
};
