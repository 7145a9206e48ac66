// Feeds arbitrary bytes to url_parse and validate_origin. Beyond "no crash, no hang, no
// sanitizer report" it checks what must hold for every input: a parsed URL serialises to ASCII
// that parses back to the same URL, and an accepted origin is the input with trailing "/"
// removed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/origin_rule.h"
#include "store/url_parser.h"

namespace {

void require(bool condition, const char* what, std::string_view input) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s for input of %zu bytes\n", what, input.size());
  std::abort();
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  }
  return true;
}

void check_url(std::string_view input) {
  const auto url = kolva::url_parse(input);
  if (!url) return;
  const std::string text = kolva::url_serialize(*url);
  require(is_ascii(text), "serialisation is ASCII", input);
  const auto again = kolva::url_parse(text);
  require(again.has_value(), "serialisation parses", input);
  require(*again == *url, "serialisation parses back to the same URL", input);
}

void check_origin(std::string_view input) {
  const auto origin = kolva::validate_origin(input);
  if (!origin) {
    const std::string& error = origin.error().text();
    require(error == "Invalid server URL" ||
                error == "Use an HTTPS server origin, or localhost for development",
            "one of the two failure texts", input);
    return;
  }
  require(input.starts_with(*origin), "result is a prefix of the input", input);
  require(input.substr(origin->size()).find_first_not_of('/') == std::string_view::npos,
          "only slashes removed", input);
  require(origin->empty() || origin->back() != '/', "no trailing slash left", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_url(input);
  check_origin(input);
  return 0;
}
