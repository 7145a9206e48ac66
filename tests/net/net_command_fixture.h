#pragma once
// What the network command tests share: the fake service, the libcurl transport with a short
// time limit, an in-memory credential store, a URL opener that starts no browser, and the
// build's settings with the maker's site moved to the fake service.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "config/settings.h"
#include "fakes/fake_http_server.h"
#include "fakes/recording_url_opener.h"
#include "net/device_sign_in.h"
#include "net/http.h"
#include "platform/curl/curl_http_transport.h"
#include "platform/memory/memory_credential_store.h"
#include "store/connection_store.h"

namespace kolva::net {

// A transport factory that cannot build a client.
class BrokenTransportFactory final : public platform::HttpTransportFactory {
 public:
  Result<std::unique_ptr<platform::HttpTransport>> build(std::chrono::milliseconds) override {
    return ErrorText("no client");
  }
};

class NetCommandTest : public ::testing::Test {
 protected:
  NetCommandTest() {
    settings.site_origin = server.origin();
    settings.hosted_token_prefix = "qvt_live_";
  }

  HttpEnvironment http() { return HttpEnvironment{factory, std::chrono::seconds(30)}; }
  HttpEnvironment http_without_client() { return HttpEnvironment{broken_factory}; }

  Result<JsonValue> begin_login_with(const HttpEnvironment& environment, std::string_view base,
                                     std::string_view dashboard) {
    return begin_login(environment, store, opener, settings.hosted_token_prefix, base, dashboard);
  }

  // A saved connection to the fake service.
  store::Config connection(std::string mode, std::string token) const {
    return store::Config{server.origin(),
                         "https://dashboard.example",
                         std::move(mode),
                         std::move(token),
                         "",
                         "",
                         ""};
  }
  void save(const store::Config& config) { ASSERT_TRUE(store::store_connection(store, config)); }
  std::optional<store::Config> saved() {
    auto config = store::load_connection(store);
    if (!config) return std::nullopt;
    return *config;
  }

  fakes::FakeHttpServer server;
  platform::curl::CurlHttpTransportFactory factory;
  BrokenTransportFactory broken_factory;
  platform::memory::MemoryCredentialStore store;
  fakes::RecordingUrlOpener opener;
  config::Settings settings = config::build_settings();
};

inline std::string status_text(int status) {
  return "Server returned HTTP " + std::to_string(status) +
         ". Check connection, permissions and balance.";
}

}  // namespace kolva::net
