#pragma once
// The Windows URL opener: the shell's "open" verb (ShellExecuteW) on an http or https address,
// which hands it to the user's default browser; the shell's answer tells success.

#include "platform/url_opener.h"

namespace kolva::platform::windows {

class ShellUrlOpener final : public UrlOpener {
 public:
  Result<void> open_url(std::string_view address) override;
};

}  // namespace kolva::platform::windows
