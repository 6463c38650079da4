/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions: valid text must convert each
 * way and come back byte for byte, and malformed input on either side must make the call return
 * false and leave the output empty instead of partly filled.
 */
#include "platform/utf16.h"

#include <gtest/gtest.h>

#include <vector>

using ovo::platform::utf16ToUtf8;
using ovo::platform::utf8ToUtf16;

TEST(Utf16, RoundTripsValidText) {
    const std::vector<std::pair<std::string, std::u16string>> rows = {
        {"", u""},
        {"C:/maps/wood.png", u"C:/maps/wood.png"},
        {"Holz-\xc3\xa4\xc3\x9f", u"Holz-\u00e4\u00df"},
        {"\xe6\x9c\xa8\xe7\x9b\xae", u"\u6728\u76ee"},
        {"\xf0\x9f\x8c\xb2", u"\U0001F332"},  // outside the basic plane: a surrogate pair
    };
    for (const auto& [narrow, wide] : rows) {
        std::u16string toWide;
        std::string toNarrow;
        EXPECT_TRUE(utf8ToUtf16(narrow, toWide)) << narrow;
        EXPECT_EQ(toWide, wide) << narrow;
        EXPECT_TRUE(utf16ToUtf8(wide, toNarrow));
        EXPECT_EQ(toNarrow, narrow);
    }
}

TEST(Utf16, RefusesMalformedText) {
    const std::vector<std::string> narrow = {
        "\xff", "a\x80", "\xc3", "\xe6\x9c", "\xc0\xaf" /* overlong */, "\xed\xa0\x80" /* surrogate */,
        "\xf4\x90\x80\x80" /* above U+10FFFF */, "\xf0\x9f\x8c",
    };
    for (const auto& text : narrow) {
        // The output starts non-empty, so the check below shows that a failed conversion clears it
        // instead of leaving the old contents behind.
        std::u16string wide = u"left over";
        EXPECT_FALSE(utf8ToUtf16(text, wide)) << testing::PrintToString(text);
        EXPECT_TRUE(wide.empty());
    }
    const std::vector<std::u16string> wide = {std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDC00)),
                                              std::u16string{char16_t(0xD83C), u'a'}};
    for (const auto& text : wide) {
        std::string out = "left over";
        EXPECT_FALSE(utf16ToUtf8(text, out));
        EXPECT_TRUE(out.empty());
    }
}
