#pragma once
// A glob pattern over window labels ("*" any run of characters, "?" one character, every other
// character itself), as the permission table names the windows a command is allowed for.

#include <string>
#include <string_view>

#include "common/result.h"

namespace kolva::config {

class WindowPattern {
 public:
  static Result<WindowPattern> compile(std::string_view glob);
  bool matches(std::string_view label) const;
  const std::string& glob() const { return glob_; }

 private:
  explicit WindowPattern(std::string glob) : glob_(std::move(glob)) {}
  std::string glob_;
};

}  // namespace kolva::config
