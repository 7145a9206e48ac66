#include "url/utf8_decode.h"

#include <gtest/gtest.h>

#include <string>

namespace kolva {
namespace {

TEST(Utf8WithReplacement, ReplacesEachMaximalIllFormedSubpartOnce) {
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

}  // namespace
}  // namespace kolva
