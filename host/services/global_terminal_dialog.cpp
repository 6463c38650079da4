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

// A button by its label, or by the start of it ("y" for "Yes") when only one button starts so,
// without regard to letter case; empty when the answer names none.
std::string buttonNamed(const DialogRecord& dialog, const std::string& answer)
{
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
    return matches == 1 ? match : std::string();
}

void writeQuestion(const DialogRecord& dialog, std::ostream& out)
{
    if (!dialog.title.empty()) out << dialog.title << "\n";
    out << dialog.message << "\n";
}

void writePrompt(const DialogRecord& dialog, std::ostream& out)
{
    out << "[";
    for (size_t i = 0; i < dialog.buttons.size(); ++i) out << (i ? "/" : "") << dialog.buttons[i];
    out << "]";
    if (!dialog.defaultButton.empty()) out << " (" << dialog.defaultButton << ")";
    out << ": " << std::flush;
}

}  // namespace

std::string askOnTerminal(const DialogRecord& dialog, std::istream& in, std::ostream& out)
{
    writeQuestion(dialog, out);
    for (;;) {
        writePrompt(dialog, out);
        std::string line;
        if (!std::getline(in, line)) {
            out << "\n";
            return dialog.dismissString;
        }
        const std::string answer = trimmed(line);
        if (answer.empty() && !dialog.defaultButton.empty()) return dialog.defaultButton;
        const std::string button = buttonNamed(dialog, answer);
        if (!button.empty()) return button;
        if (dialog.buttons.empty()) return dialog.dismissString;
        out << "Please answer with one of the buttons.\n";
    }
}

std::string askFromInput(const DialogRecord& dialog, std::istream& in, std::ostream& out)
{
    writeQuestion(dialog, out);
    for (;;) {
        writePrompt(dialog, out);
        std::string line;
        if (!std::getline(in, line)) {
            // Nobody is there to ask again: the dialog takes what the host takes for no answer.
            const bool byDefault = !dialog.defaultButton.empty();
            const std::string taken = byDefault ? dialog.defaultButton : dialog.dismissString;
            out << taken << " (the input ended: " << (byDefault ? "the default button" : "the dialog's dismiss answer")
                << ")\n" << std::flush;
            return taken;
        }
        // The input is not echoed as a typed answer is, so the answer taken is written after the prompt.
        const std::string answer = trimmed(line);
        if (answer.empty() && !dialog.defaultButton.empty()) {
            out << dialog.defaultButton << " (an empty line: the default button)\n" << std::flush;
            return dialog.defaultButton;
        }
        const std::string button = buttonNamed(dialog, answer);
        if (!button.empty() || dialog.buttons.empty()) {
            const std::string taken = button.empty() ? dialog.dismissString : button;
            out << taken << (lowered(answer) == lowered(taken) ? "" : " (answered \"" + answer + "\")") << "\n"
                << std::flush;
            return taken;
        }
        out << answer << "\nPlease answer with one of the buttons.\n";
    }
}

}  // namespace host
