/*
 * Turns a URL host string into its serialised form by one of three paths. A bracketed host is
 * parsed as an IPv6 literal, and an opaque host of a non-special scheme is checked and
 * percent-encoded. Any other host is percent-decoded, mapped to ASCII, and then read as an IPv4
 * address when it ends in a number. ASCII domains skip ICU and are only lower-cased; other domains
 * go through an ICU UTS #46 handle opened for each call.
 */
#include "url/host_parser.h"

#include <unicode/uidna.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "common/utf8.h"
#include "url/ip_address.h"
#include "url/percent_encoding.h"

namespace kolva::url {
namespace {

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(unsigned char c) {
  // '%' is forbidden here but not in opaque hosts, because a domain has already been
  // percent-decoded by the time it is checked.
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Errors that UTS #46 reports but that the URL rules switch off: CheckHyphens and
// VerifyDnsLength are false.
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

using IdnaHandle = std::unique_ptr<UIDNA, decltype(&uidna_close)>;

Result<std::string> opaque_host_parse(std::string_view input) {
  for (char c : input) {
    // Only the forbidden host characters are refused; other bytes, including non-ASCII UTF-8, are
    // kept and left to percent_encode.
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
      return ErrorText("host-invalid-code-point");
    }
  }
  return percent_encode(input, PercentEncodeSet::kC0Control);
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  }
  return true;
}

// UTS #46 ToASCII, non-strict.
Result<std::string> unicode_to_ascii(std::string_view domain) {
  // ICU counts in 32-bit lengths; no domain comes near this, and ToASCII can grow a label.
  if (domain.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 8)) {
    return ErrorText("domain-to-ASCII");
  }
  UErrorCode status = U_ZERO_ERROR;
  const IdnaHandle idna(
      uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                          UIDNA_NONTRANSITIONAL_TO_UNICODE,
                      &status),
      &uidna_close);
  if (U_FAILURE(status)) return ErrorText("domain-to-ASCII");

  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(domain.data(), static_cast<std::int32_t>(domain.size())));
  icu::UnicodeString ascii;
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  // The first attempt has room for the input plus 16 units. On buffer overflow ICU returns the
  // length it needs, and the second attempt uses exactly that.
  std::int32_t capacity = source.length() + 16;
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    info = UIDNA_INFO_INITIALIZER;
    char16_t* buffer = ascii.getBuffer(capacity);
    const std::int32_t length = uidna_nameToASCII(idna.get(), source.getBuffer(), source.length(),
                                                  buffer, capacity, &info, &status);
    // The buffer must be released before ascii is used or asked for a buffer again; after a
    // failure it is released empty.
    ascii.releaseBuffer(U_SUCCESS(status) ? length : 0);
    if (status != U_BUFFER_OVERFLOW_ERROR) break;
    capacity = length;
  }
  // Errors in the ignored set, such as the empty label in "a..b", are tolerated; any other
  // reported error, e.g. a bidi or joiner violation, fails the domain.
  if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0) {
    return ErrorText("domain-to-ASCII");
  }
  std::string result;
  ascii.toUTF8String(result);
  return result;
}

}  // namespace

Result<std::string> domain_parse(std::string_view domain) {
  // 4.-6.
  std::string result;
  if (is_ascii(domain)) {
    result.reserve(domain.size());
    // Adding 32 turns an ASCII capital into its small letter, e.g. 'Q' (81) into 'q' (113).
    for (char c : domain) result.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  } else {
    auto ascii = unicode_to_ascii(domain);
    if (!ascii) return ascii.error();
    result = std::move(*ascii);
  }
  // 7.
  if (result.empty()) return ErrorText("domain-to-ASCII");
  // 8.
  for (char c : result) {
    // The check runs on the ASCII result, so it also catches forbidden characters that appear only
    // after mapping.
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
      return ErrorText("domain-invalid-code-point");
    }
  }
  return result;
}

Result<std::string> host_parse(std::string_view input, bool is_opaque) {
  // 1.
  if (!input.empty() && input.front() == '[') {
    // A lone "[" has size 1 and fails here rather than giving an empty address.
    if (input.size() < 2 || input.back() != ']') return ErrorText("IPv6-unclosed");
    auto address = ipv6_parse(input.substr(1, input.size() - 2));
    if (!address) return address.error();
    // The address is serialised again, so equivalent spellings such as "[0:0::1]" come out as
    // "[::1]".
    return "[" + ipv6_serialize(*address) + "]";
  }
  // 2.
  if (is_opaque) return opaque_host_parse(input);
  // 3.-5.
  const std::string domain = utf8_with_replacement(percent_decode(input));
  // 6.-7.
  auto ascii_domain = domain_parse(domain);
  if (!ascii_domain) return ascii_domain.error();
  // 8.
  if (ends_in_a_number(*ascii_domain)) {
    auto address = ipv4_parse(*ascii_domain);
    if (!address) return address.error();
    return ipv4_serialize(*address);
  }
  // 9.
  return ascii_domain;
}

}  // namespace kolva::url
