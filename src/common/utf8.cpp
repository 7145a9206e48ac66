#include "common/utf8.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <limits>

namespace kolva {

namespace {

const std::uint8_t* bytes_of(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

// Calls visit(start, code_point) for every scalar value; false on ill-formed UTF-8.
template <typename Visit>
bool for_each_scalar(std::string_view text, Visit visit) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return false;
  }
  const std::uint8_t* bytes = bytes_of(text);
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

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// How many continuation bytes a lead byte announces, and the range its first continuation byte
// must lie in (the later ones are always 0x80 to 0xBF). Zero continuation bytes with a lead byte
// of 0x80 or above marks a byte that can never start a sequence.
struct Lead {
  int continuations = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
};

Lead lead_of(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {1};
  if (byte == 0xE0) return {2, 0xA0};
  if (byte == 0xED) return {2, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {2};
  if (byte == 0xF0) return {3, 0x90};
  if (byte == 0xF4) return {3, 0x80, 0x8F};
  if (byte >= 0xF1 && byte <= 0xF3) return {3};
  return {};
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  return for_each_scalar(text, [](std::size_t, UChar32) {});
}

std::string utf8_with_replacement(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte));
      ++i;
      continue;
    }
    const Lead lead = lead_of(byte);
    if (lead.continuations == 0) {
      out.append(kReplacement);
      ++i;
      continue;
    }
    // Take the longest well-formed prefix; a byte that breaks it starts over on its own.
    std::size_t end = i + 1;
    unsigned char lower = lead.lower;
    unsigned char upper = lead.upper;
    int needed = lead.continuations;
    while (needed > 0 && end < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[end]);
      if (next < lower || next > upper) break;
      lower = 0x80;
      upper = 0xBF;
      ++end;
      --needed;
    }
    if (needed == 0) {
      out.append(bytes.substr(i, end - i));
    } else {
      out.append(kReplacement);
    }
    i = end;
  }
  return out;
}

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
