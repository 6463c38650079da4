// Replacing ill-formed UTF-8 with U+FFFD: well-formed text is kept byte for byte, each maximal
// ill-formed part becomes one replacement character.
#include <string>

#include <gtest/gtest.h>

#include "platform/utf8_text.h"

namespace {

using ovo::platform::replaceInvalidUtf8;

// The UTF-8 form of the replacement character; every expected output below is built from it.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8Text, IllFormedPartsBecomeOneReplacementEach)
{
    struct Row {
        const char* name;
        std::string text;
        std::string expected;
        bool replaced;
    };
    // As the rows show, a cut-off but otherwise valid prefix becomes a single replacement. Where
    // the second byte already rules the sequence out (overlong, surrogate, above U+10FFFF), the
    // lead byte is replaced on its own, and each following byte is too.
    const Row rows[] = {
        {"plain", "Avatar 1.00", "Avatar 1.00", false},
        {"two, three and four bytes", "Caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80", "Caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80", false},
        {"highest scalar", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", false},
        {"Latin-1 byte", "Caf\xE9", "Caf" + kFffd, true},
        {"stray continuation bytes", "a\x80\xBF" "b", "a" + kFffd + kFffd + "b", true},
        {"cut-off sequence at the end", "x\xE6\x97", "x" + kFffd, true},
        {"cut-off sequence before ASCII", "\xF0\x9F\x98" "A", kFffd + "A", true},
        {"overlong slash", "\xC0\xAF", kFffd + kFffd, true},
        {"overlong three-byte form", "\xE0\x80\xAF", kFffd + kFffd + kFffd, true},
        {"surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd, true},
        {"above U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd, true},
        {"bytes never used", "\xFE\xFF", kFffd + kFffd, true},
        {"empty", "", "", false},
    };
    for (const Row& row : rows) {
        // The flag starts as the opposite of the expected value, so the row proves that the
        // function writes the flag whether or not it replaced anything.
        bool replaced = !row.replaced;
        EXPECT_EQ(replaceInvalidUtf8(row.text, &replaced), row.expected) << row.name;
        EXPECT_EQ(replaced, row.replaced) << row.name;
    }
}

}  // namespace
