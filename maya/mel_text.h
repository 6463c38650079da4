#pragma once

#include <string>

#include <maya/MString.h>

// Line feeds and carriage returns written as MEL escapes (backslash-n, backslash-r).
MString escapeLineBreaks(const MString& text);

// The text ready to stand between double quotes in a MEL command: a backslash before every
// backslash and double quote, and line breaks as MEL escapes. Whatever the text holds, it stays
// one string literal and cannot end the command or start another.
std::string escapeMelString(const std::string& text);

// The text escaped and between double quotes.
std::string quoteMelString(const std::string& text);
