// Sends one request through the HTTP client (libcurl) to a server on 127.0.0.1 that answers with
// the fuzzer's bytes as the whole response, status line and head included, and then closes the
// connection. Beyond "no crash, no hang, no sanitizer report" it checks that an exchange the
// client accepts has a three-digit status and header names without line breaks, that its body
// is read to its end or to a failure, and that the send step and the JSON reading of the body
// give one of their texts.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz_check.h"
#include "net/http.h"
#include "platform/curl/curl_http_transport.h"

namespace {

using kolva::fuzz::require;

// Answers every connection with the current response: reads the request head, writes the
// response, closes.
class RawServer {
 public:
  RawServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    require(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
    require(listen(listener_, 16) == 0, "listen");
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    std::thread([this] { serve(); }).detach();
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  void set_response(std::string_view response) {
    std::lock_guard lock(mutex_);
    response_.assign(response);
  }

 private:
  void serve() {
    while (true) {
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const auto n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      std::string response;
      {
        std::lock_guard lock(mutex_);
        response = response_;
      }
      std::size_t sent = 0;
      while (sent < response.size()) {
        const auto n = send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      shutdown(fd, SHUT_WR);
      // Let the client read everything before the connection goes.
      while (read(fd, buffer, sizeof buffer) > 0) {
      }
      close(fd);
    }
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::string response_;
};

RawServer& server() {
  static RawServer instance;
  return instance;
}

kolva::platform::curl::CurlHttpTransportFactory& factory() {
  static kolva::platform::curl::CurlHttpTransportFactory instance;
  return instance;
}

constexpr std::chrono::milliseconds kLimit{2000};

void check_raw_exchange() {
  auto transport = factory().build(kLimit);
  require(transport.has_value(), "a transport is built");
  auto response = (*transport)->send({"GET", server().url(), {}, std::nullopt});
  if (!response) return;
  const auto status = (*response)->status();
  require(status >= 100 && status <= 999, "a three-digit status");
  for (const auto& header : (*response)->headers()) {
    require(header.name.find_first_of("\r\n") == std::string::npos, "a header name on one line");
  }
  for (int pieces = 0;; ++pieces) {
    require(pieces < 1'000'000, "the body ends");
    auto chunk = (*response)->next_chunk();
    if (!chunk || !*chunk) break;
  }
}

void check_send_step() {
  const kolva::net::HttpEnvironment environment{factory(), kLimit};
  auto client = kolva::net::make_http_client(environment);
  require(client.has_value(), "a client is built");
  auto response =
      kolva::net::send_checked(kolva::net::http_request(std::move(*client), "GET", server().url()));
  if (!response) {
    const auto& text = response.error().text();
    require(text == kolva::net::kConnectionFailed || text == kolva::net::kRequestNotSent ||
                (text.starts_with("Server returned HTTP ") &&
                 text.ends_with(". Check connection, permissions and balance.")),
            "one of the send step's texts");
    return;
  }
  (void)kolva::net::http_response_json(**response);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  server().set_response(std::string_view(reinterpret_cast<const char*>(data), size));
  check_raw_exchange();
  check_send_step();
  return 0;
}
