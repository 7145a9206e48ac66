#pragma once
// What every fuzz target uses to state a property that must hold for every input: a broken one
// aborts, so libFuzzer keeps the input as a crash.

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

namespace kolva::fuzz {

inline void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// True when `text` is one of `allowed`.
inline bool one_of(std::string_view text, std::initializer_list<std::string_view> allowed) {
  for (auto candidate : allowed) {
    if (text == candidate) return true;
  }
  return false;
}

}  // namespace kolva::fuzz
