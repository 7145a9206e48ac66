#pragma once
// UTF-8 text: checking it, repairing it, counting and cutting it by Unicode scalar values, and
// trimming Unicode white space from it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolva {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The bytes decoded as UTF-8 and encoded again: every ill-formed sequence becomes U+FFFD, one
// replacement for each maximal subpart, exactly as the Encoding Standard's UTF-8 decoder does.
// A byte order mark is kept. Well-formed input comes back unchanged.
std::string utf8_with_replacement(std::string_view bytes);

// The number of UTF-16 code units the text takes, or std::nullopt when it is no valid UTF-8.
std::optional<std::size_t> utf16_length(std::string_view text);

// Cuts valid UTF-8 text from its start into consecutive pieces of `scalars` Unicode scalar
// values each, the last holding the rest; never inside a character. An empty text gives no
// pieces; std::nullopt when the text is no valid UTF-8 or `scalars` is 0.
std::optional<std::vector<std::string_view>> split_scalars(std::string_view text,
                                                           std::size_t scalars);

// The text without Unicode white space (the White_Space property) at either end. Bytes that are
// no well-formed UTF-8 count as non-white-space.
std::string_view text_trim(std::string_view text);

// The text without Unicode white space at its start.
std::string_view text_trim_start(std::string_view text);

}  // namespace kolva
