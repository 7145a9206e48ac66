#pragma once
// Turning arbitrary bytes into well-formed UTF-8, the way a UTF-8 decoder reads them.

#include <string>
#include <string_view>

namespace kolva {

// The bytes decoded as UTF-8 and encoded again: every ill-formed sequence becomes U+FFFD, one
// replacement for each maximal subpart, exactly as the Encoding Standard's UTF-8 decoder does.
// A byte order mark is kept. Well-formed input comes back unchanged.
std::string utf8_with_replacement(std::string_view bytes);

}  // namespace kolva
