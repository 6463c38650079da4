#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <picojson.h>

namespace ovo::gltf {

enum class JsonLayout {
    compact,        // no white space, as a .glb's JSON chunk holds it
    indented,       // two spaces a level, one member or element a line, LF line ends
    indentedCrLf,   // the same with CR LF line ends, as the host's text files have them
};

// The document's text, byte for byte what picojson's serialize gives (compact, or prettified for
// the indented layouts), numbers included: whole numbers below 2^53 without a fraction, every
// other number with 17 significant digits, and integers (which the parser makes of whole numbers
// in a text) as they are. Made in one pass, without the formatted printing picojson does per
// number.
std::string jsonText(const picojson::value& value, JsonLayout layout);

// Receives the text in pieces, in order; false stops the writing.
using JsonTextSink = std::function<bool(const char* text, std::size_t size)>;

// The same text handed to `sink` in pieces of about a MiB, so that a document of tens of MB is
// never held whole. False when the sink refused a piece.
bool writeJsonText(const picojson::value& value, JsonLayout layout, const JsonTextSink& sink);

}  // namespace ovo::gltf
