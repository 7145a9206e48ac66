#pragma once
// Counting and cutting UTF-8 text by Unicode scalar values.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace kolva {

// The number of UTF-16 code units the text takes, or std::nullopt when it is no valid UTF-8.
std::optional<std::size_t> utf16_length(std::string_view text);

// Cuts valid UTF-8 text from its start into consecutive pieces of `scalars` Unicode scalar
// values each, the last holding the rest; never inside a character. An empty text gives no
// pieces; std::nullopt when the text is no valid UTF-8 or `scalars` is 0.
std::optional<std::vector<std::string_view>> split_scalars(std::string_view text,
                                                           std::size_t scalars);

}  // namespace kolva
