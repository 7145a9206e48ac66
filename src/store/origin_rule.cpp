#include "store/origin_rule.h"

#include <cstddef>

#include "url/url_parser.h"

namespace kolva::store {
namespace {

bool is_loopback_host(const std::string& host) {
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

// The comparisons see the parser's serialisation: scheme and domain lower-cased, every IPv4
// notation in dotted decimal, IPv6 compressed in brackets, an empty path as "/".
bool is_acceptable_origin(const url::Url& url) {
  const bool secure = url.scheme == "https";
  const bool local_http = url.scheme == "http" && url.host && is_loopback_host(*url.host);
  return (secure || local_http) && url.host.has_value() && url.username.empty() &&
         url.password.empty() && !url.query && !url.fragment && url.path == "/";
}

}  // namespace

Result<std::string> validate_origin(std::string_view text) {
  const auto url = url::url_parse(text);
  if (!url) return ErrorText("Invalid server URL");
  if (!is_acceptable_origin(*url)) {
    return ErrorText("Use an HTTPS server origin, or localhost for development");
  }
  const std::size_t end = text.find_last_not_of('/');
  return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

}  // namespace kolva::store
