// MString operations the plug-in calls: split, numbers, format.

#include <maya/MString.h>
#include <maya/MStringArray.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies each element into a std::string vector, in order, so a whole split result compares with
// EXPECT_EQ against an expected list.
std::vector<std::string> pieces(const MStringArray& a)
{
    std::vector<std::string> out;
    for (unsigned i = 0; i < a.length(); ++i)
        out.push_back(a[i].asChar());
    return out;
}

TEST(ApiString, SplitDropsEmptyPieces)
{
    struct Row {
        const char* text;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"a=1;b=2", {"a=1", "b=2"}},
        {";;a;;", {"a"}},
        {"", {}},
        {"x", {"x"}},
    };
    for (const Row& r : rows) {
        MStringArray out;
        // A leftover element is added before the split; no expected list contains it, so split
        // must clear the array before filling it.
        out.append("stale");
        MString(r.text).split(';', out);
        EXPECT_EQ(pieces(out), r.expected) << r.text;
    }
}

TEST(ApiString, NumbersReadTheWholeText)
{
    struct Row {
        const char* text;
        bool isInt;
        int value;
    };
    // isInt is false when text is left unread ("12x"), when the text is empty, or when the number
    // is beyond int range; asInt then gives 0. A leading space (" -7") is accepted.
    const Row rows[] = {{"42", true, 42}, {" -7", true, -7}, {"3.5", false, 0}, {"abc", false, 0},
                        {"", false, 0}, {"99999999999", false, 0}, {"12x", false, 0}};
    for (const Row& r : rows) {
        EXPECT_EQ(MString(r.text).isInt(), r.isInt) << r.text;
        EXPECT_EQ(MString(r.text).asInt(), r.value) << r.text;
    }
    EXPECT_DOUBLE_EQ(MString("3.5").asDouble(), 3.5);
}

TEST(ApiString, FormatReplacesNumberedMarkers)
{
    MString s;
    s.format("Replace ^1s in ^2s?", "avatar", "out");
    EXPECT_STREQ(s.asChar(), "Replace avatar in out?");
    s.format("^1s and ^2s", "one");
    EXPECT_STREQ(s.asChar(), "one and ^2s") << "an unused argument leaves its marker";
    // A doubled caret stands for one literal caret and does not start a marker.
    s.format("100^^ ^1s", "done");
    EXPECT_STREQ(s.asChar(), "100^ done");
}

TEST(ApiString, ComparesAndConcatenates)
{
    const MString a("No");
    EXPECT_TRUE(a == "No");
    EXPECT_FALSE(a == MString("no"));
    EXPECT_EQ(MString("a") + "|" + MString("b"), MString("a|b"));
    MString text("x");
    text += 3;
    EXPECT_STREQ(text.asChar(), "x3");
    EXPECT_EQ(MString("abc").length(), 3u);
    // substring takes inclusive start and end indices, so 1 to 3 of "abcdef" gives three
    // characters.
    EXPECT_STREQ(MString("abcdef").substring(1, 3).asChar(), "bcd");
    EXPECT_EQ(MString("a.b.c").index('.'), 1);
    EXPECT_EQ(MString("a.b.c").rindex('.'), 3);
}

} // namespace
