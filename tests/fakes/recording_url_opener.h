#pragma once
// A URL opener that starts no browser: it records every address it is given and succeeds, or
// fails when told to. While held, it reports nothing until released, as an opener waiting for
// a slow browser. Safe to use from several threads.

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/url_opener.h"

namespace kolva::fakes {

class RecordingUrlOpener final : public platform::UrlOpener {
 public:
  Result<void> open_url(std::string_view address) override;

  void set_fails(bool fails);
  void hold(bool held);
  std::vector<std::string> opened() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool fails_ = false;
  bool held_ = false;
  std::vector<std::string> opened_;
};

}  // namespace kolva::fakes
