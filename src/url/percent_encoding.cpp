/*
 * Decides whether a byte belongs to each percent-encode set and builds the encoders on that.
 * append_percent_encoded writes one byte raw or as "%XX", and percent_encode applies it to every
 * byte of a text. percent_decode needs no set.
 */
#include "url/percent_encoding.h"

#include <cstddef>

namespace kolva::url {
namespace {

bool in_set_of_its_own(unsigned char byte, std::string_view members) {
  return members.find(static_cast<char>(byte)) != std::string_view::npos;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set) {
  // Bytes 0x00 to 0x1F and 0x7F to 0xFF belong to every set, so each case below lists only the
  // printable ASCII it adds.
  if (byte < 0x20 || byte > 0x7E) return true;
  switch (set) {
    case PercentEncodeSet::kC0Control:
      return false;
    case PercentEncodeSet::kFragment:
      return in_set_of_its_own(byte, " \"<>`");
    case PercentEncodeSet::kQuery:
      return in_set_of_its_own(byte, " \"#<>");
    case PercentEncodeSet::kSpecialQuery:
      return in_set_of_its_own(byte, " \"#<>'");
    case PercentEncodeSet::kPath:
      return in_set_of_its_own(byte, " \"#<>?^`{}");
    case PercentEncodeSet::kUserinfo:
      return in_set_of_its_own(byte, " \"#<>?^`{}/:;=@[\\]|");
  }
  return true;
}

void append_percent_encoded(std::string& out, unsigned char byte, PercentEncodeSet set) {
  if (!in_percent_encode_set(byte, set)) {
    out.push_back(static_cast<char>(byte));
    return;
  }
  constexpr char kDigits[] = "0123456789ABCDEF";
  out.push_back('%');
  // The high and low nibbles index the digit table, so a space gives "%20" and byte 0xE9 gives
  // "%E9".
  out.push_back(kDigits[byte >> 4]);
  out.push_back(kDigits[byte & 0x0F]);
}

std::string percent_encode(std::string_view text, PercentEncodeSet set) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) append_percent_encoded(out, static_cast<unsigned char>(c), set);
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" without two hex digits after it, as in a trailing "%4" or "%zz", is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      // Both digits are skipped, so a decoded byte is never read again: "%2541" becomes "%41", not
      // "A".
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace kolva::url
