#pragma once
// An HTTP transport factory that answers in the test's own process: every request goes to a
// handler, which gives the status and the body as chunks, and optionally a broken body. Every
// built transport and every request is recorded.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/http_transport.h"

namespace kolva::fakes {

struct FakeHttpReply {
  std::uint16_t status = 200;
  std::vector<std::string> chunks;
  // The body breaks after the chunks instead of ending.
  bool body_breaks = false;
  // The exchange fails before any head arrives.
  bool send_fails = false;
};

class InProcessHttp final : public platform::HttpTransportFactory {
 public:
  using Handler = std::function<FakeHttpReply(const platform::HttpRequestSpec&)>;

  explicit InProcessHttp(Handler handler) : handler_(std::move(handler)) {}

  Result<std::unique_ptr<platform::HttpTransport>> build(
      std::chrono::milliseconds total_limit) override;

  bool build_fails = false;
  int builds = 0;
  // Every request handed to a transport, in order.
  std::vector<platform::HttpRequestSpec> requests;

 private:
  Handler handler_;
};

}  // namespace kolva::fakes
