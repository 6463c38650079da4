// Dialogs answered by a user at a terminal.
#include <cctype>
#include <istream>
#include <ostream>

#include "host/services.h"

namespace host {

namespace {

std::string lowered(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text)
{
    const size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos) return std::string();
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

}  // namespace

std::string askOnTerminal(const DialogRecord& dialog, std::istream& in, std::ostream& out)
{
    if (!dialog.title.empty()) out << dialog.title << "\n";
    out << dialog.message << "\n";
    for (;;) {
        out << "[";
        for (size_t i = 0; i < dialog.buttons.size(); ++i) out << (i ? "/" : "") << dialog.buttons[i];
        out << "]";
        if (!dialog.defaultButton.empty()) out << " (" << dialog.defaultButton << ")";
        out << ": " << std::flush;

        std::string line;
        if (!std::getline(in, line)) {
            out << "\n";
            return dialog.dismissString;
        }
        const std::string answer = trimmed(line);
        if (answer.empty() && !dialog.defaultButton.empty()) return dialog.defaultButton;
        // A button by its label, or by the start of it ("y" for "Yes") when only one button
        // starts so, without regard to letter case.
        const std::string wanted = lowered(answer);
        std::string match;
        int matches = 0;
        for (const std::string& button : dialog.buttons) {
            const std::string label = lowered(button);
            if (label == wanted) return button;
            if (!wanted.empty() && label.compare(0, wanted.size(), wanted) == 0) {
                match = button;
                ++matches;
            }
        }
        if (matches == 1) return match;
        if (dialog.buttons.empty()) return dialog.dismissString;
        out << "Please answer with one of the buttons.\n";
    }
}

}  // namespace host
