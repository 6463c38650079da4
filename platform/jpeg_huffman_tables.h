// Whether every scan of a JPEG stream finds the Huffman tables it decodes with. stb_image
// builds a table only when the stream defines it and decodes a scan that names a table never
// defined with whatever its table memory holds, reading past the end of the table's code
// lengths; such a stream is refused before stb decodes it. A copy decodes nothing and does not
// need this check.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovo::platform {

// True when every scan names, for each of its components, a DC table defined before it (when
// the scan codes DC values: every scan of a sequential frame, the first DC scan of a progressive
// one) and an AC table defined before it (when the scan codes AC values). The stream is expected
// to have passed jpegStreamSound; false for anything that does not read as a JPEG stream.
bool jpegScansUseDefinedHuffmanTables(const std::uint8_t* data, std::size_t size);

}  // namespace ovo::platform
