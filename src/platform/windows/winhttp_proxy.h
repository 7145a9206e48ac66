#pragma once
// Which proxy a request goes through on Windows: the proxy environment variables first (as on
// Linux: http_proxy, https_proxy, all_proxy, with no_proxy as the bypass list), else the
// user's Internet Settings (a proxy server with its bypass list, or an auto-configuration
// script). WinHTTP itself reads neither.

#include <string>
#include <string_view>

#include "common/result.h"

namespace kolva::platform::windows {

struct EnvironmentProxy {
  std::string http_proxy;   // for http addresses
  std::string https_proxy;  // for https addresses
  std::string all_proxy;    // for both, where the scheme's own is unset
  std::string no_proxy;     // comma-separated host names, "*" for every host
};

// As WinHttpGetIEProxyConfigForCurrentUser gives them, in WinHTTP's own syntax.
struct InternetSettingsProxy {
  std::wstring proxy;            // "host:port", or "http=host:port;https=host:port"
  std::wstring bypass;           // "<local>;*.example.com"
  std::wstring auto_config_url;  // the address of a proxy auto-configuration script
};

struct ProxySettings {
  EnvironmentProxy environment;
  InternetSettingsProxy internet_settings;
};

// The settings in force for this process and user now.
ProxySettings system_proxy_settings();

// What one request does about proxies.
struct ProxyRoute {
  enum class Kind { direct, named, auto_config };
  Kind kind = Kind::direct;
  std::wstring proxy;   // named: WinHTTP's proxy list
  std::wstring bypass;  // named: WinHTTP's bypass list
  std::wstring auto_config_url;
  std::wstring username;  // from the environment's proxy address, percent-decoded
  std::wstring password;
};

// The route for a request to `host` (no brackets, no port) with the scheme "http" or "https".
// Fails for a proxy address that WinHTTP cannot use (another scheme than http, no host), so
// that such a setting is never silently passed by.
Result<ProxyRoute> choose_proxy_route(std::string_view scheme, std::string_view host,
                                      const ProxySettings& settings);

// True when `host` is in the no_proxy list.
bool no_proxy_matches(std::string_view no_proxy, std::string_view host);

}  // namespace kolva::platform::windows
