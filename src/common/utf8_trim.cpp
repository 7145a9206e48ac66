#include "common/utf8.h"

// Apart from the rest of the module: only trimming needs ICU's character property data, and a
// program that never trims (the Windows tests) links without that library.

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace kolva {

namespace {

const std::uint8_t* bytes_of(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

}  // namespace

std::string_view text_trim_start(std::string_view text) {
  const std::uint8_t* s = bytes_of(text);
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    std::int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) return text.substr(static_cast<std::size_t>(start));
  }
  return text.substr(text.size());
}

std::string_view text_trim(std::string_view text) {
  text = text_trim_start(text);
  const std::uint8_t* s = bytes_of(text);
  auto end = static_cast<std::int32_t>(text.size());
  while (end > 0) {
    std::int32_t before = end;
    UChar32 c;
    U8_PREV(s, 0, before, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = before;
  }
  return text.substr(0, static_cast<std::size_t>(end));
}

}  // namespace kolva
