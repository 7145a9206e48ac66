#include "platform/windows/shell_url_opener.h"

#include <gtest/gtest.h>

#include <string>

namespace kolva::platform::windows {
namespace {

// Each of these would make the shell start a program, open a file or run a script if it were
// handed on, so none may reach ShellExecuteW.
TEST(ShellUrlOpener, RefusesEverythingButWebAddresses) {
  const char* cases[] = {
      "notepad.exe",
      "C:\\Windows\\notepad.exe",
      "file:///C:/Windows/notepad.exe",
      "javascript:alert(1)",
      "mailto:someone@example.com",
      "https://example.com/a b",
      "https://example.com/\r\nnotepad.exe",
      "",
  };
  ShellUrlOpener opener;
  for (const char* address : cases) {
    SCOPED_TRACE(address);
    EXPECT_FALSE(opener.open_url(address).has_value());
  }
}

}  // namespace
}  // namespace kolva::platform::windows
