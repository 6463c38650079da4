// Edits of real image files made by other tools, for the variants those tools will not write:
// a damaged or hostile header on an otherwise well-made file. Each edit returns false when the
// file does not have the structure it edits, so that a changed tool shows as a failed recipe
// rather than as an unedited file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick_test {

inline std::uint32_t crc32Of(const std::string& bytes, size_t from, size_t count)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < from + count; ++i) {
        crc ^= static_cast<unsigned char>(bytes[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline std::uint32_t getBe32(const std::string& b, size_t at)
{
    return (std::uint32_t(static_cast<unsigned char>(b[at])) << 24) | (std::uint32_t(static_cast<unsigned char>(b[at + 1])) << 16) |
           (std::uint32_t(static_cast<unsigned char>(b[at + 2])) << 8) | std::uint32_t(static_cast<unsigned char>(b[at + 3]));
}
inline void setBe32(std::string& b, size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}
inline void setBe16(std::string& b, size_t at, unsigned v)
{
    b[at] = static_cast<char>((v >> 8) & 0xFF);
    b[at + 1] = static_cast<char>(v & 0xFF);
}
inline std::uint32_t getLe(const std::string& b, size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}
inline void setLe(std::string& b, size_t at, int bytes, std::uint32_t v)
{
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// --- PNG: chunks with their CRCs kept right, so that only the edited meaning is wrong.

struct PngChunk {
    size_t at;  // of the length field
    std::uint32_t length;
    std::string type;
};

inline std::vector<PngChunk> pngChunks(const std::string& b)
{
    std::vector<PngChunk> chunks;
    if (b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return chunks;
    for (size_t at = 8; at + 12 <= b.size();) {
        const std::uint32_t length = getBe32(b, at);
        if (at + 12 + length > b.size()) break;
        chunks.push_back({at, length, b.substr(at + 4, 4)});
        at += 12 + length;
    }
    return chunks;
}

inline void fixPngCrc(std::string& b, const PngChunk& c)
{
    setBe32(b, c.at + 8 + c.length, crc32Of(b, c.at + 4, 4 + c.length));
}

// Sets IHDR's width, height or colour type (the CRC made right again).
inline bool setPngHeader(std::string& b, std::uint32_t width, std::uint32_t height, int colourType = -1)
{
    for (const PngChunk& c : pngChunks(b)) {
        if (c.type != "IHDR") continue;
        if (width) setBe32(b, c.at + 8, width);
        if (height) setBe32(b, c.at + 12, height);
        if (colourType >= 0) b[c.at + 17] = static_cast<char>(colourType);
        fixPngCrc(b, c);
        return true;
    }
    return false;
}

// Keeps only the first `entries` colours of the palette (and of tRNS).
inline bool shortenPngPalette(std::string& b, unsigned entries)
{
    for (const PngChunk& c : pngChunks(b)) {
        if (c.type != "PLTE" || c.length <= entries * 3) continue;
        const std::string data = b.substr(c.at + 8, entries * 3);
        std::string chunk(4, '\0');
        setBe32(chunk, 0, entries * 3);
        chunk += "PLTE" + data + std::string(4, '\0');
        setBe32(chunk, 8 + entries * 3, crc32Of(chunk, 4, 4 + entries * 3));
        b.replace(c.at, 12 + c.length, chunk);
        return true;
    }
    return false;
}

// Fills the palette up to `entries` colours with opaque black.
inline bool padPngPalette(std::string& b, unsigned entries)
{
    for (const PngChunk& c : pngChunks(b)) {
        if (c.type != "PLTE" || c.length >= entries * 3) continue;
        std::string chunk(4, '\0');
        setBe32(chunk, 0, entries * 3);
        chunk += "PLTE" + b.substr(c.at + 8, c.length) + std::string(entries * 3 - c.length, '\0') + std::string(4, '\0');
        setBe32(chunk, 8 + entries * 3, crc32Of(chunk, 4, 4 + entries * 3));
        b.replace(c.at, 12 + c.length, chunk);
        return true;
    }
    return false;
}

inline bool removePngChunks(std::string& b, const std::string& type)
{
    const std::vector<PngChunk> chunks = pngChunks(b);
    bool removed = false;
    for (auto c = chunks.rbegin(); c != chunks.rend(); ++c) {
        if (c->type != type) continue;
        b.erase(c->at, 12 + c->length);
        removed = true;
    }
    return removed;
}

// --- BMP

// A bottom-up BMP turned into the same picture stored top row first (negative height).
inline bool makeBmpTopDown(std::string& b)
{
    if (b.size() < 54 || b.compare(0, 2, "BM") != 0 || getLe(b, 30, 4) != 0) return false;
    const std::uint32_t offset = getLe(b, 10, 4);
    const std::int32_t width = static_cast<std::int32_t>(getLe(b, 18, 4));
    const std::int32_t height = static_cast<std::int32_t>(getLe(b, 22, 4));
    const unsigned bits = getLe(b, 28, 2);
    if (height <= 0) return false;
    const size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
    if (offset + stride * size_t(height) > b.size()) return false;
    std::string rows;
    for (std::int32_t y = height - 1; y >= 0; --y) rows += b.substr(offset + size_t(y) * stride, stride);
    b.replace(offset, rows.size(), rows);
    setLe(b, 22, 4, static_cast<std::uint32_t>(-height));
    return true;
}

inline bool setBmpSize(std::string& b, std::uint32_t width, std::uint32_t height)
{
    if (b.size() < 54 || b.compare(0, 2, "BM") != 0) return false;
    setLe(b, 18, 4, width);
    setLe(b, 22, 4, height);
    return true;
}

// --- TIFF (little- or big-endian, first directory only)

struct TiffEntry {
    size_t at;  // of the 12-byte entry
    unsigned tag, type;
    std::uint32_t count;
};

inline bool tiffLittle(const std::string& b) { return b.compare(0, 2, "II") == 0; }
inline std::uint32_t tiffGet(const std::string& b, size_t at, int bytes)
{
    if (tiffLittle(b)) return getLe(b, at, bytes);
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}
inline void tiffSet(std::string& b, size_t at, int bytes, std::uint32_t v)
{
    if (tiffLittle(b)) return setLe(b, at, bytes, v);
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>((v >> (8 * (bytes - 1 - i))) & 0xFF);
}

inline std::vector<TiffEntry> tiffEntries(const std::string& b)
{
    std::vector<TiffEntry> entries;
    if (b.size() < 8 || (b.compare(0, 4, "II*\0", 4) != 0 && b.compare(0, 4, "MM\0*", 4) != 0)) return entries;
    const std::uint32_t ifd = tiffGet(b, 4, 4);
    if (ifd + 2 > b.size()) return entries;
    const unsigned count = tiffGet(b, ifd, 2);
    for (unsigned i = 0; i < count && ifd + 2 + 12 * (i + 1) <= b.size(); ++i) {
        const size_t at = ifd + 2 + 12 * i;
        entries.push_back({at, tiffGet(b, at, 2), tiffGet(b, at + 2, 2), tiffGet(b, at + 4, 4)});
    }
    return entries;
}

// Sets a one-value SHORT or LONG tag in place.
inline bool setTiffTag(std::string& b, unsigned tag, std::uint32_t value)
{
    for (const TiffEntry& e : tiffEntries(b)) {
        if (e.tag != tag || e.count != 1) continue;
        if (e.type == 3) tiffSet(b, e.at + 8, 2, value);
        else if (e.type == 4) tiffSet(b, e.at + 8, 4, value);
        else return false;
        return true;
    }
    return false;
}

inline bool setTiffTagCount(std::string& b, unsigned tag, std::uint32_t count)
{
    for (const TiffEntry& e : tiffEntries(b)) {
        if (e.tag != tag) continue;
        tiffSet(b, e.at + 4, 4, count);
        return true;
    }
    return false;
}

// --- GIF

// The logical screen made larger, and `padding` bytes of comment put before the first image.
inline bool growGifScreen(std::string& b, unsigned width, unsigned height, size_t padding)
{
    if (b.size() < 13 || b.compare(0, 3, "GIF") != 0) return false;
    setLe(b, 6, 2, width);
    setLe(b, 8, 2, height);
    const unsigned char flags = static_cast<unsigned char>(b[10]);
    const size_t after = 13 + ((flags & 0x80) ? 3u * (2u << (flags & 7)) : 0u);
    std::string comment = "\x21\xFE";
    for (size_t left = padding; left > 0;) {
        const size_t n = std::min<size_t>(255, left);
        comment += static_cast<char>(n);
        comment += std::string(n, 'c');
        left -= n;
    }
    comment += '\0';
    if (padding) b.insert(after, comment);
    return true;
}

// --- JPEG

// Every marker segment: its marker byte and where its length field starts.
inline std::vector<std::pair<unsigned char, size_t>> jpegSegments(const std::string& b)
{
    std::vector<std::pair<unsigned char, size_t>> segments;
    for (size_t at = 2; at + 4 <= b.size();) {
        if (static_cast<unsigned char>(b[at]) != 0xFF) break;
        const unsigned char marker = static_cast<unsigned char>(b[at + 1]);
        segments.emplace_back(marker, at + 2);
        if (marker == 0xDA) break;  // entropy-coded data follows
        at += 2 + ((static_cast<unsigned char>(b[at + 2]) << 8) | static_cast<unsigned char>(b[at + 3]));
    }
    return segments;
}

inline bool setJpegFrameSize(std::string& b, unsigned width, unsigned height)
{
    for (const auto& [marker, at] : jpegSegments(b)) {
        if (marker < 0xC0 || marker > 0xC2) continue;
        setBe16(b, at + 3, height);
        setBe16(b, at + 5, width);
        return true;
    }
    return false;
}

// The first scan's components all name Huffman tables 3, which the file never defines.
inline bool pointJpegScanAtMissingTables(std::string& b)
{
    for (const auto& [marker, at] : jpegSegments(b)) {
        if (marker != 0xDA) continue;
        const unsigned components = static_cast<unsigned char>(b[at + 2]);
        for (unsigned c = 0; c < components; ++c) b[at + 4 + 2 * c] = '\x33';
        return true;
    }
    return false;
}

// --- any file

inline void cutTo(std::string& b, double fraction) { b.resize(static_cast<size_t>(double(b.size()) * fraction)); }

// A run of bytes in the middle of the file overwritten, as a bad block or a broken transfer does.
inline void garble(std::string& b, double from, double to)
{
    const size_t first = static_cast<size_t>(double(b.size()) * from);
    const size_t last = std::min(b.size(), static_cast<size_t>(double(b.size()) * to));
    for (size_t i = first; i < last; ++i) b[i] = static_cast<char>((i * 151 + 77) & 0xFF);
}

}  // namespace tarnwick_test
