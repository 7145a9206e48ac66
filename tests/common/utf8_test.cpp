#include "common/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kolva {
namespace {

TEST(Utf8, CountsUtf16UnitsAndRefusesIllFormedText) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::size_t> units;
  } cases[] = {
      {"empty", "", 0},
      {"ASCII", "abc", 3},
      {"two-byte", "\xc3\xa9", 1},
      {"astral", "\xf0\x9f\x90\xa6", 2},
      {"truncated", "\xf0\x9f\x90", std::nullopt},
      {"surrogate encoded", "\xed\xa0\x80", std::nullopt},
      {"overlong", "\xc0\xaf", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf16_length(c.text), c.units);
  }
}

TEST(Utf8, SplitsByScalarValuesNeverInsideACharacter) {
  const std::string bird = "\xf0\x9f\x90\xa6";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"empty", "", {}},
      {"exactly one piece", "abc", {"abc"}},
      {"one more", "abcd", {"abc", "d"}},
      {"mixed widths", "a" + bird + "\xc3\xa9" + "b", {"a" + bird + "\xc3\xa9", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pieces = split_scalars(c.text, 3);
    ASSERT_TRUE(pieces.has_value());
    EXPECT_EQ(std::vector<std::string>(pieces->begin(), pieces->end()), c.pieces);
  }
  EXPECT_FALSE(split_scalars("\xff", 3).has_value());
  EXPECT_FALSE(split_scalars("abc", 0).has_value());
}

}  // namespace
}  // namespace kolva
