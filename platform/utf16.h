// Conversion between the narrow (UTF-8) paths used inside the system and the UTF-16 form
// handed to the imaging interface, which takes wide paths.
#pragma once

#include <string>

namespace ovo::platform {

// False, leaving wide empty, when the text is not valid UTF-8 (stray, overlong or truncated
// sequences, surrogates, values above U+10FFFF).
bool utf8ToUtf16(const std::string& narrow, std::u16string& wide);

// False, leaving narrow empty, when the text holds an unpaired surrogate.
bool utf16ToUtf8(const std::u16string& wide, std::string& narrow);

}  // namespace ovo::platform
