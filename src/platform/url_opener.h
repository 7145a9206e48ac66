#pragma once
// Opens an address in the user's default browser and reports whether that worked. Callers use
// only success or failure; the error's text is never shown.

#include <string_view>

#include "common/result.h"

namespace kolva::platform {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual Result<void> open_url(std::string_view address) = 0;
};

// True for an absolute http or https address without white space or control characters: the
// only addresses the program hands to a browser.
bool is_browser_address(std::string_view address);

}  // namespace kolva::platform
