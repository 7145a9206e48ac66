// The network commands, through the dispatcher and the real HTTP client (libcurl), against
// servers that fail in the ways a network does: nobody listening, a connection reset in the
// middle of the body, a body that drips one byte a second past the total time limit, a TLS
// server whose certificate is self-signed, a response head of several megabytes. Every command
// answers within the limit with its own text, and nothing crashes.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_http_server.h"
#include "fakes/invoke_and_wait.h"
#include "fakes/recording_url_opener.h"
#include "fakes/self_signed_tls_server.h"
#include "net/http.h"
#include "platform/curl/curl_http_transport.h"
#include "platform/memory/memory_credential_store.h"
#include "shell/dispatcher.h"
#include "store/connection_store.h"

namespace kolva::faults {
namespace {

using fakes::BodyPiece;
using fakes::FakeResponse;

constexpr auto kLimit = std::chrono::seconds(2);
// How long past the limit an answer may take before the command counts as hanging.
constexpr auto kGrace = std::chrono::seconds(15);

// A port on 127.0.0.1 on which nobody listens: bound by the system, then closed again.
std::uint16_t closed_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// A body that the server begins and then cuts off: the head promises more than it sends.
FakeResponse reset_mid_body() {
  FakeResponse response;
  response.headers = {{"Content-Type", "application/json"}};
  response.body = {{R"({"games":[{"id":"g1"},)"}};
  response.content_length = 4096;
  response.ending = FakeResponse::Ending::close;
  return response;
}

// The head at once, then one byte a second, far longer than the limit.
FakeResponse drip() {
  std::vector<BodyPiece> pieces;
  for (char c : std::string(R"({"games":[],"x":"............................................"})")) {
    pieces.push_back({std::string(1, c), std::chrono::seconds(1)});
  }
  return FakeResponse::stream(200, {{"Content-Type", "application/json"}}, std::move(pieces));
}

// A complete, valid answer behind a response head of some four megabytes.
FakeResponse huge_head() {
  auto response = FakeResponse::json(200, JsonValue{{"games", JsonValue::array()}});
  for (int i = 0; i < 4000; ++i) {
    response.headers.push_back({"X-Filler-" + std::to_string(i), std::string(1000, 'f')});
  }
  return response;
}

config::Settings test_settings(const std::string& provider) {
  config::Settings settings;
  settings.site_origin = "https://maker.test";
  settings.hosted_token_prefix = "qvt_test_";
  settings.mcp_key_prefix = "qv_mcp_";
  settings.provider_api_url = provider;
  return settings;
}

// The commands, each with its arguments and its text for a body that breaks off.
struct Command {
  const char* name;
  const char* args;
  const char* broken_body;
};
constexpr const char* kHostedRequest =
    R"({"conversationId":null,"gameId":"game-1","question":"How many players?",)"
    R"("requestId":"0123456789abcdef0123"})";
const Command kCommands[] = {
    {"games", "{}", "Invalid games response"},
    {"hosted_chat",
     R"({"gameId":"game-1","question":"How many players?","conversationId":null,)"
     R"("requestId":"0123456789abcdef0123","events":{"__channel":1}})",
     "Stream interrupted. Retry with the same request ID."},
    {"byok_chat", R"({"question":"How many players?","history":[],"events":{"__channel":1}})",
     "MCP connection interrupted"},
};

class NetworkFaults : public ::testing::Test {
 protected:
  // Saves a connection to `origin` in the mode the command needs, runs the command, and gives
  // its answer ("error: TEXT" for a failure, "no answer" when it outlives the limit).
  std::string outcome(const std::string& origin, const std::string& command,
                      const std::string& args) {
    const bool byok = command == "byok_chat";
    EXPECT_TRUE(store::store_connection(store, {origin, "https://dash.test", byok ? "byok" : "key",
                                                byok ? "" : "qvt_test_0123456789", byok ? "pk" : "",
                                                byok ? "qv_mcp_key" : "", "m"}));
    platform::curl::CurlHttpTransportFactory http;
    shell::Services services{store, http, opener, tasks, test_settings(origin), kLimit};
    auto answer = fakes::invoke_and_wait(services, command, args, kLimit + kGrace);
    if (command == "hosted_chat") expect_question_recoverable(services);
    return answer;
  }

  // A paid question that failed stays stored, and the page gets it back to resend.
  void expect_question_recoverable(const shell::Services& services) {
    std::optional<Result<JsonValue>> pending;
    bridge::Call call;
    call.name = "pending_request";
    call.responder =
        bridge::Responder([&](Result<JsonValue> value) { pending.emplace(std::move(value)); });
    ASSERT_TRUE(shell::handle_invoke(call, services));
    ASSERT_TRUE(pending.has_value() && pending->has_value());
    EXPECT_EQ(pending->value(), JsonValue::parse(kHostedRequest));
  }

  platform::memory::MemoryCredentialStore store;
  fakes::RecordingUrlOpener opener;
  platform::TaskThreads tasks;
};

const std::string kConnectionFailed = std::string("error: ") + net::kConnectionFailed;

TEST_F(NetworkFaults, NobodyListening) {
  const std::string origin = "http://127.0.0.1:" + std::to_string(closed_port());
  for (const auto& command : kCommands) {
    SCOPED_TRACE(command.name);
    EXPECT_EQ(outcome(origin, command.name, command.args), kConnectionFailed);
  }
}

TEST_F(NetworkFaults, BrokenAndDrippingBodies) {
  struct Case {
    const char* name;
    std::function<FakeResponse()> response;
  } cases[] = {{"reset mid-body", reset_mid_body}, {"one byte a second", drip}};
  for (const auto& c : cases) {
    fakes::FakeHttpServer server;
    server.fallback([&](const fakes::RecordedRequest&) { return c.response(); });
    for (const auto& command : kCommands) {
      SCOPED_TRACE(std::string(c.name) + ", " + command.name);
      EXPECT_EQ(outcome(server.origin(), command.name, command.args),
                std::string("error: ") + command.broken_body);
    }
  }
}

TEST_F(NetworkFaults, SelfSignedCertificateIsRefused) {
  fakes::SelfSignedTlsServer server;
  ASSERT_NE(server.port(), 0) << "openssl s_server did not start";
  for (const auto& command : kCommands) {
    SCOPED_TRACE(command.name);
    EXPECT_EQ(outcome(server.origin(), command.name, command.args), kConnectionFailed);
  }
}

TEST_F(NetworkFaults, HugeResponseHeadIsRefused) {
  fakes::FakeHttpServer server;
  server.fallback([](const fakes::RecordedRequest&) { return huge_head(); });
  for (const auto& command : kCommands) {
    SCOPED_TRACE(command.name);
    EXPECT_EQ(outcome(server.origin(), command.name, command.args), kConnectionFailed);
  }
}

}  // namespace
}  // namespace kolva::faults
