#include "platform/url_opener.h"

#include <cctype>
#include <string>

namespace kolva::platform {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // Only the text is lowered, so the prefix must be given in lower case.
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool is_browser_address(std::string_view address) {
  bool web = starts_with_ignoring_case(address, "https://") ||
             starts_with_ignoring_case(address, "http://");
  if (!web) return false;
  for (unsigned char c : address) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace kolva::platform
