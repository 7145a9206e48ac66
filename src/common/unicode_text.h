#pragma once
// Unicode-aware helpers for UTF-8 text: validity and trimming of Unicode white space.

#include <string_view>

namespace kolva {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The text without Unicode white space (the White_Space property) at either end. Bytes that are
// no well-formed UTF-8 count as non-white-space.
std::string_view text_trim(std::string_view text);

// The text without Unicode white space at its start.
std::string_view text_trim_start(std::string_view text);

}  // namespace kolva
