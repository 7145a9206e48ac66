/*
 * Tests the UTF-8 helpers: validation, white-space trimming, rewriting ill-formed bytes with a
 * replacement sequence, counting UTF-16 units, and splitting text into pieces of a bounded number
 * of scalar values. Each test runs a table of named rows under SCOPED_TRACE. The helpers that can
 * fail return optional results, and ill-formed input must give no value rather than a partial one.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kolva {
namespace {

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
    EXPECT_EQ(text_trim(c.text), c.trimmed);
    EXPECT_EQ(text_trim_start(c.text), c.trimmed_start);
  }
}

// The expected counts of r show how the input is cut. A valid prefix cut short, as in both
// truncated rows, collapses into a single r. The overlong, surrogate and beyond-range rows give
// one r per byte, so there the lead byte stands alone. A lead byte followed by another lead gives
// one r, and the second sequence then decodes. A byte order mark and NUL pass through unchanged.
TEST(Utf8WithReplacement, ReplacesEachMaximalIllFormedSubpartOnce) {
  // r is the replacement sequence that is expected once in place of each maximal ill-formed
  // subpart.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"well-formed text unchanged", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x90\xA6",
       "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x90\xA6"},
      {"byte order mark kept", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
      {"stray continuation byte", "a\x80z", "a" + r + "z"},
      {"never a lead byte", "\xFF\xC0\xC1\xF5", r + r + r + r},
      {"truncated at the end", "a\xF0\x9F\x90", "a" + r},
      {"truncated before ASCII", "\xE2\x82z", r + "z"},
      {"overlong three-byte form", "\xE0\x80\x80", r + r + r},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"lead byte after a lead byte", "\xC3\xC3\xA9", r + "\xC3\xA9"},
      {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_with_replacement(c.bytes), c.text);
  }
}

// A four-byte character counts as two UTF-16 units and a two-byte character as one; any ill-formed
// input gives nullopt.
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
    // The limit 3 counts scalar values, not bytes. In the mixed row the first piece holds a, the
    // four-byte bird and a two-byte character: 7 bytes but three scalars, so "b" starts the second
    // piece. Empty text gives no pieces at all.
    auto pieces = split_scalars(c.text, 3);
    ASSERT_TRUE(pieces.has_value());
    // The pieces are copied into std::string so they compare with the expected vector.
    EXPECT_EQ(std::vector<std::string>(pieces->begin(), pieces->end()), c.pieces);
  }
  // Ill-formed text and a limit of zero both give no value.
  EXPECT_FALSE(split_scalars("\xff", 3).has_value());
  EXPECT_FALSE(split_scalars("abc", 0).has_value());
}

}  // namespace
}  // namespace kolva
