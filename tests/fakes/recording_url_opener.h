#pragma once
// A URL opener that starts no browser: it records every address it is given and succeeds, or
// fails when told to. Safe to use from several threads.

#include <mutex>
#include <string>
#include <vector>

#include "platform/url_opener.h"

namespace kolva::fakes {

class RecordingUrlOpener final : public platform::UrlOpener {
 public:
  Result<void> open_url(std::string_view address) override;

  void set_fails(bool fails);
  std::vector<std::string> opened() const;

 private:
  mutable std::mutex mutex_;
  bool fails_ = false;
  std::vector<std::string> opened_;
};

}  // namespace kolva::fakes
