/*
 * Decides for one request whether to go direct, through a named proxy or through an
 * auto-configuration script. system_proxy_settings gathers the environment variables and the
 * user's Internet Settings. choose_proxy_route takes the scheme's environment variable, then
 * all_proxy, and falls back to Internet Settings only when both are blank. An environment proxy
 * address is turned by route_through into WinHTTP's host:port form with percent-decoded
 * credentials, and no_proxy_matches decides whether the host bypasses it.
 */
#include "platform/windows/winhttp_proxy.h"

#include <windows.h>
// after windows.h
#include <winhttp.h>

#include <cctype>
#include <optional>

#include "platform/windows/wide_text.h"

namespace kolva::platform::windows {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string environment_value(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD got = GetEnvironmentVariableW(name, value.data(), size);
  // The first call counts the terminator and the second does not. A result of 0 (empty or unset)
  // or a value that grew between the calls gives empty text, as does ill-formed UTF-16.
  if (got == 0 || got >= size) return {};
  value.resize(got);
  return wide_to_utf8(value).value_or(std::string());
}

// Takes a string that WinHTTP allocated.
std::wstring take_global(LPWSTR text) {
  // WinHTTP leaves absent fields null; each string it hands out is freed with GlobalFree once
  // copied.
  if (!text) return {};
  std::wstring value(text);
  GlobalFree(text);
  return value;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::wstring> percent_decoded(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a % followed by two hex digits is decoded, so "a%20b" gives "a b"; a lone % or "%zz" is
    // kept as written.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return utf8_to_wide(bytes);
}

// "[http://][user[:password]@]host[:port][/]" as WinHTTP's "host:port" and the credentials.
Result<ProxyRoute> route_through(std::string_view address) {
  std::string_view rest = trim(address);
  // A missing scheme is taken as http; any other scheme is refused.
  if (auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    if (lower(rest.substr(0, scheme_end)) != "http") {
      return ErrorText("only HTTP proxies can be used");
    }
    rest.remove_prefix(scheme_end + 3);
  }
  // Everything from the first slash on is dropped.
  rest = rest.substr(0, rest.find('/'));
  ProxyRoute route;
  route.kind = ProxyRoute::Kind::named;
  // The last @ splits off the credentials, so an @ in a password need not be encoded. The first
  // colon separates user and password, so a password may hold colons.
  if (auto at = rest.rfind('@'); at != std::string_view::npos) {
    std::string_view userinfo = rest.substr(0, at);
    rest.remove_prefix(at + 1);
    auto colon = userinfo.find(':');
    auto user = percent_decoded(userinfo.substr(0, colon));
    auto password = percent_decoded(colon == std::string_view::npos ? std::string_view()
                                                                    : userinfo.substr(colon + 1));
    if (!user || !password) return ErrorText("the proxy's credentials are no text");
    route.username = std::move(*user);
    route.password = std::move(*password);
  }
  std::string server(rest);
  // A port after the host (or after an IPv6 address in brackets); without one, 1080, as the
  // Linux client takes it.
  const auto bracket = server.rfind(']');
  const auto colon = server.rfind(':');
  const bool has_port =
      colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
  // ":8080" has no host and fails; "[::1]" has no port, since its colons lie inside the brackets,
  // and becomes "[::1]:1080".
  if (server.empty() || (has_port && colon == 0)) return ErrorText("the proxy has no host");
  if (!has_port) server += ":1080";
  auto wide = utf8_to_wide(server);
  if (!wide) return ErrorText("the proxy's address is no text");
  route.proxy = std::move(*wide);
  return route;
}

}  // namespace

ProxySettings system_proxy_settings() {
  ProxySettings settings;
  settings.environment.http_proxy = environment_value(L"http_proxy");
  settings.environment.https_proxy = environment_value(L"https_proxy");
  settings.environment.all_proxy = environment_value(L"all_proxy");
  settings.environment.no_proxy = environment_value(L"no_proxy");
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (WinHttpGetIEProxyConfigForCurrentUser(&config)) {
    settings.internet_settings.proxy = take_global(config.lpszProxy);
    settings.internet_settings.bypass = take_global(config.lpszProxyBypass);
    settings.internet_settings.auto_config_url = take_global(config.lpszAutoConfigUrl);
  }
  return settings;
}

bool no_proxy_matches(std::string_view no_proxy, std::string_view host) {
  // Lowered and stripped of trailing dots, so "Example.COM." compares as "example.com".
  std::string name = lower(host);
  while (!name.empty() && name.back() == '.') name.pop_back();
  while (!no_proxy.empty()) {
    const auto comma = no_proxy.find(',');
    std::string entry = lower(trim(no_proxy.substr(0, comma)));
    no_proxy = comma == std::string_view::npos ? std::string_view() : no_proxy.substr(comma + 1);
    if (entry == "*") return true;
    // Entries lose a leading dot, enclosing brackets and trailing dots, so ".example.com" and
    // "example.com" both match "example.com" and "api.example.com" but not "badexample.com".
    if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    if (!entry.empty() && entry.front() == '[' && entry.back() == ']') {
      entry = entry.substr(1, entry.size() - 2);
    }
    while (!entry.empty() && entry.back() == '.') entry.pop_back();
    // Empty entries, as from ",,", are skipped.
    if (entry.empty()) continue;
    if (name == entry) return true;
    if (name.size() > entry.size() && name.ends_with(entry) &&
        name[name.size() - entry.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

Result<ProxyRoute> choose_proxy_route(std::string_view scheme, std::string_view host,
                                      const ProxySettings& settings) {
  const EnvironmentProxy& environment = settings.environment;
  std::string_view proxy = scheme == "https" ? environment.https_proxy : environment.http_proxy;
  // A value of only blanks counts as unset.
  if (trim(proxy).empty()) proxy = environment.all_proxy;
  if (!trim(proxy).empty()) {
    // A bypassed host goes direct without consulting Internet Settings.
    if (no_proxy_matches(environment.no_proxy, host)) return ProxyRoute{};
    return route_through(proxy);
  }
  const InternetSettingsProxy& internet = settings.internet_settings;
  ProxyRoute route;
  // An auto-configuration script wins over a named server; with neither, the route stays direct.
  // The bypass list goes with the named server only, and this route never carries credentials.
  if (!internet.auto_config_url.empty()) {
    route.kind = ProxyRoute::Kind::auto_config;
    route.auto_config_url = internet.auto_config_url;
  } else if (!internet.proxy.empty()) {
    route.kind = ProxyRoute::Kind::named;
    route.proxy = internet.proxy;
    route.bypass = internet.bypass;
  }
  return route;
}

}  // namespace kolva::platform::windows
