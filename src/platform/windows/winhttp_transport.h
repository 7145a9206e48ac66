#pragma once
// The HTTP client of the platform on WinHTTP: TLS through Secure Channel with the system's
// roots and its certificate and host-name checks, HTTP/1.1, no redirect followed, no cookies,
// no User-Agent, no Accept-Encoding. Each transport opens a WinHTTP session of its own for its
// one request. The proxy comes from the environment or the user's Internet Settings
// (winhttp_proxy.h). The body is pulled piece by piece on the caller's thread, and every wait
// is held to what is left of the one total time limit.

#include <chrono>
#include <functional>
#include <memory>

#include "platform/http_transport.h"
#include "platform/windows/winhttp_proxy.h"

namespace kolva::platform::windows {

class WinHttpTransportFactory final : public HttpTransportFactory {
 public:
  using ProxySource = std::function<ProxySettings()>;

  // The system's proxy settings, read afresh for every request.
  WinHttpTransportFactory();
  // Settings of the caller's choosing (tests).
  explicit WinHttpTransportFactory(ProxySource proxy_settings);

  Result<std::unique_ptr<HttpTransport>> build(std::chrono::milliseconds total_limit) override;

 private:
  ProxySource proxy_settings_;
};

}  // namespace kolva::platform::windows
