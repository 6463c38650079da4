/*
 * Escapes text for MEL string literals, with quoteMelString adding the surrounding quotes.
 */
#include "maya/mel_text.h"

MString escapeLineBreaks(const MString& text)
{
    const std::string in = text.asChar();
    std::string out;
    out.reserve(in.size());
    for (char c : in) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return MString(out);
}

std::string escapeMelString(const std::string& text)
{
    std::string quoted;
    quoted.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    // Quotes and backslashes are escaped first; escaping line breaks afterwards keeps the
    // backslashes they add from being doubled.
    return escapeLineBreaks(MString(quoted)).asChar();
}

std::string quoteMelString(const std::string& text)
{
    return "\"" + escapeMelString(text) + "\"";
}
