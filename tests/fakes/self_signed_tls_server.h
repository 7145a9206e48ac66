#pragma once
// A TLS server on 127.0.0.1 whose certificate is self-signed, made fresh for the test: OpenSSL's
// own `s_server` with a key and certificate from `openssl req`. No client that checks
// certificates against the system's roots may talk to it.

#include <cstdint>
#include <memory>
#include <string>

#include "fakes/child_process.h"

namespace kolva::fakes {

class SelfSignedTlsServer {
 public:
  SelfSignedTlsServer();
  ~SelfSignedTlsServer();
  SelfSignedTlsServer(const SelfSignedTlsServer&) = delete;
  SelfSignedTlsServer& operator=(const SelfSignedTlsServer&) = delete;

  // 0 when the server could not be started.
  std::uint16_t port() const { return port_; }
  // "https://127.0.0.1:" + port
  std::string origin() const;

 private:
  std::string folder_;
  std::unique_ptr<ChildProcess> server_;
  std::uint16_t port_ = 0;
};

}  // namespace kolva::fakes
