#pragma once
// The IPv4 and IPv6 address parsers and serialisers of URL hosts.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace kolva::url {

using Ipv4Address = std::uint32_t;
using Ipv6Address = std::array<std::uint16_t, 8>;

// True when the last label of a domain (a trailing empty label aside) is a number, in which case
// the domain must be read as an IPv4 address.
bool ends_in_a_number(std::string_view domain);

// Dotted decimal, octal ("0" prefix) and hexadecimal ("0x" prefix) parts, one to four of them,
// the last one filling the remaining bytes. Fails with the name of the broken rule.
Result<Ipv4Address> ipv4_parse(std::string_view input);

// Eight 16-bit pieces with at most one "::" compression and an optional dotted IPv4 tail; the
// text between the brackets only.
Result<Ipv6Address> ipv6_parse(std::string_view input);

std::string ipv4_serialize(Ipv4Address address);

// Lower-case hexadecimal pieces, the first longest run of two or more zero pieces written "::".
std::string ipv6_serialize(const Ipv6Address& address);

}  // namespace kolva::url
