#pragma once

#include <array>
#include <cstdint>

// MurmurHash3, the 128-bit variant for 64-bit machines (Austin Appleby's public-domain
// algorithm), bit for bit as published: out[0] is h1 and out[1] is h2. Data is read as
// little-endian 64-bit words whatever the machine, as the published code reads it on x86.
// A negative length hashes no bytes.
void murmurHash3_x64_128(const void* data, int32_t length, uint32_t seed, std::array<uint64_t, 2>& out);
