#include "common/utf8.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <limits>

namespace kolva {

namespace {

// Calls visit(start, code_point) for every scalar value; false on ill-formed UTF-8.
template <typename Visit>
bool for_each_scalar(std::string_view text, Visit visit) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return false;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t offset = 0;
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 c = 0;
    U8_NEXT(bytes, offset, length, c);
    if (c < 0) return false;
    visit(static_cast<std::size_t>(start), c);
  }
  return true;
}

}  // namespace

std::optional<std::size_t> utf16_length(std::string_view text) {
  std::size_t units = 0;
  if (!for_each_scalar(text, [&](std::size_t, UChar32 c) { units += c > 0xFFFF ? 2 : 1; })) {
    return std::nullopt;
  }
  return units;
}

std::optional<std::vector<std::string_view>> split_scalars(std::string_view text,
                                                           std::size_t scalars) {
  if (scalars == 0) return std::nullopt;
  std::vector<std::string_view> pieces;
  std::size_t piece_start = 0;
  std::size_t count = 0;
  const bool valid = for_each_scalar(text, [&](std::size_t start, UChar32) {
    if (count == scalars) {
      pieces.push_back(text.substr(piece_start, start - piece_start));
      piece_start = start;
      count = 0;
    }
    ++count;
  });
  if (!valid) return std::nullopt;
  if (count > 0) pieces.push_back(text.substr(piece_start));
  return pieces;
}

}  // namespace kolva
