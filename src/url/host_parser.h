#pragma once
// The URL host parser: IPv6 literals in brackets, opaque hosts of non-special schemes, and
// domains, which go through IDNA (UTS #46) and may turn out to be IPv4 addresses.

#include <string>
#include <string_view>

#include "common/result.h"

namespace kolva::url {

// Parses a host and gives it serialised: a domain in its ASCII form, an IPv4 address in dotted
// decimal, an IPv6 address compressed and in brackets, or an opaque host percent-encoded.
// `input` is UTF-8; `is_opaque` is true for the hosts of non-special schemes. Fails with the
// name of the broken rule.
Result<std::string> host_parse(std::string_view input, bool is_opaque);

// A domain in its ASCII form: an ASCII domain lower-cased, whatever UTS #46 would say of its
// labels (web compatibility keeps "xn--" labels that fail to decode); any other domain through
// UTS #46 ToASCII with no hyphen checks, no DNS length checks, no STD3 rules, non-transitional
// processing, and the bidi and joiner checks. An empty result or one with a forbidden domain
// code point fails.
Result<std::string> domain_parse(std::string_view domain);

}  // namespace kolva::url
