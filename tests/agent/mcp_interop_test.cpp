// The MCP client and the agent loop against a real MCP server that none of us wrote: the
// official TypeScript SDK's Streamable HTTP transport in its stateless mode, in both of its
// response modes, reached over 127.0.0.1 through the real HTTP client.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "agent/byok_agent.h"
#include "agent/mcp_client.h"
#include "agent/mcp_response.h"
#include "agent/tool_allow_list.h"
#include "fakes/in_process_http.h"
#include "fakes/node_mcp_server.h"
#include "fakes/recording_channel.h"
#include "fakes/same_result.h"
#include "fakes/scripted_agent_peers.h"
#include "platform/curl/curl_http_transport.h"
#include "platform/memory/memory_credential_store.h"

namespace kolva::agent {
namespace {

using fakes::NodeMcpServer;

// An origin in the reserved .invalid domain, so no request to it can reach a real host;
// ProviderBeside recognises it by this prefix and answers from the scripted provider instead.
constexpr const char* kProviderOrigin = "http://provider.invalid";

// Requests to the provider's origin go to the scripted provider in this process; all others go
// out through the real HTTP client.
class ProviderBeside final : public platform::HttpTransportFactory {
 public:
  // Holds both references without owning them, so the real factory and the provider must outlive
  // this factory and every transport it builds.
  ProviderBeside(platform::HttpTransportFactory& real, fakes::ScriptedProvider& provider)
      : real_(real), provider_(provider) {}

  Result<std::unique_ptr<platform::HttpTransport>> build(
      std::chrono::milliseconds total_limit) override {
    // A real transport is built on every call, so if the real factory fails, the build fails even
    // when only provider requests would follow.
    auto transport = real_.build(total_limit);
    if (!transport) return transport.error();
    return std::unique_ptr<platform::HttpTransport>(
        new Transport(std::move(*transport), provider_));
  }

 private:
  class Transport final : public platform::HttpTransport {
   public:
    Transport(std::unique_ptr<platform::HttpTransport> real, fakes::ScriptedProvider& provider)
        : real_(std::move(real)), scripted_([&provider](const platform::HttpRequestSpec& request) {
            return provider.answer(request.body.value_or(""));
          }) {}
    Result<void> check_request(const platform::HttpRequestSpec& request) const override {
      // Provider requests are accepted here without consulting the real transport's check.
      if (request.url.starts_with(kProviderOrigin)) return ok();
      return real_->check_request(request);
    }
    Result<std::unique_ptr<platform::HttpResponse>> send(
        const platform::HttpRequestSpec& request) override {
      if (request.url.starts_with(kProviderOrigin)) {
        // Each provider request gets a fresh transport from the in-process fake, and the zero
        // limit is handed to it as given.
        auto transport = scripted_.build(std::chrono::milliseconds(0));
        return (*transport)->send(request);
      }
      return real_->send(request);
    }

   private:
    std::unique_ptr<platform::HttpTransport> real_;
    fakes::InProcessHttp scripted_;
  };

  platform::HttpTransportFactory& real_;
  fakes::ScriptedProvider& provider_;
};

class McpInteropTest : public ::testing::TestWithParam<NodeMcpServer::Mode> {
 protected:
  // Starts a fresh Node server for each test, in the response mode given by the parameter; a
  // failed start ends the test in SetUp before any call. The config points the MCP client at that
  // server's origin, and the keys and model are only test values.
  void SetUp() override {
    auto started = NodeMcpServer::start(GetParam());
    ASSERT_TRUE(started) << started.error().text();
    server = std::move(*started);
    config.base = server->origin();
    config.mode = "byok";
    config.mcpKey = "qv_mcp_interop";
    config.providerKey = "sk-interop";
    config.model = "claude-interop";
  }

  // Every request goes out through the real curl transport with a 20-second limit, taking its
  // origin and keys from config.
  Result<JsonValue> call(const char* method, const JsonValue& params) {
    return mcp_request({curl, std::chrono::seconds(20)}, method, params, config);
  }

  platform::curl::CurlHttpTransportFactory curl;
  std::unique_ptr<NodeMcpServer> server;
  store::Config config;
};

TEST_P(McpInteropTest, InitializeListAndCall) {
  auto initialized =
      call("initialize", *json_parse(R"({"capabilities":{},"clientInfo":)"
                                     R"({"name":"quorvantis-kolva","version":"0.1.0"},)"
                                     R"("protocolVersion":"2025-03-26"})"));
  ASSERT_TRUE(initialized) << initialized.error().text();
  EXPECT_EQ((*initialized)["protocolVersion"], "2025-03-26");
  EXPECT_EQ((*initialized)["serverInfo"]["name"], "kolva-interop");

  // The server lists three tools, but the allow list keeps only two of them, in the server's
  // order, and renames inputSchema to input_schema.
  auto listed = call("tools/list", JsonValue::object());
  ASSERT_TRUE(listed) << listed.error().text();
  ASSERT_TRUE((*listed)["tools"].is_array());
  EXPECT_EQ((*listed)["tools"].size(), 3u);
  auto offered = allowed_tool_definitions((*listed)["tools"]);
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0]["name"], "list_games");
  EXPECT_EQ(offered[0]["description"], "Lists the studio games");
  EXPECT_EQ(offered[0]["input_schema"]["properties"]["limit"]["type"], "integer");
  EXPECT_EQ(offered[1]["name"], "get_game_brief");

  struct Case {
    const char* name;
    const char* method;
    const char* params;
    Result<JsonValue> expected;
  } cases[] = {
      {"a tool that notifies before it answers", "tools/call",
       R"({"arguments":{"limit":1},"name":"list_games"})",
       *json_parse(R"({"content":[{"text":"[{\"id\":\"g1\",\"name\":\"Harbor Lights\"}]",)"
                   R"("type":"text"}]})")},
      {"a tool error", "tools/call", R"({"arguments":{"gameId":"g9"},"name":"get_game_brief"})",
       *json_parse(R"({"content":[{"text":"no such game","type":"text"}],"isError":true})")},
      {"arguments null", "tools/call", R"({"arguments":null,"name":"get_game_brief"})",
       ErrorText(kMcpRejected)},
      {"an unknown method", "resources/none", "{}", ErrorText(kMcpRejected)},
  };
  // The first case passes only if the client skips the notification the tool sends before its
  // answer. A tool error arrives as an ordinary result with isError true. Null arguments and an
  // unknown method are refused by the server and come back as kMcpRejected.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = call(c.method, *json_parse(c.params));
    EXPECT_TRUE(fakes::same_result(got, c.expected));
  }
}

TEST_P(McpInteropTest, TheAgentLoopAnswersWithTheServersTools) {
  platform::memory::MemoryCredentialStore credentials;
  // The agent reads its connection settings from the credential store, so the config is stored
  // there as JSON under this service and account.
  credentials.put("io.quorvantis.kolva", "connection", *store::config_to_json(config));
  fakes::ScriptedProvider provider;
  // Two provider turns: first a tool_use asking list_games for two games, then a final text. The
  // loop must call the MCP tool between them.
  provider.replies = {
      fakes::ScriptedProvider::reply("tool_use", {fakes::ScriptedProvider::tool_use_block(
                                                     "toolu_1", "list_games", {{"limit", 2}})}),
      fakes::ScriptedProvider::reply("end_turn",
                                     {fakes::ScriptedProvider::text_block("You have two games.")}),
  };
  // Provider traffic stays in this process, while MCP traffic to the Node server goes out over
  // curl.
  ProviderBeside http(curl, provider);
  auto sink = std::make_shared<fakes::RecordingChannelSink>();
  bridge::EventChannel events(sink);

  auto answer = run_byok_agent({http, std::chrono::seconds(20)}, credentials, kProviderOrigin,
                               "How many games?", JsonValue::array(), events);
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(*answer, "You have two games.");
  // Only one event reaches the channel: the tool_start for list_games.
  EXPECT_EQ(sink->messages,
            std::vector<std::string>{R"({"name":"list_games","type":"tool_start"})"});
  // The first provider request offered the two allowed tools. The second ends with the tool_result
  // for toolu_1, whose content carries the server's list_games text naming Moss & Iron.
  ASSERT_EQ(provider.received.size(), 2u);
  EXPECT_EQ(provider.received[0]["tools"].size(), 2u);
  const auto& result = provider.received[1]["messages"].back()["content"][0];
  EXPECT_EQ(result["is_error"], false);
  EXPECT_EQ(result["tool_use_id"], "toolu_1");
  EXPECT_NE(result["content"].get<std::string>().find("Moss & Iron"), std::string::npos);
}

// Runs every test once per response mode; the lambda gives the test names the suffixes Json and
// EventStream.
INSTANTIATE_TEST_SUITE_P(ResponseModes, McpInteropTest,
                         ::testing::Values(NodeMcpServer::Mode::json,
                                           NodeMcpServer::Mode::event_stream),
                         [](const auto& info) {
                           return info.param == NodeMcpServer::Mode::json ? "Json" : "EventStream";
                         });

}  // namespace
}  // namespace kolva::agent
