/*
 * Compares texts byte by byte, lowering only A to Z; every other byte must match exactly.
 */
#include "common/ascii_case.h"

#include <algorithm>

namespace kolva {

namespace {

unsigned char ascii_lower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

}  // namespace

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // The four-iterator form returns false when the lengths differ, so "Ab" against "ab " fails.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return ascii_lower(static_cast<unsigned char>(x)) == ascii_lower(static_cast<unsigned char>(y));
  });
}

}  // namespace kolva
