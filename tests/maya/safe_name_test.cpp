/*
 * Checks makeSafeFileName two ways. Each character a file name refuses becomes "_", and a name
 * still longer than 32 bytes after that becomes sixteen letters from its hash. Parameterised rows
 * give fixed input and output pairs, and each case is named by placedRowName from its row index
 * and input. Separate tests cover the hashed form and the two helpers on their own.
 */
#include <string>

#include <gtest/gtest.h>

#include "maya/safe_file_name.h"
#include "row_names.h"

namespace {

// One row: the name as given and the exact name expected back.
struct NameCase {
    std::string input;
    std::string expected;
};

class SafeFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeFileName, MakesTheExpectedName)
{
    EXPECT_EQ(makeSafeFileName(GetParam().input), GetParam().expected);
}

// The last two rows differ only in "|" against "_" and give the same letters, so the hash is taken
// after the characters are replaced.
INSTANTIATE_TEST_SUITE_P(Names, SafeFileName, ::testing::Values(
    NameCase{"pCubeShape1", "pCubeShape1"},
    NameCase{"|pCube1|pCubeShape1", "_pCube1_pCubeShape1"},
    NameCase{"a\"b*c/d:e<f>g?h\\i|j", "a_b_c_d_e_f_g_h_i_j"},
    NameCase{"", ""},
    // 32 bytes once "|" has become "_": kept whole.
    NameCase{"|abcdefghij|abcdefghij|abcdefghi", "_abcdefghij_abcdefghij_abcdefghi"},
    // 40 bytes: replaced by the letters of its hash.
    NameCase{"|characters|heroCharacter|body|bodyShape", "xOwICDswsUYPodFS"},
    NameCase{"_characters_heroCharacter_body_bodyShape", "xOwICDswsUYPodFS"}),
    [](const auto& info) { return tarnwick_test::placedRowName(info.index, info.param.input); });

// 33 bytes is one past the length kept whole. The result must be sixteen letters from a to y in
// either case, must change when the last byte changes, and must be the same on every call.
TEST(SafeFileName, LongNamesGiveSixteenLettersFromTheirOwnHash)
{
    const std::string a(33, 'a');
    const std::string b = std::string(32, 'a') + "b";
    const std::string shortA = makeSafeFileName(a);
    ASSERT_EQ(shortA.size(), 16u);
    for (char c : shortA) EXPECT_TRUE((c >= 'a' && c <= 'y') || (c >= 'A' && c <= 'Y')) << shortA;
    EXPECT_NE(shortA, makeSafeFileName(b));
    EXPECT_EQ(shortA, makeSafeFileName(a));
}

// Neither helper changes its input here: four bytes are too short to shorten, and spaces, "-", "."
// and "_" are not replaced.
TEST(SafeFileName, ShortenLeavesShortNamesAndReplaceTouchesOnlyRefusedCharacters)
{
    EXPECT_EQ(shortenFileName("|a|b"), "|a|b");
    EXPECT_EQ(replaceInvalidFileNameChars("ok name-1.2_x"), "ok name-1.2_x");
}

}  // namespace
