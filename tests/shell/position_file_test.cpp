/*
 * Tests for the position file's text form. json_parse_int_pair accepts only a two-element JSON
 * array of int32 integers, with space, tab, CR or LF around any token. format_int_pair writes the
 * compact form, and that text reads back to the same position.
 */
#include "shell/position_file.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace kolva::shell {
namespace {

using namespace std::string_literals;
using platform::PhysicalPosition;

// "-0" is accepted and reads as 0, and both int32 limits are in range.
TEST(PositionFile, ReadsTwoInt32sWithBlanksAround) {
  struct Case {
    std::string text;
    PhysicalPosition expected;
  } cases[] = {
      {"[1,2]", {1, 2}},
      {"[120,-40]", {120, -40}},
      {" [ 1 , 2 ] \n", {1, 2}},
      {"\t[\r\n1\t,\n2\r]\r\n", {1, 2}},
      {"[-2147483648,2147483647]",
       {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}},
      {"[0,-0]", {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = json_parse_int_pair(c.text);
    // On a failed read, the parser's own message is printed with the assertion.
    ASSERT_TRUE(read.has_value()) << read.error().text();
    EXPECT_EQ(*read, c.expected);
  }
}

TEST(PositionFile, RefusesEverythingElse) {
  // The rejects include numbers with a fraction or exponent, integers one past either int32 limit,
  // leading zeros and non-integer elements. Trailing bytes are refused too, and the s suffix keeps
  // the NUL inside its string. Form feed, no-break space and a byte order mark do not count as
  // blanks.
  const std::string cases[] = {
      "",
      "   \n",
      "[1,2,3]",
      "[1]",
      "[]",
      "[1.0,2]",
      "[1,2.5]",
      "[1e2,2]",
      "[3000000000,0]",
      "[2147483648,0]",
      "[0,-2147483649]",
      "[18446744073709551616,0]",
      "[01,2]",
      "[\"1\",2]",
      "[true,2]",
      "[null,null]",
      "[[1],2]",
      R"({"x":1,"y":2})",
      "[1,2]x",
      "[1,2],",
      "[1,2][3,4]",
      "[1,2]\0"s,
      "\f[1,2]",
      "\xC2\xA0[1,2]",
      "\xEF\xBB\xBF[1,2]",
      "[1,2",
      "1,2",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(json_parse_int_pair(text).has_value());
  }
}

// Each expected text is both the writer's exact output and input the reader turns back into the
// same position.
TEST(PositionFile, WritesCompactlyAndReadsBack) {
  struct Case {
    PhysicalPosition position;
    std::string text;
  } cases[] = {
      {{120, -40}, "[120,-40]"},
      {{0, 0}, "[0,0]"},
      {{-1280, 1079}, "[-1280,1079]"},
      {{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()},
       "[-2147483648,2147483647]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_int_pair(c.position), c.text);
    const auto read = json_parse_int_pair(c.text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, c.position);
  }
}

}  // namespace
}  // namespace kolva::shell
