/*
 * Hashes a byte block into two 64-bit words. Each full 16-byte block is read as two little-endian
 * words, which are mixed into h1 and h2 in turn. The 0 to 15 leftover bytes are folded in the same
 * way, but without the rotate-and-add step on h. The length, a cross-add, a final avalanche of
 * each half and a second cross-add then finish both words.
 */
#include "maya/murmur_hash3.h"

#include <cstddef>

namespace {

// r is only 27, 31 or 33 here, so neither shift reaches 64.
uint64_t rotl64(uint64_t x, int8_t r)
{
    return (x << r) | (x >> (64 - r));
}

uint64_t fmix64(uint64_t k)
{
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
}

// Byte p[0] ends up lowest, so the bytes 01 02 ... 08 give 0x0807060504030201 on any machine.
uint64_t readLittleEndian64(const uint8_t* p)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

}  // namespace

void murmurHash3_x64_128(const void* data, int32_t length, uint32_t seed, std::array<uint64_t, 2>& out)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // A negative length counts as zero, so only the length mixing and the finalization run.
    const size_t len = length > 0 ? static_cast<size_t>(length) : 0;
    const size_t blockCount = len / 16;

    uint64_t h1 = seed;
    uint64_t h2 = seed;
    const uint64_t c1 = 0x87c37b91114253d5ULL;
    const uint64_t c2 = 0x4cf5ad432745937fULL;

    for (size_t i = 0; i < blockCount; ++i) {
        uint64_t k1 = readLittleEndian64(bytes + i * 16);
        uint64_t k2 = readLittleEndian64(bytes + i * 16 + 8);

        k1 *= c1;
        k1 = rotl64(k1, 31);
        k1 *= c2;
        h1 ^= k1;
        h1 = rotl64(h1, 27);
        h1 += h2;
        h1 = h1 * 5 + 0x52dce729;

        k2 *= c2;
        k2 = rotl64(k2, 33);
        k2 *= c1;
        h2 ^= k2;
        h2 = rotl64(h2, 31);
        h2 += h1;
        h2 = h2 * 5 + 0x38495ab5;
    }

    const uint8_t* tail = bytes + blockCount * 16;
    const size_t tailLength = len & 15;
    uint64_t k1 = 0;
    uint64_t k2 = 0;
    // Tail bytes 8..15 feed k2 and bytes 0..7 feed k1, each little-endian.
    for (size_t i = tailLength; i > 8; --i) k2 ^= static_cast<uint64_t>(tail[i - 1]) << ((i - 9) * 8);
    // k2 is mixed only when tail bytes 8 to 14 exist; a 21-byte input has one block and a 5-byte
    // tail, so only k1 changes.
    if (tailLength > 8) {
        k2 *= c2;
        k2 = rotl64(k2, 33);
        k2 *= c1;
        h2 ^= k2;
    }
    for (size_t i = tailLength < 8 ? tailLength : 8; i > 0; --i) k1 ^= static_cast<uint64_t>(tail[i - 1]) << ((i - 1) * 8);
    if (tailLength > 0) {
        k1 *= c1;
        k1 = rotl64(k1, 31);
        k1 *= c2;
        h1 ^= k1;
    }

    // Zero tail bytes leave k1 at 0 and h1 unchanged, so only this step keeps inputs that differ
    // by trailing zeros apart.
    h1 ^= static_cast<uint64_t>(len);
    h2 ^= static_cast<uint64_t>(len);
    h1 += h2;
    h2 += h1;
    h1 = fmix64(h1);
    h2 = fmix64(h2);
    h1 += h2;
    h2 += h1;

    out[0] = h1;
    out[1] = h2;
}
