#include "url/utf8_decode.h"

#include <cstddef>

namespace kolva {
namespace {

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

}  // namespace kolva
