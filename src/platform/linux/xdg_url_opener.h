#pragma once
// The Linux URL opener: xdg-open started directly (no shell) with the address as its one
// argument; its exit status tells success.

#include "platform/url_opener.h"

namespace kolva::platform::linux {

class XdgUrlOpener final : public UrlOpener {
 public:
  Result<void> open_url(std::string_view address) override;
};

}  // namespace kolva::platform::linux
