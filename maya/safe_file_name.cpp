/*
 * Makes file names from host path names. Refused characters become underscores, and a name longer
 * than 32 bytes is replaced by 16 letters taken from its 128-bit hash. Each hash byte gives one
 * letter, starting from the low byte of each word.
 */
#include "maya/safe_file_name.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "maya/murmur_hash3.h"

namespace {

constexpr size_t kMaxSafeNameLength = 32;
constexpr uint32_t kNameHashSeed = 42;

bool isInvalidFileNameChar(char c)
{
    switch (c) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        return true;
    default:
        return false;
    }
}

// The byte is read as signed, so abs gives 0..128 and % 50 gives 0..49; 0..24 become a..y and
// 25..49 become A..Y. For example, 0xFF is -1 and gives 'b', while 0x80 is -128, and 128 % 50 = 28
// gives 'D'.
char letterForHashByte(uint8_t byte)
{
    const int value = static_cast<int8_t>(byte);
    const int d = std::abs(value) % 50;
    return d <= 24 ? static_cast<char>('a' + d) : static_cast<char>('A' + (d - 25));
}

}  // namespace

std::string replaceInvalidFileNameChars(const std::string& name)
{
    std::string result = name;
    for (char& c : result) {
        if (isInvalidFileNameChar(c)) c = '_';
    }
    return result;
}

std::string shortenFileName(const std::string& name)
{
    // The limit counts bytes, so a UTF-8 name of fewer than 32 characters can still be hashed.
    if (name.size() <= kMaxSafeNameLength) return name;

    // Host path names never come near 2 GiB; the clamp only keeps the length conversion defined.
    const int32_t length = name.size() > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(name.size());
    std::array<uint64_t, 2> hash{};
    murmurHash3_x64_128(name.data(), length, kNameHashSeed, hash);

    std::string letters;
    letters.reserve(16);
    for (uint64_t word : hash) {
        for (int i = 0; i < 8; ++i) letters += letterForHashByte(static_cast<uint8_t>(word >> (8 * i)));
    }
    return letters;
}

std::string makeSafeFileName(const std::string& name)
{
    // Cleaning first means the length check and the hash both see the cleaned name; a hashed
    // result holds only letters.
    return replaceInvalidFileNameChars(shortenFileName(replaceInvalidFileNameChars(name)));
}
