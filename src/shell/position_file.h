#pragma once
// The saved window position, `position.json`: one compact JSON array of two integers, the
// window's outer x and y in physical pixels, for example [120,-40].

#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/window.h"

namespace kolva::shell {

inline constexpr std::string_view kPositionFileName = "position.json";

// Exactly one JSON array of exactly two integers in the signed 32-bit range, with optional
// white space around and between the tokens. Anything else is a failure.
Result<platform::PhysicalPosition> json_parse_int_pair(std::string_view bytes);

// "[" x "," y "]": no blanks, no line end.
std::string format_int_pair(platform::PhysicalPosition position);

}  // namespace kolva::shell
