// The agent loop through the real HTTP client, with the scripted MCP endpoint and model provider
// served on 127.0.0.1.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "agent/byok_agent.h"
#include "agent/mcp_client.h"
#include "fakes/fake_http_server.h"
#include "fakes/recording_channel.h"
#include "fakes/same_result.h"
#include "fakes/scripted_agent_peers.h"
#include "platform/curl/curl_http_transport.h"
#include "platform/memory/memory_credential_store.h"
#include "store/connection_record.h"

namespace kolva::agent {
namespace {

using fakes::FakeHttpReply;
using fakes::ScriptedMcp;
using fakes::ScriptedProvider;

// Fixture that sends the agent's traffic through the real curl transport to a local fake server,
// which routes each request to the scripted MCP peer or the scripted provider; one origin serves
// both peers.
class ByokAgentHttpTest : public ::testing::Test {
 protected:
  // The saved connection points the service base at the server origin, so MCP requests reach it.
  // The headers checked later show that the fifth and sixth Config fields are the provider key and
  // the MCP key. Of the two listed tools, only run_sql is called by the tests below.
  void SetUp() override {
    fakes::serve_agent_peers(server, mcp, provider);
    store::Config config{server.origin(), "http://dashboard.test", "byok",       "",
                         "sk-http",       "qv_mcp_http",           "claude-http"};
    // The value is dereferenced, so config_to_json is assumed to succeed. It is stored under the
    // same service and account names that byok_agent_test uses for its saved connection.
    credentials.put("io.quorvantis.kolva", "connection", *store::config_to_json(config));
    mcp.tools = *json_parse(R"([{"name":"run_sql","description":"SQL"},{"name":"drop_all"}])");
  }

  // Each call builds a fresh EventChannel over the shared sink. The provider origin is also the
  // server origin, the timeout is twenty seconds and the history is always empty.
  Result<std::string> ask(const std::string& question) {
    bridge::EventChannel events(sink);
    return run_byok_agent({curl, std::chrono::seconds(20)}, credentials, server.origin(), question,
                          JsonValue::array(), events);
  }

  platform::curl::CurlHttpTransportFactory curl;
  platform::memory::MemoryCredentialStore credentials;
  ScriptedMcp mcp;
  ScriptedProvider provider;
  fakes::FakeHttpServer server;  // after the peers it serves, so that it stops first
  // The sink is shared, so events the channel writes during ask remain readable after the channel
  // goes out of scope.
  std::shared_ptr<fakes::RecordingChannelSink> sink =
      std::make_shared<fakes::RecordingChannelSink>();
};

// Each mode runs one tool step: initialize, tools/list, model, tools/call, model. That makes five
// requests, and the matching count of new connections shows that no connection is reused between
// them.
TEST_F(ByokAgentHttpTest, AnswersInBothMcpReplyModesWithAConnectionPerRequest) {
  for (auto mode : {ScriptedMcp::Mode::json, ScriptedMcp::Mode::event_stream}) {
    SCOPED_TRACE(mode == ScriptedMcp::Mode::json ? "json" : "event stream");
    mcp.mode = mode;
    mcp.received.clear();
    // Resetting the provider drops the replies and received bodies of the previous mode. The MCP
    // peer only clears its log, so the tools set in SetUp stay.
    provider = ScriptedProvider{};
    provider.replies = {
        ScriptedProvider::reply("tool_use", {ScriptedProvider::tool_use_block(
                                                "t1", "run_sql", {{"query", "select 1"}})}),
        ScriptedProvider::reply("end_turn", {ScriptedProvider::text_block("One row.")}),
    };
    // The server keeps counting across both modes, so only the difference from these snapshots is
    // checked.
    const auto requests_before = server.request_count();
    const auto connections_before = server.connection_count();

    auto answer = ask("How many rows?");
    ASSERT_TRUE(answer) << answer.error().text();
    EXPECT_EQ(*answer, "One row.");
    EXPECT_EQ(mcp.methods(), (std::vector<std::string>{"initialize", "tools/list", "tools/call"}));
    // The second model request ends with the tool_result whose content is the MCP result written
    // as compact JSON text.
    EXPECT_EQ(provider.received.at(1)["messages"].back()["content"][0]["content"],
              R"({"content":[{"text":"ran run_sql","type":"text"}],"isError":false})");
    EXPECT_EQ(server.request_count() - requests_before, 5u);
    EXPECT_EQ(server.connection_count() - connections_before, 5u);
  }
  // The recorded list holds both modes. Index 0 is the first initialize and index 2 is the first
  // model request, after initialize and tools/list.
  auto recorded = server.requests();
  const auto& mcp_request = recorded.at(0);
  EXPECT_EQ(mcp_request.path, "/mcp");
  EXPECT_EQ(mcp_request.header("Authorization"), "Bearer qv_mcp_http");
  EXPECT_EQ(mcp_request.header("Accept"), "application/json, text/event-stream");
  EXPECT_EQ(mcp_request.header("MCP-Protocol-Version"), "2025-03-26");
  EXPECT_EQ(mcp_request.header("Content-Type"), "application/json");
  const auto& model_request = recorded.at(2);
  EXPECT_EQ(model_request.path, "/v1/messages");
  EXPECT_EQ(model_request.header("x-api-key"), "sk-http");
  EXPECT_EQ(model_request.header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(model_request.header("Content-Type"), "application/json");
  // The provider is authenticated only by x-api-key, so the MCP bearer key must not appear on
  // model requests.
  EXPECT_EQ(model_request.header("Authorization"), std::nullopt);
}

TEST_F(ByokAgentHttpTest, EndsWithTheTextOfEachBrokenExchange) {
  // A matching MCP reply padded with spaces to `size` bytes, sent in `pieces` pieces.
  auto padded = [](const JsonValue& request, std::size_t size, std::size_t pieces) {
    // The id is copied from the request so that the padded reply still answers it.
    std::string text = *dump_compact(
        {{"jsonrpc", "2.0"}, {"id", request["id"]}, {"result", {{"tools", JsonValue::array()}}}});
    // Trailing spaces are JSON whitespace, so the size changes but the parsed reply does not.
    text.resize(size, ' ');
    FakeHttpReply reply;
    // The step is size / pieces + 1. For 1,000,000 in 9 pieces that is 111,112, which gives eight
    // full chunks and a last one of 111,104 bytes.
    const std::size_t step = size / pieces + 1;
    for (std::size_t at = 0; at < size; at += step) reply.chunks.push_back(text.substr(at, step));
    return reply;
  };
  struct Case {
    const char* name;
    // Returning nullopt lets the scripted MCP answer normally. A nullptr override leaves every MCP
    // method unchanged.
    std::function<std::optional<FakeHttpReply>(const JsonValue& request)> mcp_reply;
    std::vector<FakeHttpReply> provider_replies;
    Result<std::string> expected;
  } cases[] = {
      {"an MCP reply of exactly 1,000,000 bytes",
       [&](const JsonValue& request) -> std::optional<FakeHttpReply> {
         // Only tools/list is padded; initialize gets the normal reply. A reply exactly at the
         // bound passes and the model is asked once.
         if (request["method"] != "tools/list") return std::nullopt;
         return padded(request, 1'000'000, 9);
       },
       {ScriptedProvider::reply("end_turn", {ScriptedProvider::text_block("fine")})},
       std::string("fine")},
      {"an MCP reply of 1,000,001 bytes",
       [&](const JsonValue& request) -> std::optional<FakeHttpReply> {
         // One byte over fails with kMcpTooLarge before any model request, so this case scripts no
         // provider replies.
         if (request["method"] != "tools/list") return std::nullopt;
         return padded(request, 1'000'001, 9);
       },
       {},
       ErrorText(kMcpTooLarge)},
      {"an MCP reply cut off",
       [](const JsonValue& request) -> std::optional<FakeHttpReply> {
         if (request["method"] != "initialize") return std::nullopt;
         // Status 200 with a partial event-stream line; the third field makes the body break after
         // it, which surfaces as kMcpInterrupted.
         return FakeHttpReply{200, {"event: message\n"}, true};
       },
       {},
       ErrorText(kMcpInterrupted)},
      {"an MCP status 429",
       [](const JsonValue&) -> std::optional<FakeHttpReply> {
         // Every MCP request gets 429, so the very first one, initialize, already fails with the
         // status text.
         return FakeHttpReply{429, {}};
       },
       {},
       ErrorText("Server returned HTTP 429. Check connection, permissions and balance.")},
      {"a provider status 401",
       nullptr,
       {FakeHttpReply{401, {R"({"error":{}})"}}},
       ErrorText("Server returned HTTP 401. Check connection, permissions and balance.")},
      {"a provider reply cut off",
       nullptr,
       {FakeHttpReply{200, {R"({"content":[)"}, true}},
       ErrorText(kInvalidProviderResponse)},
      {"a provider reply that is no JSON",
       nullptr,
       {FakeHttpReply{200, {"<html></html>"}}},
       ErrorText(kInvalidProviderResponse)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The override stays set between cases, so each case assigns its own, including nullptr for
    // the provider cases.
    mcp.reply_override = c.mcp_reply;
    provider = ScriptedProvider{};
    provider.replies = c.provider_replies;
    auto answer = ask("q");
    EXPECT_TRUE(fakes::same_result(answer, c.expected));
  }
}

}  // namespace
}  // namespace kolva::agent
