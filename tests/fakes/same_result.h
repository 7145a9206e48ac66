#pragma once
// Compares two results in a test: both values and equal, or both failures with the same text.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/json.h"
#include "common/result.h"

namespace kolva::fakes {

template <typename T>
std::string describe_result(const Result<T>& result) {
  if (!result) return "the error \"" + result.error().text() + "\"";
  std::ostringstream out;
  if constexpr (std::is_same_v<T, JsonValue>) {
    out << "the value " << result->dump();
  } else {
    out << "the value " << ::testing::PrintToString(*result);
  }
  return out.str();
}

template <typename T>
::testing::AssertionResult same_result(const Result<T>& got, const Result<T>& expected) {
  bool same = got.has_value() == expected.has_value() &&
              (got ? *got == *expected : got.error() == expected.error());
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << describe_result(got) << ", expected " << describe_result(expected);
}

}  // namespace kolva::fakes
