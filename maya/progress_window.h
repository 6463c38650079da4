#pragma once

#include <string>

// Host's single progress window for the length of one export; ends it when destroyed.
class ProgressWindow {
public:
    ProgressWindow(const std::string& title, int maximum);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    bool isCancelled();
    void setProgress(int value);
    void setStatus(const std::string& text);
};
