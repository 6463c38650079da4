#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "maya/murmur_hash3.h"
#include "row_names.h"

namespace {

std::array<uint64_t, 2> hashOf(const std::string& text, uint32_t seed)
{
    std::array<uint64_t, 2> out{};
    murmurHash3_x64_128(text.data(), static_cast<int32_t>(text.size()), seed, out);
    return out;
}

// The output words laid out as bytes, h1 then h2, each little-endian: the byte string the
// reference implementation writes into its output buffer on x86.
std::vector<uint8_t> outputBytes(const std::array<uint64_t, 2>& hash)
{
    std::vector<uint8_t> bytes;
    for (uint64_t word : hash)
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    return bytes;
}

// SMHasher's verification of a hash: hash the keys {}, {0}, {0,1}, ... {0..254} with the seeds
// 256, 255, ... 2, concatenate the outputs and hash that with seed 0; the first four bytes of the
// result, read little-endian, are the published value for the algorithm.
TEST(MurmurHash3, MatchesTheSmhasherVerificationValue)
{
    std::vector<uint8_t> key(256);
    std::vector<uint8_t> hashes(256 * 16);
    for (int i = 0; i < 256; ++i) {
        key[i] = static_cast<uint8_t>(i);
        std::array<uint64_t, 2> out{};
        murmurHash3_x64_128(key.data(), i, 256 - i, out);
        const std::vector<uint8_t> bytes = outputBytes(out);
        std::memcpy(&hashes[i * 16], bytes.data(), 16);
    }
    std::array<uint64_t, 2> final{};
    murmurHash3_x64_128(hashes.data(), static_cast<int32_t>(hashes.size()), 0, final);
    const uint32_t verification = static_cast<uint32_t>(final[0] & 0xffffffffu);
    EXPECT_EQ(verification, 0x6384BA69u);
}

struct KnownHash {
    std::string text;
    uint32_t seed;
    uint64_t h1;
    uint64_t h2;
};

class MurmurHash3Known : public ::testing::TestWithParam<KnownHash> {};

TEST_P(MurmurHash3Known, GivesThePublishedWords)
{
    const KnownHash& row = GetParam();
    const std::array<uint64_t, 2> out = hashOf(row.text, row.seed);
    EXPECT_EQ(out[0], row.h1) << row.text;
    EXPECT_EQ(out[1], row.h2) << row.text;
}

INSTANTIATE_TEST_SUITE_P(Vectors, MurmurHash3Known, ::testing::Values(
    KnownHash{"", 0, 0, 0},
    KnownHash{"The quick brown fox jumps over the lazy dog", 0, 0xe34bbc7bbc071b6cULL, 0x7a433ca9c49a9347ULL},
    // A 40-byte name: two whole blocks and an 8-byte tail; its bytes are b7 27 b8 21 b3 e4 44 b8 ee 2d 9d d8 40 67 50 d5.
    KnownHash{"_characters_heroCharacter_body_bodyShape", 42, 0xb844e4b321b827b7ULL, 0xd5506740d89d2deeULL}),
    [](const auto& info) { return tarnwick_test::placedRowName(info.index, info.param.text.substr(0, 24)); });

TEST(MurmurHash3, EveryTailLengthChangesTheHash)
{
    // Each tail length 0..15 takes a different path through the tail code; a byte dropped or
    // shifted wrongly would make two of these prefixes collide or match a neighbour's hash.
    const std::string text = "0123456789abcdefXYZWVUTSRQPONMLK";
    std::vector<std::array<uint64_t, 2>> seen;
    for (size_t n = 16; n <= 32; ++n) {
        const std::array<uint64_t, 2> out = hashOf(text.substr(0, n), 1);
        for (const auto& previous : seen) EXPECT_NE(previous, out) << n;
        seen.push_back(out);
    }
}

TEST(MurmurHash3, NegativeLengthHashesNothing)
{
    std::array<uint64_t, 2> out{1, 1};
    murmurHash3_x64_128("abc", -5, 7, out);
    EXPECT_EQ(out, hashOf("", 7));
}

}  // namespace
