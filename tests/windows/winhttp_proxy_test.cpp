// The proxy choice of the WinHTTP client: the environment's variables before the user's
// Internet Settings, and requests through WinHTTP on either kind of setting.

#include "platform/windows/winhttp_proxy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fakes/fake_http_server.h"
#include "net/http.h"
#include "platform/windows/winhttp_transport.h"

namespace kolva::platform::windows {
namespace {

using namespace std::chrono_literals;
using Kind = ProxyRoute::Kind;

TEST(NoProxyList, MatchesHostsAndTheirSubdomains) {
  struct Case {
    const char* list;
    const char* host;
    bool bypassed;
  } cases[] = {
      {"", "api.example.com", false},
      {"*", "api.example.com", true},
      {"example.com", "example.com", true},
      {"example.com", "api.example.com", true},
      {".example.com", "api.example.com", true},
      {"example.com", "badexample.com", false},
      {"EXAMPLE.com", "api.Example.COM", true},
      {"other.org, example.com ,", "api.example.com", true},
      {"127.0.0.1,localhost", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.10", false},
      {"[::1]", "::1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " / " + c.host);
    EXPECT_EQ(no_proxy_matches(c.list, c.host), c.bypassed);
  }
}

TEST(ProxyRouteChoice, EnvironmentFirstThenInternetSettings) {
  const InternetSettingsProxy manual{L"proxy.corp:8080", L"<local>;*.corp", L""};
  const InternetSettingsProxy script{L"proxy.corp:8080", L"", L"http://wpad.corp/proxy.pac"};
  struct Case {
    const char* name;
    const char* scheme;
    EnvironmentProxy environment;
    InternetSettingsProxy internet;
    Kind kind;
    std::wstring proxy;
    std::wstring bypass;
  } cases[] = {
      {"nothing set", "https", {}, {}, Kind::direct, L"", L""},
      {"http_proxy for http",
       "http",
       {"http://env:3128", "", "", ""},
       manual,
       Kind::named,
       L"env:3128",
       L""},
      {"http_proxy is not for https",
       "https",
       {"http://env:3128", "", "", ""},
       manual,
       Kind::named,
       L"proxy.corp:8080",
       L"<local>;*.corp"},
      {"https_proxy for https",
       "https",
       {"", "env:3128/", "", ""},
       {},
       Kind::named,
       L"env:3128",
       L""},
      {"all_proxy for both", "https", {"", "", "http://all:1", ""}, {}, Kind::named, L"all:1", L""},
      {"no port: 1080", "http", {"http://env", "", "", ""}, {}, Kind::named, L"env:1080", L""},
      {"no_proxy goes direct",
       "http",
       {"http://env:3128", "", "", "example.com"},
       manual,
       Kind::direct,
       L"",
       L""},
      {"Internet Settings with their bypass list",
       "http",
       {},
       manual,
       Kind::named,
       L"proxy.corp:8080",
       L"<local>;*.corp"},
      {"an auto-configuration script first", "http", {}, script, Kind::auto_config, L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto route = choose_proxy_route(c.scheme, "api.example.com", {c.environment, c.internet});
    ASSERT_TRUE(route.has_value()) << route.error().text();
    EXPECT_EQ(route->kind, c.kind);
    EXPECT_EQ(route->proxy, c.proxy);
    EXPECT_EQ(route->bypass, c.bypass);
  }
}

TEST(ProxyRouteChoice, CredentialsOfTheProxyAddressAreDecoded) {
  auto route = choose_proxy_route("http", "api.example.com",
                                  {{"http://us%40er:p%3Ass@env:3128", "", "", ""}, {}});
  ASSERT_TRUE(route.has_value());
  EXPECT_EQ(route->proxy, L"env:3128");
  EXPECT_EQ(route->username, L"us@er");
  EXPECT_EQ(route->password, L"p:ss");
}

TEST(ProxyRouteChoice, AProxyThatCannotBeUsedIsAFailureNotADirectConnection) {
  for (const char* proxy : {"socks5://env:1080", "https://env:443", "http://:8080"}) {
    SCOPED_TRACE(proxy);
    EXPECT_FALSE(choose_proxy_route("http", "api.example.com", {{proxy, "", "", ""}, {}}));
  }
}

// Requests through WinHTTP with Internet Settings of the test's choosing.
class InternetSettingsProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    proxy_.fallback([](const fakes::RecordedRequest&) {
      return fakes::FakeResponse::json(200, {{"via", "proxy"}});
    });
    server_.route("GET", "/games", fakes::FakeResponse::json(200, {{"via", "direct"}}));
  }

  std::string via(const std::wstring& bypass) {
    ProxySettings settings;
    settings.internet_settings.proxy = L"127.0.0.1:" + std::to_wstring(proxy_.port());
    settings.internet_settings.bypass = bypass;
    WinHttpTransportFactory factory([settings] { return settings; });
    net::HttpEnvironment environment{factory, 2000ms};
    auto client = net::make_http_client(environment);
    if (!client) return client.error().text();
    auto response =
        net::send_checked(net::http_request(std::move(*client), "GET", server_.url("/games")));
    if (!response) return response.error().text();
    auto value = net::http_response_json(**response);
    if (!value) return value.error().text();
    return (*value)["via"].get<std::string>();
  }

  fakes::FakeHttpServer proxy_;
  fakes::FakeHttpServer server_;
};

TEST_F(InternetSettingsProxyTest, RequestsGoThroughTheProxyUnlessItsBypassListHasTheHost) {
  struct Case {
    const char* name;
    std::wstring bypass;
    const char* via;
  } cases[] = {
      {"no bypass list", L"", "proxy"},
      {"another host", L"*.example.com", "proxy"},
      {"the host", L"*.example.com;127.0.0.1", "direct"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(via(c.bypass), c.via);
  }
}

}  // namespace
}  // namespace kolva::platform::windows
