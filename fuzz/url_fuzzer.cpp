// Feeds arbitrary bytes to url_parse and validate_origin. Beyond "no crash, no hang, no
// sanitizer report" it checks what must hold for every input: a parsed URL serialises to ASCII
// that parses back to the same URL, and an accepted origin is the input with trailing "/"
// removed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "store/origin_rule.h"
#include "url/url_parser.h"

namespace {

using kolva::fuzz::require;

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  }
  return true;
}

void check_url(std::string_view input) {
  const auto url = kolva::url::url_parse(input);
  if (!url) return;
  const std::string text = kolva::url::url_serialize(*url);
  require(is_ascii(text), "serialisation is ASCII");
  const auto again = kolva::url::url_parse(text);
  require(again.has_value(), "serialisation parses");
  require(*again == *url, "serialisation parses back to the same URL");
}

void check_origin(std::string_view input) {
  const auto origin = kolva::store::validate_origin(input);
  if (!origin) {
    const std::string& error = origin.error().text();
    require(error == "Invalid server URL" ||
                error == "Use an HTTPS server origin, or localhost for development",
            "one of the two failure texts");
    return;
  }
  require(input.starts_with(*origin), "result is a prefix of the input");
  require(input.substr(origin->size()).find_first_not_of('/') == std::string_view::npos,
          "only slashes removed");
  require(origin->empty() || origin->back() != '/', "no trailing slash left");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_url(input);
  check_origin(input);
  return 0;
}
