/*
 * Checks that equal_ignoring_ascii_case folds only the letters A to Z, testing both argument
 * orders so the comparison is also symmetric.
 */
#include "common/ascii_case.h"

#include <gtest/gtest.h>

#include <string>

namespace kolva {
namespace {

TEST(EqualIgnoringAsciiCase, FoldsAsciiLettersOnly) {
  struct Case {
    const char* name;
    std::string a;
    std::string b;
    bool equal;
  } cases[] = {
      {"both empty", "", "", true},
      {"same text", "Accept", "Accept", true},
      {"mixed case", "Content-TYPE", "content-type", true},
      {"different length", "Accept", "Accepts", false},
      {"prefix only", "Acc", "Accept", false},
      {"neighbours of the letters stay apart", "@[`{", "`{@[", false},
      {"non-ASCII bytes are not folded", "\xC3\x89", "\xC3\xA9", false},
      {"non-ASCII bytes equal", "caf\xC3\xA9", "CAF\xC3\xA9", true},
  };
  // @ and ` differ by 0x20 just as A and a do, and so do [ and {, so a fold that merely ignored
  // that bit would match them. In UTF-8, É and é also differ by that bit in their second byte, and
  // they must stay apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(equal_ignoring_ascii_case(c.a, c.b), c.equal);
    EXPECT_EQ(equal_ignoring_ascii_case(c.b, c.a), c.equal);
  }
}

}  // namespace
}  // namespace kolva
