/*
 * Compiles and matches window-label globs; compile rejects only the empty glob.
 */
#include "config/window_pattern.h"

namespace kolva::config {

Result<WindowPattern> WindowPattern::compile(std::string_view glob) {
  if (glob.empty()) return ErrorText("empty window pattern");
  return WindowPattern(std::string(glob));
}

bool WindowPattern::matches(std::string_view label) const {
  // Iterative matching with one backtrack point: the last "*" seen.
  std::size_t p = 0, l = 0, star = std::string::npos, resume = 0;
  while (l < label.size()) {
    if (p < glob_.size() && (glob_[p] == '?' || glob_[p] == label[l])) {
      ++p;
      ++l;
    } else if (p < glob_.size() && glob_[p] == '*') {
      star = p++;
      resume = l;
    } else if (star != std::string::npos) {
      p = star + 1;
      l = ++resume;
    } else {
      return false;
    }
  }
  while (p < glob_.size() && glob_[p] == '*') ++p;
  return p == glob_.size();
}

}  // namespace kolva::config
