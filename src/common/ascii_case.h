#pragma once
// Comparing protocol text (header names, schemes, percent-escapes) without regard to the case of
// ASCII letters; every other byte must match exactly.

#include <string_view>

namespace kolva {

// True when both texts have the same length and their bytes are equal once A to Z are taken
// as a to z.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace kolva
