/*
 * Parses and serialises the two IP address forms the host parser needs. IPv4 text of one to four
 * dot-separated numbers, each decimal, octal or hex, is folded into one 32-bit value in which the
 * last number fills all remaining low bytes. IPv6 text is walked with a single pointer into eight
 * 16-bit pieces: a "::" is recorded as a position and expanded at the end, and a dotted IPv4 tail
 * fills two pieces. Serialisation writes dotted decimal, or lower-case hex with the first longest
 * zero run compressed.
 */
#include "url/ip_address.h"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace kolva::url {
namespace {

// Larger than any value an address part may have; bigger numbers stop growing here so that a
// long run of digits cannot overflow and is still refused as out of range.
constexpr std::uint64_t kNumberCeiling = std::uint64_t{1} << 40;

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Empty parts are kept: "1..2." gives "1", "", "2", "", and an empty text gives one empty part, so
// the result is never empty.
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// The IPv4 number parser: decimal, or octal after "0", or hexadecimal after "0x"; the bare
// prefix alone is zero.
std::optional<std::uint64_t> ipv4_number_parse(std::string_view input) {
  // 1.
  if (input.empty()) return std::nullopt;
  // 2.-4.
  int radix = 10;
  // "0x" is tested before the octal case, so "0x1f" is hex 31 and "017" is octal 15, while a lone
  // "0" stays decimal zero.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // 5.
  if (input.empty()) return 0;
  // 6.-7.
  std::uint64_t value = 0;
  for (char c : input) {
    const int digit = hex_digit_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // E.g. "99999999999999" stops at 2^40, which is above every limit ipv4_parse applies (the
    // largest is 2^32), so the result is still refused as out of range.
    if (value > kNumberCeiling) value = kNumberCeiling;
  }
  return value;
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
  // 1.-2.
  std::vector<std::string_view> parts = split_on_dots(domain);
  // A single trailing dot is dropped, as in "1.2.3.4."; a text with no label, such as "", is not a
  // number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  // 3.-4.
  const std::string_view last = parts.back();
  bool all_digits = !last.empty();
  for (char c : last) all_digits = all_digits && is_ascii_digit(c);
  // An all-digit last label counts even when it is too large, so "a.999" goes to ipv4_parse and
  // fails there instead of staying a domain.
  if (all_digits) return true;
  // 5.-6.
  return ipv4_number_parse(last).has_value();
}

Result<Ipv4Address> ipv4_parse(std::string_view input) {
  // 1.-2.
  std::vector<std::string_view> parts = split_on_dots(input);
  // Only one trailing empty part is removed; "1.2.." keeps an empty part, which fails below as
  // non-numeric.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  // 3.
  if (parts.size() > 4) return ErrorText("IPv4-too-many-parts");
  // 4.-5.
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    const auto number = ipv4_number_parse(part);
    if (!number) return ErrorText("IPv4-non-numeric-part");
    numbers.push_back(*number);
  }
  // 7.-8.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return ErrorText("IPv4-out-of-range-part");
  }
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return ErrorText("IPv4-out-of-range-part");
  // 9.-12.
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<Ipv4Address>(ipv4);
}

Result<Ipv6Address> ipv6_parse(std::string_view input) {
  // 1.-4.
  Ipv6Address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  const auto c = [&]() -> int {
    return pointer < input.size() ? static_cast<unsigned char>(input[pointer]) : -1;
  };
  // 5.
  if (c() == ':') {
    if (input.substr(pointer + 1, 1) != ":") return ErrorText("IPv6-invalid-compression");
    pointer += 2;
    // A leading "::" consumes both colons and leaves piece 0 as zero, so compress is 1.
    compress = ++piece_index;
  }
  // 6.
  while (c() != -1) {
    // 6.1.-6.2.
    if (piece_index == 8) return ErrorText("IPv6-too-many-pieces");
    if (c() == ':') {
      if (compress) return ErrorText("IPv6-multiple-compression");
      ++pointer;
      // The increment reserves one zero piece for the gap, so "::" always stands for at least one
      // piece; in "1::2" piece 1 is skipped and compress is 2.
      compress = ++piece_index;
      continue;
    }
    // 6.3.-6.4.
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits are read; a fifth digit leaves the pointer on it, and it then fails
    // as an invalid code point.
    while (length < 4 && c() != -1 && hex_digit_value(static_cast<char>(c())) >= 0) {
      value = value * 0x10 + static_cast<unsigned>(hex_digit_value(static_cast<char>(c())));
      ++pointer;
      ++length;
    }
    // 6.5.: an IPv4 address fills the last two pieces.
    if (c() == '.') {
      if (length == 0) return ErrorText("IPv4-in-IPv6-invalid-code-point");
      // The pointer goes back to the start of the digits just read, so they are read again as the
      // first decimal number.
      pointer -= length;
      if (piece_index > 6) return ErrorText("IPv4-in-IPv6-too-many-pieces");
      int numbers_seen = 0;
      while (c() != -1) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return ErrorText("IPv4-in-IPv6-invalid-code-point");
          }
        }
        if (c() == -1 || !is_ascii_digit(static_cast<char>(c()))) {
          return ErrorText("IPv4-in-IPv6-invalid-code-point");
        }
        while (c() != -1 && is_ascii_digit(static_cast<char>(c()))) {
          const auto number = static_cast<unsigned>(c() - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return ErrorText("IPv4-in-IPv6-invalid-code-point");
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return ErrorText("IPv4-in-IPv6-out-of-range-part");
          ++pointer;
        }
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return ErrorText("IPv4-in-IPv6-too-few-parts");
      break;
    }
    // 6.6.-6.7.
    if (c() == ':') {
      ++pointer;
      // A single trailing ':' with nothing after it fails; a "::" at the end is handled by the
      // branch above.
      if (c() == -1) return ErrorText("IPv6-invalid-code-point");
    } else if (c() != -1) {
      return ErrorText("IPv6-invalid-code-point");
    }
    // 6.8.-6.9.
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // 7.: move the pieces after the compression to the end.
  if (compress) {
    // In "1::2" compress is 2 and piece_index is 3, so one swap moves 2 from piece 2 to piece 7,
    // giving 1,0,0,0,0,0,0,2.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // 8.
    return ErrorText("IPv6-too-few-pieces");
  }
  return address;
}

std::string ipv4_serialize(Ipv4Address address) {
  std::string output;
  for (int shift = 24; shift >= 0; shift -= 8) {
    output += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) output += '.';
  }
  return output;
}

namespace {

// The start of the first longest run of two or more zero pieces, if there is one.
std::optional<std::size_t> compressed_run(const Ipv6Address& address) {
  std::optional<std::size_t> best;
  // best_length starts at 1 and only a strictly longer run replaces best, which gives both the
  // two-or-more rule and the first-wins rule.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < address.size();) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < address.size() && address[end] == 0) ++end;
    if (end - i > best_length) {
      best = i;
      best_length = end - i;
    }
    i = end;
  }
  return best;
}

}  // namespace

std::string ipv6_serialize(const Ipv6Address& address) {
  // 1.-3.
  std::string output;
  const std::optional<std::size_t> compress = compressed_run(address);
  bool ignore0 = false;
  // 4.
  for (std::size_t piece_index = 0; piece_index < address.size(); ++piece_index) {
    // Zero pieces after the compressed run are skipped until the first non-zero piece ends the
    // skip.
    if (ignore0 && address[piece_index] == 0) continue;
    ignore0 = false;
    if (compress == piece_index) {
      // At piece 0 both colons must be written; elsewhere the previous piece already wrote one.
      // E.g. pieces 1,0,0,0,0,0,0,1 give "1::1".
      output += piece_index == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    // The loop runs at least once, so a zero piece prints "0"; leading zeros are never written,
    // e.g. 0x0db8 prints "db8".
    for (unsigned value = address[piece_index]; value != 0 || hex.empty(); value >>= 4) {
      hex.insert(hex.begin(), kDigits[value & 0xF]);
    }
    output += hex;
    if (piece_index != 7) output += ':';
  }
  return output;
}

}  // namespace kolva::url
