/*
 * Checks is_valid_utf8 against one input per accepted or rejected kind, and checks text_trim and
 * text_trim_start against inputs whose expected results fix which characters count as white space.
 * Each table row runs in a loop under SCOPED_TRACE, so a failing expectation reports that row's
 * name.
 */
#include "common/unicode_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kolva {
namespace {

// Empty and multi-byte input must pass, while lone, truncated, overlong, surrogate, out-of-range
// and never-valid bytes must fail.
TEST(Utf8Validity, AcceptsWellFormedAndRejectsEveryIllFormedKind) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  } cases[] = {
      {"empty", "", true},
      {"ascii", "data: {}", true},
      {"two to four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x90\xA6", true},
      {"largest scalar", "\xF4\x8F\xBF\xBF", true},
      {"lone continuation", "a\x80", false},
      {"truncated at the end", "\xE2\x82", false},
      {"overlong slash", "\xC0\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"invalid byte", "\xFF", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_utf8(c.text), c.valid);
  }
}

TEST(TextTrim, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    const char* name;
    std::string text;
    std::string trimmed;
    std::string trimmed_start;
  } cases[] = {
      {"nothing to trim", "a b", "a b", "a b"},
      {"ascii white space", " \t\r\n a b \n", "a b", "a b \n"},
      {"only white space", " \n\t", "", ""},
      {"empty", "", "", ""},
      {"no-break and ideographic spaces", "\xC2\xA0\xE3\x80\x80x\xE2\x80\xA8", "x",
       "x\xE2\x80\xA8"},
      {"next line and vertical tab", "\xC2\x85\vx\v", "x", "x\v"},
      // Zero width space is not White_Space.
      {"zero width space stays", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},
      {"ill-formed bytes stay", "\xFF \xFF", "\xFF \xFF", "\xFF \xFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // text_trim strips both ends and text_trim_start only the front, so in the ASCII row the
    // trailing " \n" survives only in the second expected column.
    EXPECT_EQ(text_trim(c.text), c.trimmed);
    EXPECT_EQ(text_trim_start(c.text), c.trimmed_start);
  }
}

}  // namespace
}  // namespace kolva
