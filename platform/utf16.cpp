/*
 * Converts between UTF-8 and UTF-16 one code point at a time, decoding each sequence to a scalar
 * value and then re-encoding it. Each function builds into a local string and moves it into the
 * output only on success, so a failure leaves the output cleared.
 */
#include "platform/utf16.h"

#include <cstdint>

namespace ovo::platform {

bool utf8ToUtf16(const std::string& narrow, std::u16string& wide) {
    wide.clear();
    std::u16string out;
    // Each UTF-8 byte yields at most one UTF-16 unit, so this size is an upper bound.
    out.reserve(narrow.size());
    size_t i = 0;
    while (i < narrow.size()) {
        const auto lead = static_cast<unsigned char>(narrow[i]);
        uint32_t code = 0;
        int extra = 0;
        uint32_t minimum = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            // The minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
            code = lead & 0x1F, extra = 1, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            code = lead & 0x0F, extra = 2, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            code = lead & 0x07, extra = 3, minimum = 0x10000;
        } else {
            return false;
        }
        // Every continuation byte must exist. With two bytes, i = 0 and extra = 2, the check 2 >=
        // 2 fails.
        if (i + extra >= narrow.size() && extra > 0) return false;  // truncated sequence
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(narrow[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        if (code >= 0x10000) {
            // Splits the value into a surrogate pair. U+1F600 becomes 0xF600, giving D800 + 0x3D =
            // D83D and DC00 + 0x200 = DE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += 1 + extra;
    }
    wide = std::move(out);
    return true;
}

bool utf16ToUtf8(const std::u16string& wide, std::string& narrow) {
    narrow.clear();
    std::string out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        uint32_t code = wide[i];
        if (code >= 0xD800 && code <= 0xDBFF) {
            // A high surrogate counts only when a low surrogate follows it. The pair is then
            // consumed together.
            if (i + 1 >= wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            // Paired surrogates give at most 0x10FFFF, so code >> 18 is at most 4 and fits the
            // four-byte lead.
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    narrow = std::move(out);
    return true;
}

}  // namespace ovo::platform
