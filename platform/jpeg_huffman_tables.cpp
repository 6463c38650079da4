/*
 * Walks a JPEG stream marker by marker, recording which DC and AC Huffman table ids its DHT
 * segments have defined so far and whether the frame is progressive, and checks each scan header
 * against that record. Segments are visited in file order, so a table counts only when defined
 * before the scan that uses it; reaching EOI means every scan passed.
 */
#include "platform/jpeg_huffman_tables.h"

namespace ovo::platform {

namespace {

std::uint32_t big16(const std::uint8_t* p) { return std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]); }

bool isStandaloneMarker(std::uint8_t marker) {
    // Markers with no length field: 0x00 (a stuffed zero in entropy-coded data), 0x01, SOI and the
    // restart markers D0 to D7.
    return marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7);
}

}  // namespace

bool jpegScansUseDefinedHuffmanTables(const std::uint8_t* data, std::size_t size) {
    bool defined[2][4] = {};  // [DC, AC][table id]
    bool progressive = false;
    std::size_t at = 0;
    while (true) {
        // Padding and entropy-coded data (in which 0xFF is followed by 0x00 or a restart marker)
        // lie between segments.
        while (at < size && data[at] != 0xFF) ++at;
        while (at < size && data[at] == 0xFF) ++at;
        // A stream that ends before EOI is refused.
        if (at >= size) return false;
        const std::uint8_t marker = data[at++];
        if (marker == 0xD9) return true;
        if (isStandaloneMarker(marker)) continue;
        if (at + 2 > size) return false;
        // The length includes its own two bytes; at moves past the whole segment before the body
        // is read, so the next search starts after it.
        const std::size_t length = big16(data + at);
        if (length < 2 || at + length > size) return false;
        const std::uint8_t* body = data + at + 2;
        const std::size_t bodyLength = length - 2;
        at += length;
        if (marker == 0xC4) {
            std::size_t table = 0;
            while (table + 17 <= bodyLength) {
                const unsigned tableClass = body[table] >> 4, id = body[table] & 15;
                std::size_t codes = 0;
                // The 16 counts of codes per bit length follow the class and id byte; their sum is
                // the number of symbol bytes after them.
                for (int bits = 1; bits <= 16; ++bits) codes += body[table + bits];
                if (tableClass <= 1 && id <= 3) defined[tableClass][id] = true;
                // A DHT segment may hold several tables, each 17 bytes plus its codes; a table
                // whose counts sum to 12 takes 29 bytes. A class above 1 or id above 3 is stepped
                // over without being marked.
                table += 17 + codes;
            }
        } else if (marker >= 0xC0 && marker <= 0xC2) {
            // SOF0, SOF1 and SOF2; only SOF2 makes later scans progressive.
            progressive = marker == 0xC2;
        } else if (marker == 0xDA) {
            if (bodyLength < 1) return false;
            const std::size_t components = body[0];
            // A scan header holds the component count, two bytes per component (selector, then DC
            // and AC table ids), then Ss, Se and the Ah/Al byte.
            if (bodyLength < 1 + 2 * components + 3) return false;
            const std::uint8_t spectralStart = body[1 + 2 * components];
            const std::uint8_t successiveHigh = body[3 + 2 * components] >> 4;
            // A progressive scan codes either DC values (the first DC scan; a DC refinement scan
            // reads plain bits) or AC values, a sequential scan both.
            const bool codesDc = !progressive || (spectralStart == 0 && successiveHigh == 0);
            const bool codesAc = !progressive || spectralStart != 0;
            for (std::size_t c = 0; c < components; ++c) {
                const unsigned dc = body[2 + 2 * c] >> 4, ac = body[2 + 2 * c] & 15;
                // Example: a progressive DC refinement scan (Ss 0, Ah 1) codes neither, so its
                // table ids are never checked.
                if (codesDc && (dc > 3 || !defined[0][dc])) return false;
                if (codesAc && (ac > 3 || !defined[1][ac])) return false;
            }
        }
    }
}

}  // namespace ovo::platform
