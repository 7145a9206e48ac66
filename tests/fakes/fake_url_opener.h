#pragma once
// A URL opener that starts no browser: it records every address and succeeds, or fails on
// request.

#include <mutex>
#include <string>
#include <vector>

#include "platform/url_opener.h"

namespace kolva::fakes {

class FakeUrlOpener final : public platform::UrlOpener {
 public:
  Result<void> open_url(std::string_view address) override {
    std::lock_guard lock(mutex_);
    opened_.emplace_back(address);
    if (failing) return ErrorText("no browser");
    return ok();
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

  bool failing = false;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
};

}  // namespace kolva::fakes
