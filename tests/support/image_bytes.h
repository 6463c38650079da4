// Image files written byte for byte as common image tools write them, for formats the project's
// encoders do not write: run-length coded palette BMP (RLE8, RLE4), Photoshop PSD, TGA, GIF.
// Each function takes the pixels top row first and returns the whole file.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick_test {

using PaletteColour = std::array<std::uint8_t, 3>;  // red, green, blue

namespace detail {

inline void put16le(std::string& out, unsigned v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
inline void put32le(std::string& out, unsigned v) {
    put16le(out, v & 0xFFFF);
    put16le(out, v >> 16);
}
inline void put16be(std::string& out, unsigned v) {
    out += char((v >> 8) & 0xFF);
    out += char(v & 0xFF);
}
inline void put32be(std::string& out, unsigned v) {
    put16be(out, v >> 16);
    put16be(out, v & 0xFFFF);
}

// One row of palette indices as an RLE8 or RLE4 stream: a run for each stretch of one index,
// absolute mode for stretches of three or more indices that differ from their neighbours.
inline std::string runLengthRow(const std::vector<std::uint8_t>& row, int bits) {
    std::string out;
    const size_t width = row.size();
    const auto runValue = [bits](std::uint8_t index) { return char(bits == 8 ? index : (index << 4) | index); };
    size_t i = 0;
    while (i < width) {
        size_t j = i;
        while (j < width && row[j] == row[i] && j - i < 255) ++j;
        if (j - i >= 2) {
            out += char(j - i);
            out += runValue(row[i]);
            i = j;
            continue;
        }
        size_t k = i;
        while (k < width && k - i < 254 && (k + 1 >= width || row[k] != row[k + 1])) ++k;
        const size_t n = k - i;
        if (n < 3) {
            out += char(1);
            out += runValue(row[i]);
            ++i;
            continue;
        }
        out += char(0);
        out += char(n);
        std::string packed;
        for (size_t m = 0; m < n; ++m) {
            if (bits == 8) packed += char(row[i + m]);
            else if (m % 2 == 0) packed += char(row[i + m] << 4);
            else packed.back() = char(packed.back() | row[i + m]);
        }
        if (packed.size() % 2) packed += '\0';
        out += packed;
        i = k;
    }
    return out;
}

}  // namespace detail

// A palette BMP (BITMAPINFOHEADER) with run-length coded rows, bottom row first as the format
// stores them, each ended by an end-of-line marker and the last by the end-of-bitmap marker.
// `stream`, when given, replaces the coded rows (for hand-made deltas and cut streams).
inline std::string runLengthBmp(int bits, const std::vector<std::vector<std::uint8_t>>& rows,
                                const std::vector<PaletteColour>& palette, const std::string* stream = nullptr) {
    using namespace detail;
    const unsigned width = rows.empty() ? 0 : unsigned(rows[0].size());
    const unsigned height = unsigned(rows.size());
    std::string data;
    if (stream) {
        data = *stream;
    } else {
        for (size_t r = rows.size(); r-- > 0;) {
            data += runLengthRow(rows[r], bits);
            data += r == 0 ? std::string("\0\1", 2) : std::string("\0\0", 2);
        }
    }
    const unsigned paletteBytes = 4 * unsigned(palette.size());
    const unsigned offset = 14 + 40 + paletteBytes;
    std::string out = "BM";
    put32le(out, offset + unsigned(data.size()));
    put32le(out, 0);
    put32le(out, offset);
    put32le(out, 40);
    put32le(out, width);
    put32le(out, height);
    put16le(out, 1);
    put16le(out, unsigned(bits));
    put32le(out, bits == 8 ? 1 : 2);  // RLE8 or RLE4
    put32le(out, unsigned(data.size()));
    put32le(out, 2835);
    put32le(out, 2835);
    put32le(out, unsigned(palette.size()));
    put32le(out, 0);
    for (const PaletteColour& c : palette) {
        out += char(c[2]);
        out += char(c[1]);
        out += char(c[0]);
        out += '\0';
    }
    return out + data;
}

// An uncompressed 8-bit PSD: 3 (RGB) or 4 (RGB and alpha) channels, interleaved pixels.
inline std::string psdFile(int width, int height, int channels, const std::vector<std::uint8_t>& pixels) {
    using namespace detail;
    std::string out = "8BPS";
    put16be(out, 1);
    out += std::string(6, '\0');
    put16be(out, unsigned(channels));
    put32be(out, unsigned(height));
    put32be(out, unsigned(width));
    put16be(out, 8);
    put16be(out, 3);                // RGB colour mode
    out += std::string(12, '\0');  // colour mode data, image resources, layers: all empty
    put16be(out, 0);               // raw composite image, one plane per channel
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < width * height; ++i) out += char(pixels[size_t(i) * channels + c]);
    return out;
}

// An uncompressed bitmap-mode (1-bit, one channel) PSD of alternating black and white pixels.
inline std::string bitmapPsdFile(int width, int height) {
    using namespace detail;
    std::string out = "8BPS";
    put16be(out, 1);
    out += std::string(6, '\0');
    put16be(out, 1);
    put32be(out, unsigned(height));
    put32be(out, unsigned(width));
    put16be(out, 1);
    put16be(out, 0);  // bitmap colour mode
    out += std::string(12, '\0');
    put16be(out, 0);
    for (int y = 0; y < height; ++y) out += std::string(size_t(width + 7) / 8, char(y % 2 ? 0xAA : 0x55));
    return out;
}

// An uncompressed true-colour TGA, top row first: 3 channels (24 bits) or 4 (32 bits, 8 of alpha).
inline std::string tgaFile(int width, int height, int channels, const std::vector<std::uint8_t>& pixels) {
    using namespace detail;
    std::string out(2, '\0');
    out += char(2);
    out += std::string(9, '\0');
    put16le(out, unsigned(width));
    put16le(out, unsigned(height));
    out += char(channels * 8);
    out += char(0x20 | (channels == 4 ? 8 : 0));  // top-left origin, alpha bits
    for (int i = 0; i < width * height; ++i) {
        const std::uint8_t* p = pixels.data() + size_t(i) * channels;
        out += char(p[2]);
        out += char(p[1]);
        out += char(p[0]);
        if (channels == 4) out += char(p[3]);
    }
    return out;
}

// A GIF with a four-colour palette. Its LZW stream restarts the code table every two pixels, so
// every code stays three bits wide.
inline std::string gifFile(int width, int height, const std::vector<std::uint8_t>& indices,
                           const std::array<PaletteColour, 4>& palette) {
    using namespace detail;
    std::string out = "GIF89a";
    put16le(out, unsigned(width));
    put16le(out, unsigned(height));
    out += std::string("\x81\0\0", 3);  // global colour table of 4 entries
    for (const PaletteColour& c : palette) out += std::string{char(c[0]), char(c[1]), char(c[2])};
    out += char(0x2C);
    put16le(out, 0);
    put16le(out, 0);
    put16le(out, unsigned(width));
    put16le(out, unsigned(height));
    out += '\0';
    out += char(2);  // minimum code size
    std::vector<int> codes;
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0) codes.push_back(4);  // clear
        codes.push_back(indices[i]);
    }
    codes.push_back(5);  // end of information
    std::string packed;
    unsigned bitsHeld = 0, count = 0;
    for (int code : codes) {
        bitsHeld |= unsigned(code) << count;
        count += 3;
        while (count >= 8) {
            packed += char(bitsHeld & 0xFF);
            bitsHeld >>= 8;
            count -= 8;
        }
    }
    if (count > 0) packed += char(bitsHeld & 0xFF);
    for (size_t i = 0; i < packed.size(); i += 255) {
        const size_t n = std::min<size_t>(255, packed.size() - i);
        out += char(n);
        out += packed.substr(i, n);
    }
    out += '\0';
    out += char(0x3B);
    return out;
}

}  // namespace tarnwick_test
