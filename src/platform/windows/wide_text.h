#pragma once
// UTF-8 to UTF-16 and back for the Windows API, strictly: ill-formed input is refused, never
// replaced, so that no text is changed on its way into or out of the system.

#include <optional>
#include <string>
#include <string_view>

namespace kolva::platform::windows {

std::optional<std::wstring> utf8_to_wide(std::string_view text);
// Fails on an unpaired surrogate.
std::optional<std::string> wide_to_utf8(std::wstring_view text);

}  // namespace kolva::platform::windows
