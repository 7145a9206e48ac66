#pragma once
// The HTTP client of the platform: one transport sends one request. Everything the system
// requires of it (no redirects, one total time limit, HTTP/1.1, system CAs and proxy settings,
// no Accept-Encoding, no User-Agent, no cookies) is the backend's job. The texts of its errors
// never reach the user; src/net turns every failure into its own text.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace kolva::platform {

struct HttpHeader {
  std::string name;
  std::string value;
  bool sensitive = false;  // never shown in any diagnostic (the Authorization header)
};

struct HttpRequestSpec {
  std::string method;  // "GET" or "POST"
  std::string url;
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;
};

class HttpResponse {
 public:
  virtual ~HttpResponse() = default;
  virtual std::uint16_t status() const = 0;
  virtual const std::vector<HttpHeader>& headers() const = 0;
  // The next piece of the body as it arrives; an empty optional marks the end of the body.
  virtual Result<std::optional<std::string>> next_chunk() = 0;
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Whether the request can go out at all: an address that is no absolute http or https URL, or
  // a header that HTTP does not allow (a CR, LF or NUL in a value), fails here. Nothing is sent
  // either way, so a failure here is one that certainly never reached a server.
  virtual Result<void> check_request(const HttpRequestSpec& request) const = 0;
  // Sends the request and waits for the response head. A request that check_request refuses
  // fails here too, before anything is sent. A transport sends one request only.
  virtual Result<std::unique_ptr<HttpResponse>> send(const HttpRequestSpec& request) = 0;
};

class HttpTransportFactory {
 public:
  virtual ~HttpTransportFactory() = default;
  // A fresh transport with its own connections; total_limit covers the whole exchange.
  virtual Result<std::unique_ptr<HttpTransport>> build(std::chrono::milliseconds total_limit) = 0;
};

}  // namespace kolva::platform
