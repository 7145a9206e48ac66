#pragma once
// Whether the tests run under Wine rather than on Windows itself: a few of Wine's WinHTTP
// shortcomings are skipped there by name, never on Windows.

#ifdef _WIN32
#include <windows.h>
#endif

namespace kolva::fakes {

inline bool running_under_wine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace kolva::fakes
