#include "fakes/self_signed_tls_server.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

namespace kolva::fakes {

SelfSignedTlsServer::SelfSignedTlsServer() {
  char pattern[] = "/tmp/kolva-tls-XXXXXX";
  if (!mkdtemp(pattern)) return;
  folder_ = pattern;
  const std::string key = folder_ + "/key.pem";
  const std::string certificate = folder_ + "/cert.pem";
  const std::string make =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
      "-addext subjectAltName=IP:127.0.0.1 -keyout " +
      key + " -out " + certificate + " >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) return;
  // Port 0: the system picks a free one, which the server names on its first line.
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert",
                               certificate, "-key", key, "-www"},
      false, true);
  constexpr std::string_view kAccept = "ACCEPT 127.0.0.1:";
  // At most five lines are read, and only while the child is running. If none of them names the
  // port, port_ stays 0.
  for (int i = 0; i < 5 && server_->running(); ++i) {  // a line of DH parameters comes first
    const std::string line = server_->read_line();
    if (line.starts_with(kAccept)) {
      port_ = static_cast<std::uint16_t>(std::stoi(line.substr(kAccept.size())));
      break;
    }
    if (line.empty()) break;
  }
}

SelfSignedTlsServer::~SelfSignedTlsServer() {
  // The child is released before the folder holding its key and certificate is removed.
  server_.reset();
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

std::string SelfSignedTlsServer::origin() const {
  return "https://127.0.0.1:" + std::to_string(port_);
}

}  // namespace kolva::fakes
