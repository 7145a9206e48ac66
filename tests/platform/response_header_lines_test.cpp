/*
 * Tests how raw response header lines become name and value pairs and how the blank line ending
 * the head is recognised. The lines go one by one into a shared list, so a folded line can extend
 * the header before it.
 */
#include "platform/response_header_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kolva::platform {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Every line goes into the same list in order, since a continuation line only extends the last
// header already added.
Pairs read_head(const std::vector<std::string>& lines) {
  std::vector<HttpHeader> headers;
  for (const auto& line : lines) add_response_header_line(headers, line);
  Pairs pairs;
  for (const auto& header : headers) pairs.emplace_back(header.name, header.value);
  return pairs;
}

TEST(ResponseHeaderLines, LinesBecomeNamesAndTrimmedValues) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    Pairs headers;
  };
  const Case cases[] = {
      {"name and value", {"Content-Type: text/plain\r\n"}, {{"Content-Type", "text/plain"}}},
      {"white space around the value", {"X-A:\t  one two \t\r\n"}, {{"X-A", "one two"}}},
      {"an empty value", {"X-Empty:\r\n"}, {{"X-Empty", ""}}},
      {"a colon inside the value", {"Location: http://h:1/a\r\n"}, {{"Location", "http://h:1/a"}}},
      {"a folded value joins with one space",
       {"X-Long: first\r\n", " \t second\r\n", "\tthird\r\n"},
       {{"X-Long", "first second third"}}},
      {"a continuation with nothing before it is no header", {" stray: value\r\n"}, {}},
      {"no colon", {"garbage\r\n"}, {}},
      {"blank lines", {"\r\n", " \t\r\n", ""}, {}},
      {"repeated names are kept in order",
       {"Set-A: 1\r\n", "Set-A: 2\r\n"},
       {{"Set-A", "1"}, {"Set-A", "2"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_head(c.lines), c.headers) << c.what;
}

TEST(ResponseHeaderLines, BlankLineEndsTheHead) {
  // A line of only blanks before its CRLF also counts as blank.
  EXPECT_TRUE(header_line_blank("\r\n"));
  EXPECT_TRUE(header_line_blank(" \t\r\n"));
  EXPECT_FALSE(header_line_blank("X: 1\r\n"));
}

}  // namespace
}  // namespace kolva::platform
