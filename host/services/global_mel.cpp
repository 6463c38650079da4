// MEL text as the host's command engine splits it: words, string literals and ";".
#include <cctype>

#include "host/services.h"

namespace host {

namespace {

// Maps the character after a backslash inside a string literal. n, r and t become control
// characters, and any other character stands for itself.
char unescapeMel(char c)
{
    switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return c;  // \\ and \" as well as any other escaped character
    }
}

}  // namespace

MelParseResult parseMel(const std::string& text)
{
    MelParseResult result;
    MelCommand current;
    bool inCommand = false;

    // The command being built is pushed only if it has at least one word, so empty statements such
    // as ";;" add nothing.
    auto finishCommand = [&]() {
        if (inCommand) result.commands.push_back(std::move(current));
        current = MelCommand();
        inCommand = false;
    };
    // The first unquoted word of a command becomes its name. A command that begins with a quoted
    // word gets an empty name, and that word becomes its first argument.
    auto addWord = [&](MelWord word) {
        if (!inCommand) {
            inCommand = true;
            if (!word.quoted) {
                current.name = std::move(word.text);
                return;
            }
        }
        current.arguments.push_back(std::move(word));
    };

    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == ';') {
            finishCommand();
            ++i;
        } else if (c == '"') {
            const size_t start = i;
            MelWord word;
            word.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                const char d = text[i];
                if (d == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (d == '\\') {
                    // A backslash as the last character leaves the literal unclosed, so the text
                    // fails below.
                    if (i + 1 >= n) break;
                    word.text += unescapeMel(text[i + 1]);
                    i += 2;
                    continue;
                }
                word.text += d;
                ++i;
            }
            if (!closed) {
                // A parse error returns no commands at all, not even the ones parsed before the
                // bad literal.
                result.commands.clear();
                // Characters are counted from 1; for example, text `a "b` reports character 3.
                result.error = "unterminated string literal at character " + std::to_string(start + 1);
                return result;
            }
            addWord(std::move(word));
        } else {
            MelWord word;
            // A bare word ends at whitespace, ';' or '"'. So `a"b"` is the word a followed by the
            // literal b.
            while (i < n && text[i] != ';' && text[i] != '"' && !std::isspace(static_cast<unsigned char>(text[i]))) {
                word.text += text[i];
                ++i;
            }
            addWord(std::move(word));
        }
    }
    finishCommand();
    return result;
}

// Collects the value after each occurrence of any spelling. Quoted words are never taken as flags.
// For example, `-b Yes -b No` gives Yes, No.
std::vector<std::string> melFlagValues(const MelCommand& command, const std::vector<std::string>& spellings)
{
    std::vector<std::string> values;
    const std::vector<MelWord>& words = command.arguments;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i].quoted) continue;
        for (const std::string& flag : spellings) {
            if (words[i].text == flag) {
                if (i + 1 < words.size()) values.push_back(words[i + 1].text);
                // The value is skipped so it is not read as a flag. A flag in last position yields
                // no value.
                ++i;
                break;
            }
        }
    }
    return values;
}

}  // namespace host
