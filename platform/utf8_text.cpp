#include "platform/utf8_text.h"

namespace ovo::platform {

namespace {

const char kReplacementCharacter[] = "\xEF\xBF\xBD";

// The number of bytes of the well-formed sequence starting at text[i], or 0 when it is ill-formed;
// *prefix receives how many of its bytes form a valid start (the part one U+FFFD replaces).
size_t sequenceLength(const std::string& text, size_t i, size_t* prefix)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    *prefix = 1;
    if (lead < 0x80) return 1;

    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead == 0xE0) {
        length = 3, low = 0xA0;
    } else if (lead == 0xED) {
        length = 3, high = 0x9F;  // no surrogates
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        length = 3;
    } else if (lead == 0xF0) {
        length = 4, low = 0x90;
    } else if (lead == 0xF4) {
        length = 4, high = 0x8F;  // nothing above U+10FFFF
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        length = 4;
    } else {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if (i + k >= text.size()) return 0;
        const unsigned char next = byte(i + k);
        const unsigned char lo = k == 1 ? low : 0x80;
        const unsigned char hi = k == 1 ? high : 0xBF;
        if (next < lo || next > hi) return 0;
        *prefix = k + 1;
    }
    return length;
}

}  // namespace

std::string replaceInvalidUtf8(const std::string& text, bool* replaced)
{
    if (replaced) *replaced = false;
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t prefix = 1;
        const size_t length = sequenceLength(text, i, &prefix);
        if (length > 0) {
            out.append(text, i, length);
            i += length;
        } else {
            out += kReplacementCharacter;
            if (replaced) *replaced = true;
            i += prefix;
        }
    }
    return out;
}

}  // namespace ovo::platform
