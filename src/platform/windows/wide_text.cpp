/*
 * Converts between UTF-8 and UTF-16 in two passes: first the system is asked for the output
 * length, then the text is converted into a buffer of that size. The error flags make ill-formed
 * input fail instead of being replaced.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <climits>

namespace kolva::platform::windows {

std::optional<std::wstring> utf8_to_wide(std::string_view text) {
  // Handled first, because an empty input makes the conversion call return 0, which would read as
  // failure.
  if (text.empty()) return std::wstring();
  // The lengths are passed as int, so longer text is refused rather than cut.
  if (text.size() > INT_MAX) return std::nullopt;
  const int length = static_cast<int>(text.size());
  const int units =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), units) !=
      units) {
    return std::nullopt;
  }
  return wide;
}

std::optional<std::string> wide_to_utf8(std::wstring_view text) {
  if (text.empty()) return std::string();
  if (text.size() > INT_MAX) return std::nullopt;
  const int length = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, nullptr,
                                        0, nullptr, nullptr);
  if (bytes <= 0) return std::nullopt;
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, narrow.data(), bytes,
                          nullptr, nullptr) != bytes) {
    return std::nullopt;
  }
  return narrow;
}

}  // namespace kolva::platform::windows
