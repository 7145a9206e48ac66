#pragma once
// The HTTP client of the platform on libcurl. Each transport owns one easy handle on a multi
// handle of its own, so nothing (connections, DNS cache, TLS sessions, cookies) is shared with
// any other request, and the body is pulled piece by piece on the caller's thread: the transfer
// is paused while a piece waits to be taken, so at most a few pieces are held in memory.

#include <chrono>
#include <memory>

#include "platform/http_transport.h"

namespace kolva::platform::curl {

class CurlHttpTransportFactory final : public HttpTransportFactory {
 public:
  // Initialises libcurl for as long as the factory lives (libcurl counts the calls).
  CurlHttpTransportFactory();
  ~CurlHttpTransportFactory() override;
  CurlHttpTransportFactory(const CurlHttpTransportFactory&) = delete;
  CurlHttpTransportFactory& operator=(const CurlHttpTransportFactory&) = delete;

  Result<std::unique_ptr<HttpTransport>> build(std::chrono::milliseconds total_limit) override;

 private:
  bool initialized_ = false;
};

}  // namespace kolva::platform::curl
