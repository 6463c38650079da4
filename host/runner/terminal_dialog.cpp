/*
 * Puts a dialog to the user as a prompt loop on the terminal. The title and message are printed
 * once, and the button list and any default are printed again before each read. Each answer is
 * trimmed and matched against the button labels until one fits. The two helpers do the matching:
 * trimmed strips spaces, tabs and carriage returns from both ends, and lowered folds case byte by
 * byte.
 */
#include "terminal_dialog.h"

#include <cctype>
#include <iostream>

namespace {

std::string lowered(std::string text)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text)
{
    const size_t start = text.find_first_not_of(" \t\r");
    // A line of blanks only becomes empty, so it counts as taking the default.
    if (start == std::string::npos) return std::string();
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

}  // namespace

std::string askOnTerminal(const host::DialogRecord& dialog)
{
    if (!dialog.title.empty()) std::cerr << dialog.title << "\n";
    std::cerr << dialog.message << "\n";
    for (;;) {
        std::cerr << "[";
        for (size_t i = 0; i < dialog.buttons.size(); ++i) std::cerr << (i ? "/" : "") << dialog.buttons[i];
        std::cerr << "]";
        if (!dialog.defaultButton.empty()) std::cerr << " (" << dialog.defaultButton << ")";
        std::cerr << ": " << std::flush;

        std::string line;
        // End of input or a failed read ends the loop with the dismiss string instead of prompting
        // forever.
        if (!std::getline(std::cin, line)) {
            std::cerr << "\n";
            return dialog.dismissString;
        }
        const std::string answer = trimmed(line);
        if (answer.empty() && !dialog.defaultButton.empty()) return dialog.defaultButton;
        // A button by its label, or by the start of it ("y" for "Yes"), without regard to case,
        // when only one button starts so.
        const std::string wanted = lowered(answer);
        std::string match;
        int matches = 0;
        for (const std::string& button : dialog.buttons) {
            const std::string label = lowered(button);
            // An exact label wins even when other labels start with the same text.
            if (label == wanted) return button;
            if (!wanted.empty() && label.compare(0, wanted.size(), wanted) == 0) {
                match = button;
                ++matches;
            }
        }
        // With "Save" and "Skip", "s" matches both and the prompt repeats; "sa" gives "Save".
        if (matches == 1) return match;
        std::cerr << "Please answer with one of the buttons.\n";
    }
}
