#pragma once
// An HTTP transport factory for fuzz targets: every request is answered in the same process by a
// handler that gives the status and the body's pieces. Nothing touches the network, so a target
// runs thousands of exchanges a second.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/http_transport.h"

namespace kolva::fuzz {

struct Reply {
  std::uint16_t status = 200;
  std::vector<std::string> pieces;
};

class InMemoryHttp final : public platform::HttpTransportFactory {
 public:
  using Handler = std::function<Reply(const platform::HttpRequestSpec&)>;

  explicit InMemoryHttp(Handler handler) : handler_(std::move(handler)) {}

  Result<std::unique_ptr<platform::HttpTransport>> build(std::chrono::milliseconds) override {
    return std::unique_ptr<platform::HttpTransport>(std::make_unique<Transport>(handler_));
  }

 private:
  class Response final : public platform::HttpResponse {
   public:
    explicit Response(Reply reply)
        : status_(reply.status), pieces_(reply.pieces.begin(), reply.pieces.end()) {}
    std::uint16_t status() const override { return status_; }
    const std::vector<platform::HttpHeader>& headers() const override { return headers_; }
    Result<std::optional<std::string>> next_chunk() override {
      if (pieces_.empty()) return std::optional<std::string>();
      std::string piece = std::move(pieces_.front());
      pieces_.pop_front();
      return std::optional<std::string>(std::move(piece));
    }

   private:
    std::uint16_t status_;
    std::deque<std::string> pieces_;
    std::vector<platform::HttpHeader> headers_;
  };

  class Transport final : public platform::HttpTransport {
   public:
    explicit Transport(const Handler& handler) : handler_(handler) {}
    Result<void> check_request(const platform::HttpRequestSpec&) const override { return ok(); }
    Result<std::unique_ptr<platform::HttpResponse>> send(
        const platform::HttpRequestSpec& request) override {
      return std::unique_ptr<platform::HttpResponse>(std::make_unique<Response>(handler_(request)));
    }

   private:
    const Handler& handler_;
  };

  Handler handler_;
};

}  // namespace kolva::fuzz
