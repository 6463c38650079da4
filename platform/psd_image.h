// The merged (flattened) picture of a Photoshop file: RGB colour mode, 8 or 16 bits a sample,
// stored raw or PackBits coded. Read here rather than by stb_image, which decodes PackBits as
// 8-bit samples whatever the depth, reads past the end of a short stream as zeros for as many
// pixels as the header claims, and turns partly transparent colours with a white-matte formula
// whose results fall outside a byte.
#pragma once

#include "platform/image.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ovo::platform {

enum class PsdOutcome {
    Decoded,
    Unsupported,  // a sound file of a kind read here by nothing (other colour modes, depths, zip)
    Damaged,
};

// Decodes into 4 channels (RGBA) as stb_image gives PSD files: channels the file lacks are 0, a
// missing alpha 255; colours are taken as stored. 16-bit samples keep their high byte. Channels
// past the fourth are not read. reason (when given) says what is wrong with a file that is not
// decoded.
PsdOutcome decodePsd(const std::uint8_t* data, std::size_t size, Image& image, std::string* reason = nullptr);

}  // namespace ovo::platform
