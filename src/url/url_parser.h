#pragma once
// The WHATWG URL Standard's basic URL parser for absolute URLs (no base URL).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace kolva::url {

// A parsed URL, every component as the URL Standard serialises it.
struct Url {
  std::string scheme;    // lower case, without ":"
  std::string username;  // percent-encoded; empty when there is none
  std::string password;  // percent-encoded; empty when there is none
  // Serialised: a domain in ASCII, dotted-decimal IPv4, bracketed IPv6, an opaque host, or ""
  // (file URLs and "scheme://" of other schemes); absent for URLs without an authority.
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;    // absent when none is written or it is the scheme's default
  std::string path;                     // "/a/b" for hierarchical paths, the text of opaque ones
  std::optional<std::string> query;     // without "?"; present and empty for a bare "?"
  std::optional<std::string> fragment;  // without "#"; present and empty for a bare "#"

  bool operator==(const Url&) const = default;
};

// Parses `input` (UTF-8; ill-formed sequences read as U+FFFD) as an absolute URL. Fails with the
// URL Standard's name of the validation error that made parsing fail ("port-out-of-range",
// "missing-scheme-non-relative-URL", ...).
Result<Url> url_parse(std::string_view input);

// The URL serializer: the URL as one ASCII text that parses back to the same URL.
std::string url_serialize(const Url& url);

// The scheme's default port, if it is a special scheme that has one.
std::optional<std::uint16_t> default_port(std::string_view scheme);

bool is_special_scheme(std::string_view scheme);

}  // namespace kolva::url
