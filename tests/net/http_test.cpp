// The client factory and the send step on the system's transport (libcurl on Linux, WinHTTP on
// Windows), against the fake service.

#include "net/http.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "fakes/fake_http_server.h"
#include "fakes/under_wine.h"
#ifdef _WIN32
#include "platform/windows/winhttp_transport.h"
#else
#include "platform/curl/curl_http_transport.h"
#endif

namespace kolva::net {
namespace {

using fakes::BodyPiece;
using fakes::FakeHttpServer;
using fakes::FakeResponse;
using namespace std::chrono_literals;

// The fixed tail of the text for a rejected status: for example, 404 gives "Server returned HTTP
// 404. Check connection, permissions and balance."
constexpr const char* kStatusSuffix = ". Check connection, permissions and balance.";

// Sets an environment variable for the test's lifetime (each test runs in a process of its own).
class ScopedEnv {
 public:
  // A null value removes the variable for the test. The earlier value is kept so the destructor
  // can put it back.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The value is copied into a string now, because the pointer from getenv is not kept valid
    // once the variable changes.
    if (const char* old = std::getenv(name)) old_ = old;
    set(name, value);
  }
  // Puts the earlier value back, or removes the variable if it was unset before.
  ~ScopedEnv() { set(name_, old_ ? old_->c_str() : nullptr); }

 private:
  // On POSIX a null value unsets the variable and any other value overwrites it. On Windows a null
  // and an empty value both remove it, so a test setting no_proxy to "" removes it there but sets
  // it empty elsewhere.
  static void set(const char* name, const char* value) {
#ifdef _WIN32
    ::_putenv_s(name, value ? value : "");  // an empty value removes the variable
#else
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
#endif
  }

  // Only the pointer is stored, so the name must outlive the object; every caller passes a
  // literal.
  const char* name_;
  // An empty optional means the variable was unset, which differs from being set to an empty
  // string.
  std::optional<std::string> old_;
};

using Names = std::vector<std::string>;

// The header names of a request in lower case, sorted: the order is the client's business.
Names sorted_names(const fakes::RecordedRequest& request) {
  Names names = request.header_names();
  // Sorting makes the comparison with an expected list independent of the order the client wrote
  // the headers in.
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets a fresh fake server and the platform's transport factory. A test that lowers
// environment.total_limit must do so before calling get, since get builds its client from the
// environment at call time.
class HttpTest : public ::testing::Test {
 protected:
  // Builds a new client for every call, because http_request consumes it; the bearer header is
  // added only when a token is given.
  Result<HttpResponse> get(const std::string& url, std::optional<std::string> token = {}) {
    auto client = make_http_client(environment);
    // A factory failure is returned as it is, and no request is made.
    if (!client) return client.error();
    auto request = http_request(std::move(*client), "GET", url);
    if (token) http_bearer_auth(request, *token);
    // send_checked applies the status rule tested below: only 200 to 299 passes.
    return send_checked(std::move(request));
  }

  FakeHttpServer server;
#ifdef _WIN32
  platform::windows::WinHttpTransportFactory factory;
#else
  platform::curl::CurlHttpTransportFactory factory;
#endif
  // Generous by default: the tests that are about the limit set a short one of their own, and the
  // others must not fail on a loaded machine under the sanitizers.
  HttpEnvironment environment{factory, 30s};
};

// Every status from 200 to 299 passes and every other status fails. Each reply carries a Location
// header, yet no second request may follow.
TEST_F(HttpTest, StatusRuleAndRedirectsNotFollowed) {
  // /elsewhere answers 200, so a followed redirect would turn the 3xx cases into successes and add
  // a second request.
  server.route("GET", "/elsewhere", FakeResponse::json(200, {{"followed", true}}));
  struct Case {
    const char* name;
    int status;
    bool passes;
  };
  const Case cases[] = {
      {"200 passes", 200, true}, {"299 passes", 299, true},        {"204 passes", 204, true},
      {"300 fails", 300, false}, {"301 not followed", 301, false}, {"302 not followed", 302, false},
      {"404 fails", 404, false}, {"500 fails", 500, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeResponse reply = FakeResponse::text(c.status, "{}", "application/json");
    reply.headers.emplace_back("Location", server.url("/elsewhere"));
    // The route is replaced on each pass, so each case answers with its own status.
    server.route("GET", "/status", reply);
    // The server counts requests across all cases, so each case checks the difference from this
    // count.
    std::size_t before = server.request_count();

    auto response = get(server.url("/status"));

    EXPECT_EQ(server.request_count(), before + 1) << "exactly one request, nothing followed";
    if (c.passes) {
      ASSERT_TRUE(response) << response.error().text();
      EXPECT_EQ((*response)->status(), c.status);
    } else {
      ASSERT_FALSE(response);
      // For 301, for example, the text is "Server returned HTTP 301" followed by kStatusSuffix.
      EXPECT_EQ(response.error().text(),
                "Server returned HTTP " + std::to_string(c.status) + kStatusSuffix);
    }
  }
}

// A 204 with an empty body passes the status rule, but reading an empty body as JSON fails.
TEST_F(HttpTest, EmptyBodyOf204IsNoJson) {
  server.route("GET", "/empty", FakeResponse::text(204, ""));
  auto response = get(server.url("/empty"));
  ASSERT_TRUE(response);
  EXPECT_FALSE(http_response_json(**response));
}

TEST_F(HttpTest, RequestsThatCannotBeBuiltSendNothing) {
  struct Case {
    const char* name;
    std::string url;
    std::string token;
  };
  // Building from the server's origin leaves the path or the token as the only malformed part.
  const std::string origin = server.origin();
  const Case cases[] = {
      {"no URL at all", "not a url", "t"},
      {"empty address", "", "t"},
      {"no scheme", "127.0.0.1:" + std::to_string(server.port()) + "/x", "t"},
      {"another scheme", "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x", "t"},
      {"space in the address", origin + "/a b", "t"},
      {"line feed in the address", origin + "/a\nb", "t"},
      // Not "http:///path": libcurl, like the URL Standard, reads the host "path" in it and
      // looks that up.
      {"a port but no host", "http://:8080/path", "t"},
      {"line feed in the token", origin + "/x", "abc\ndef"},
      {"carriage return in the token", origin + "/x", "abc\rdef"},
      {"NUL in the token", origin + "/x", std::string("abc\0def", 7)},
      {"other control character", origin + "/x", "abc\x01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto response = get(c.url, c.token);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().text(), kRequestNotSent);
  }
  // The count is checked once, after every case, so a connection opened by any case shows up here.
  EXPECT_EQ(server.connection_count(), 0u);
}

TEST_F(HttpTest, UnreachableServerIsAConnectionFailure) {
  // Set before get, because the client takes the limit when it is built; otherwise the TLS case
  // would wait out the default 30 seconds.
  environment.total_limit = 3s;  // the fake never answers a TLS handshake
  std::string closed_origin;
  {
    // This server is destroyed at the end of the block, leaving an origin where nobody listens.
    FakeHttpServer gone;
    closed_origin = gone.origin();
  }
  struct Case {
    const char* name;
    std::string url;
  };
  const Case cases[] = {
      {"nobody listens", closed_origin + "/x"},
      {"TLS to a plain HTTP server", "https://127.0.0.1:" + std::to_string(server.port()) + "/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto response = get(c.url);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().text(), kConnectionFailed);
  }
}

// Pins the full header set of a GET, of a POST with a JSON body and of a bare POST, and shows the
// token appears only in Authorization.
TEST_F(HttpTest, SendsOnlyTheAllowedHeaders) {
  server.fallback([](const fakes::RecordedRequest&) { return FakeResponse::json(200, 1); });

  ASSERT_TRUE(get(server.url("/games"), "secret-token"));

  // A fresh client is needed, because the one from the previous request was moved into it.
  auto client = make_http_client(environment);
  ASSERT_TRUE(client);
  auto post = http_request(std::move(*client), "POST", server.url("/mcp"));
  http_bearer_auth(post, "secret-token");
  http_header(post, "Accept", "application/json, text/event-stream");
  // Large enough that a client might announce it with "Expect: 100-continue".
  const std::string long_text(4096, 'q');
  // The keys are given as "b" then "a", but the body checked below has "a" first, so the JSON is
  // written with sorted keys and "ü" is kept as raw UTF-8.
  ASSERT_TRUE(http_json_body(post, {{"b", long_text}, {"a", "ü"}}));
  ASSERT_TRUE(send_checked(std::move(post)));

  client = make_http_client(environment);
  ASSERT_TRUE(client);
  auto bare_post = http_request(std::move(*client), "POST", server.url("/device"));
  ASSERT_TRUE(send_checked(std::move(bare_post)));

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);

  const auto& get_request = requests[0];
  EXPECT_EQ(get_request.method, "GET");
  EXPECT_EQ(get_request.target, "/games");
  EXPECT_EQ(get_request.version, "HTTP/1.1");
  // Only these three: nothing such as a user agent or connection header is added.
  EXPECT_EQ(sorted_names(get_request), (Names{"accept", "authorization", "host"}));
  EXPECT_EQ(get_request.header("Authorization"), "Bearer secret-token");
  EXPECT_EQ(get_request.header("Accept"), "*/*");
  EXPECT_EQ(get_request.header("Host"), "127.0.0.1:" + std::to_string(server.port()));

  const auto& post_request = requests[1];
  EXPECT_EQ(post_request.method, "POST");
  // Even with a 4096-byte body, no "expect" header is among the names.
  EXPECT_EQ(sorted_names(post_request),
            (Names{"accept", "authorization", "content-length", "content-type", "host"}));
  EXPECT_EQ(post_request.header("Accept"), "application/json, text/event-stream");
  EXPECT_EQ(post_request.header("Content-Type"), "application/json");
  EXPECT_EQ(post_request.body, "{\"a\":\"ü\",\"b\":\"" + long_text + "\"}");

  const auto& bare = requests[2];
  EXPECT_EQ(bare.method, "POST");
  // With no body and no token, the request has no Content-Type and no Authorization, but it still
  // states a Content-Length of 0.
  EXPECT_EQ(sorted_names(bare), (Names{"accept", "content-length", "host"}));
  EXPECT_EQ(bare.header("Content-Length"), "0");
  EXPECT_EQ(bare.body, "");

  // The token travels in the Authorization header and nowhere else.
  for (const auto& request : requests) {
    // The target, the body and every header except Authorization are searched for the token.
    EXPECT_EQ(request.target.find("secret-token"), std::string::npos);
    EXPECT_EQ(request.body.find("secret-token"), std::string::npos);
    for (const auto& [name, value] : request.headers) {
      if (name != "Authorization") {
        EXPECT_EQ(value.find("secret-token"), std::string::npos);
      }
    }
  }
}

// A Content-Type set by the caller before the JSON body is kept as it is, and exactly one
// Content-Type header is sent.
TEST_F(HttpTest, ContentTypeOfTheCallerIsKept) {
  server.fallback([](const fakes::RecordedRequest&) { return FakeResponse::json(200, 1); });
  auto client = make_http_client(environment);
  ASSERT_TRUE(client);
  auto request = http_request(std::move(*client), "POST", server.url("/x"));
  http_header(request, "Content-Type", "application/json; charset=utf-8");
  ASSERT_TRUE(http_json_body(request, JsonValue::array()));
  ASSERT_TRUE(send_checked(std::move(request)));
  // at throws if the server recorded no request.
  auto recorded = server.requests().at(0);
  EXPECT_EQ(sorted_names(recorded), (Names{"accept", "content-length", "content-type", "host"}));
  EXPECT_EQ(recorded.header("Content-Type"), "application/json; charset=utf-8");
}

// Two GETs in a row must open two connections: no connection is reused between requests.
TEST_F(HttpTest, EveryRequestHasAConnectionOfItsOwn) {
  server.fallback([](const fakes::RecordedRequest&) { return FakeResponse::json(200, 1); });
  for (int i = 0; i < 2; ++i) {
    auto response = get(server.url("/mcp"));
    ASSERT_TRUE(response);
    ASSERT_TRUE(http_response_json(**response));
  }
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(server.connection_count(), 2u);
  // The recorded connection identifiers of the two requests must differ.
  EXPECT_NE(requests[0].connection, requests[1].connection);
}

// Reads a whole body as JSON. Surrounding white space is allowed and key order is irrelevant. An
// empty, non-JSON, trailing-text, 128-deep or cut-off body fails, as does a body one byte past
// kMaxWholeBodyBytes.
TEST_F(HttpTest, WholeBodyAsJson) {
  struct Case {
    const char* name;
    FakeResponse reply;
    std::optional<JsonValue> expected;  // none: the reading fails
  };
  // A 1 MiB string sent as one text reply; the case name shows it is expected to arrive in many
  // pieces.
  std::string big(1024 * 1024, 'x');
  const Case cases[] = {
      {"object", FakeResponse::text(200, " {\"b\":[1,2],\"a\":null}\n"),
       JsonValue{{"a", nullptr}, {"b", {1, 2}}}},
      {"in pieces", FakeResponse::stream(200, {}, {{"[1,", {}}, {"2]", 20ms}}), JsonValue{1, 2}},
      {"large text in many pieces", FakeResponse::text(200, "\"" + big + "\""), JsonValue(big)},
      {"empty body", FakeResponse::text(200, ""), std::nullopt},
      {"HTML page", FakeResponse::text(200, "<html></html>", "text/html"), std::nullopt},
      {"trailing text", FakeResponse::text(200, "{} x"), std::nullopt},
      {"128 levels", FakeResponse::text(200, std::string(128, '[') + std::string(128, ']')),
       std::nullopt},
      {"cut off",
       [] {
         // The header promises 100 bytes, but only the 5 bytes of "{\"a\":" are sent before the
         // connection closes.
         FakeResponse r = FakeResponse::text(200, "{\"a\":");
         r.content_length = 100;
         r.ending = FakeResponse::Ending::close;
         return r;
       }(),
       std::nullopt},
      {"chunked and cut off",
       FakeResponse::stream(200, {}, {{"{\"a\":", {}}}, FakeResponse::Ending::close), std::nullopt},
      {"exactly the bound", FakeResponse::padded_json(200, {{"a", 1}}, kMaxWholeBodyBytes),
       JsonValue{{"a", 1}}},
      {"one byte past the bound",
       FakeResponse::padded_json(200, {{"a", 1}}, kMaxWholeBodyBytes + 1), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.route("GET", "/body", c.reply);
    auto response = get(server.url("/body"));
    // Every reply has status 200, so the request itself must succeed and only the reading of the
    // body differs.
    ASSERT_TRUE(response) << response.error().text();
    auto value = http_response_json(**response);
    if (c.expected) {
      ASSERT_TRUE(value) << value.error().text();
      EXPECT_EQ(*value, *c.expected);
    } else {
      EXPECT_FALSE(value);
    }
  }
}

// A body far longer than the bound, in pieces of 1 MiB: "{}" and then spaces, so that it would
// be valid JSON read to its end. Counts the pieces taken from it.
class LongBody final : public platform::HttpResponse {
 public:
  // 64 pieces of 1 MiB each make 64 MiB in all.
  static constexpr std::size_t kPiece = 1024 * 1024;
  static constexpr std::size_t kPieces = 64;

  std::uint16_t status() const override { return 200; }
  const std::vector<platform::HttpHeader>& headers() const override { return headers_; }
  // Returns an empty optional to mark the end of the body once all kPieces pieces have been taken.
  Result<std::optional<std::string>> next_chunk() override {
    if (taken == kPieces) return std::optional<std::string>();
    std::string piece(kPiece, ' ');
    // The post-increment makes the test true only on the first call, so only the first piece
    // begins with "{}"; taken counts every piece handed out.
    if (taken++ == 0) piece.replace(0, 2, "{}");
    return std::optional<std::string>(std::move(piece));
  }

  // Public so the test can check how far the reader went.
  std::size_t taken = 0;

 private:
  std::vector<platform::HttpHeader> headers_;
};

// The reader must stop at the first piece that crosses the bound and ask for no more. If the bound
// were N MiB exactly, N pieces fit and piece N+1 crosses it; the integer division gives the same
// count for a bound that is not a whole number of pieces.
TEST(WholeBodyBound, ReadingStopsAtThePiecePastTheBound) {
  LongBody body;
  // Fails because of the bound, even though the body read to its end would be valid JSON.
  EXPECT_FALSE(http_response_json(body));
  EXPECT_EQ(body.taken, kMaxWholeBodyBytes / LongBody::kPiece + 1);
}

TEST_F(HttpTest, ChunksArriveAsTheySent) {
  // Skipped under Wine, because the assertion on the first piece would wait for the 60-second
  // second piece.
  if (fakes::running_under_wine()) {
    GTEST_SKIP() << "Wine's WinHTTP reads the next chunk's size before it hands a chunk over";
  }
  // The second piece comes long after the time limit: the first one must be handed over as
  // soon as it arrives, and the rest of the body then fails at the limit.
  server.route("GET", "/stream",
               FakeResponse::stream(200, {{"Content-Type", "text/event-stream"}},
                                    {{"data: one\n\n", {}}, {"data: two\n\n", 60s}}));
  // The 3-second limit falls long before the second piece, which is sent after 60 seconds.
  environment.total_limit = 3s;
  auto response = get(server.url("/stream"));
  ASSERT_TRUE(response);
  EXPECT_EQ((*response)->status(), 200);
  std::string received;
  // The transport may split the first piece, so chunks are joined until its 11 bytes ("data:
  // one\n\n") have arrived.
  for (;;) {
    auto chunk = http_body_next_chunk(**response);
    ASSERT_TRUE(chunk) << "the first piece must come before the limit";
    ASSERT_TRUE(*chunk);
    received += **chunk;
    if (received.size() >= 11) break;
  }
  EXPECT_EQ(received, "data: one\n\n");
  // This read waits for the stalled second piece and must fail once the 3-second limit is reached.
  auto rest = http_body_next_chunk(**response);
  EXPECT_FALSE(rest) << "the stalled body ends at the time limit";
}

// A 4 MiB body read slowly must still come back whole, with no chunk handed over larger than 128
// KiB.
TEST_F(HttpTest, PiecesHeldStayBounded) {
  // A fast server and a reader that takes its time: the transfer waits instead of piling the
  // body up in memory.
  const std::string body(4 * 1024 * 1024, 'b');
  server.route("GET", "/large", FakeResponse::text(200, body));
  auto response = get(server.url("/large"));
  ASSERT_TRUE(response);
  std::string received;
  std::size_t largest = 0;
  for (;;) {
    auto chunk = http_body_next_chunk(**response);
    ASSERT_TRUE(chunk) << chunk.error().text();
    if (!*chunk) break;
    largest = std::max(largest, (*chunk)->size());
    received += **chunk;
  }
  EXPECT_EQ(received.size(), body.size());
  EXPECT_EQ(received, body);
  EXPECT_LE(largest, 128u * 1024u);
}

// The value was sent with leading spaces and must come back with them trimmed.
TEST_F(HttpTest, ResponseHeadersAreHandedBack) {
  FakeResponse reply = FakeResponse::json(200, {{"ok", true}});
  reply.headers.emplace_back("X-Custom", "  spaced value");
  server.route("GET", "/h", reply);
  auto response = get(server.url("/h"));
  ASSERT_TRUE(response);
  bool found = false;
  for (const auto& header : (*response)->headers()) {
    if (header.name == "X-Custom") {
      found = true;
      EXPECT_EQ(header.value, "spaced value");
    }
  }
  EXPECT_TRUE(found);
}

// The limit covers the whole exchange. A server that never answers fails as a connection failure,
// and a body that stalls or trickles fails while it is being read. Each must take at least 2
// seconds.
TEST_F(HttpTest, TimeLimitCoversTheWholeExchange) {
  environment.total_limit = 2s;
  // Never sends a response head.
  server.route("GET", "/silent", FakeResponse::no_answer());
  // Sends the head and "[1,", then stalls with the body unfinished.
  server.route("GET", "/stall",
               FakeResponse::stream(200, {}, {{"[1,", {}}}, FakeResponse::Ending::stall));
  // The body keeps coming, but more slowly than the limit allows.
  std::vector<BodyPiece> trickle(40, BodyPiece{" ", 100ms});
  // The "[" goes first with no delay, so the head arrives at once. The 40 spaces at 100 ms each
  // then take 4 seconds, twice the limit.
  trickle.insert(trickle.begin(), BodyPiece{"[", {}});
  server.route("GET", "/trickle", FakeResponse::stream(200, {}, trickle));

  // The limit is the whole of it: no exchange ends before it by the steady clock, which is
  // read here before the request is even built.
  using Clock = std::chrono::steady_clock;
  // Started before get, so the measured time includes building the client and the request.
  auto start = Clock::now();
  auto silent = get(server.url("/silent"));
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().text(), kConnectionFailed);
  // An earlier failure would mean something ended the exchange before the limit.
  EXPECT_GE(Clock::now() - start, 2s);

  // Both routes send their head in time, so get succeeds and the failure shows up only when the
  // body is read.
  for (const char* path : {"/stall", "/trickle"}) {
    SCOPED_TRACE(path);
    start = Clock::now();
    auto response = get(server.url(path));
    ASSERT_TRUE(response) << "the head came in time";
    EXPECT_FALSE(http_response_json(**response));
    EXPECT_GE(Clock::now() - start, 2s);
  }
}

TEST_F(HttpTest, ProxyFromTheEnvironmentWithItsBypassList) {
  // The proxy answers "via proxy" on every path and the server answers "via direct" on /games, so
  // the body tells which way the request went.
  FakeHttpServer proxy;
  proxy.fallback([](const fakes::RecordedRequest&) {
    return FakeResponse::json(200, {{"via", "proxy"}});
  });
  server.route("GET", "/games", FakeResponse::json(200, {{"via", "direct"}}));
  ScopedEnv http_proxy("http_proxy", proxy.origin().c_str());
#ifndef _WIN32  // Windows has one variable whatever the letter case of its name
  // On POSIX the variable names are case sensitive, so the upper-case form is removed to keep it
  // from affecting the result.
  ScopedEnv upper_proxy("HTTP_PROXY", nullptr);
#endif

  struct Case {
    const char* name;
    const char* no_proxy;
    const char* via;
  };
  const Case cases[] = {
      {"through the proxy", "", "proxy"},
      {"host in no_proxy", "example.com,127.0.0.1", "direct"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so each case's value is restored before the next case sets its
    // own.
    ScopedEnv no_proxy("no_proxy", c.no_proxy);
#ifndef _WIN32
    ScopedEnv upper_no_proxy("NO_PROXY", nullptr);
#endif
    auto response = get(server.url("/games"), "tok");
    ASSERT_TRUE(response) << response.error().text();
    auto value = http_response_json(**response);
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)["via"], c.via);
  }
  ASSERT_EQ(proxy.request_count(), 1u);
  // Wine's WinHTTP writes the absolute form only for a proxy on another host than the server.
  if (!fakes::running_under_wine()) {
    // Through a proxy, the request target is the full URL of the server's path, not just the path.
    EXPECT_EQ(proxy.requests()[0].target, server.url("/games"));
  }
  // The proxied request carries the same three headers as a direct GET, Authorization included.
  EXPECT_EQ(sorted_names(proxy.requests()[0]), (Names{"accept", "authorization", "host"}));
  EXPECT_EQ(server.request_count(), 1u);
}

}  // namespace
}  // namespace kolva::net
