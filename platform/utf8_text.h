// Making outside text safe to place into a UTF-8 document.
#pragma once

#include <string>

namespace ovo::platform {

// The text with every ill-formed UTF-8 sequence (a stray or missing continuation byte, an
// overlong form, a surrogate, a value above U+10FFFF, a cut-off sequence) replaced by U+FFFD,
// one replacement per maximal ill-formed part as Unicode recommends. Well-formed text comes
// back unchanged. *replaced (when given) tells whether anything was replaced.
std::string replaceInvalidUtf8(const std::string& text, bool* replaced = nullptr);

}  // namespace ovo::platform
