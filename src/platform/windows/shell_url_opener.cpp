#include "platform/windows/shell_url_opener.h"

#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <cstdint>
#include <string>

#include "platform/windows/wide_text.h"

namespace kolva::platform::windows {

Result<void> ShellUrlOpener::open_url(std::string_view address) {
  // Anything else would make the shell start a program or open a file.
  if (!is_browser_address(address)) return ErrorText("not a web address");
  auto wide = utf8_to_wide(address);
  if (!wide) return ErrorText("not a web address");
  HINSTANCE result =
      ShellExecuteW(nullptr, L"open", wide->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // Values above 32 mean success; the others are error codes.
  const auto code = reinterpret_cast<std::intptr_t>(result);
  if (code <= 32) return ErrorText("ShellExecuteW failed with " + std::to_string(code));
  return ok();
}

}  // namespace kolva::platform::windows
