/*
 * Tests run_byok_agent and byok_chat with an in-process HTTP fake that routes each request by URL
 * to a scripted MCP peer or a scripted model provider, so nothing leaves the process. The fixture
 * saves a connection text in a memory credential store, lists every allowed tool, and each ask
 * builds a fresh event channel over a recording sink. The cases check what is refused before any
 * request, how history is trimmed and validated, how each provider stop reason and malformed reply
 * ends the run, the byte bounds, tool allow-listing, the step and call limits, and that MCP
 * failures and tool_start events reach the caller unchanged.
 */
#include "agent/byok_agent.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/mcp_client.h"
#include "agent/mcp_response.h"
#include "agent/model_messages.h"
#include "agent/tool_allow_list.h"
#include "fakes/in_process_http.h"
#include "fakes/recording_channel.h"
#include "fakes/same_result.h"
#include "fakes/scripted_agent_peers.h"
#include "net/http.h"
#include "platform/memory/memory_credential_store.h"

namespace kolva::agent {
namespace {

using fakes::FakeHttpReply;
using fakes::ScriptedMcp;
using fakes::ScriptedProvider;

using RecordingSink = fakes::RecordingChannelSink;

// Dereferences the parse result, so only valid JSON literals may be passed.
JsonValue parsed(const std::string& text) {
  return *json_parse(text);
}

// Only the mode varies between callers. The token is left empty, and the keys and model are
// checked against the outgoing requests below.
std::string connection_text(const std::string& mode) {
  return R"({"base":"http://service.test","dashboard":"http://dashboard.test","mode":")" + mode +
         R"(","token":"","providerKey":"sk-user","mcpKey":"qv_mcp_user","model":"claude-test"})";
}

// Gives every allowed tool a description and an input schema, so none is dropped when the tool
// list is filtered.
JsonValue all_allowed_tools() {
  JsonValue tools = JsonValue::array();
  for (auto name : kAllowedTools) {
    tools.push_back({{"name", std::string(name)},
                     {"description", "about " + std::string(name)},
                     {"inputSchema", {{"type", "object"}}}});
  }
  return tools;
}

JsonValue user(const std::string& content) {
  return {{"role", "user"}, {"content", content}};
}

// The credential store, both scripted peers and the HTTP fake live for one test. The tests reset
// the peers between cases themselves.
class ByokAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    save_connection("byok");
    mcp.tools = all_allowed_tools();
  }

  void save_connection(const std::string& mode) {
    credentials.put("io.quorvantis.kolva", "connection", connection_text(mode));
  }

  // A default history of {} is null and is replaced by an empty array. The provider base is a
  // fixed origin, separate from the service base in the connection.
  Result<std::string> ask(const std::string& question, const JsonValue& history = {}) {
    bridge::EventChannel events(sink);
    return run_byok_agent(net::HttpEnvironment{http}, credentials, "https://provider.test",
                          question, history.is_null() ? JsonValue::array() : history, events);
  }

  // The `messages` of the n-th model request.
  const JsonValue& sent_messages(std::size_t n) { return provider.received.at(n)["messages"]; }

  // Counts the tools/call entries among the recorded MCP methods. Each comparison adds 0 or 1.
  std::size_t tool_calls() const {
    std::size_t count = 0;
    for (const auto& method : mcp.methods()) count += method == "tools/call";
    return count;
  }

  platform::memory::MemoryCredentialStore credentials;
  ScriptedMcp mcp;
  ScriptedProvider provider;
  // Routes by URL to the MCP or provider fake. A request without a body is treated as an empty
  // one.
  fakes::InProcessHttp http{[this](const platform::HttpRequestSpec& request) {
    return fakes::route_agent_request(mcp, provider, request.url, request.body.value_or(""));
  }};
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

// delete_game is listed but not allowed, so only list_games is offered to the model. It has no
// inputSchema, so input_schema is sent as null.
TEST_F(ByokAgentTest, AnswersAfterOneToolStepInBothMcpReplyModes) {
  for (auto mode : {ScriptedMcp::Mode::json, ScriptedMcp::Mode::event_stream}) {
    SCOPED_TRACE(mode == ScriptedMcp::Mode::json ? "json" : "event stream");
    mcp = ScriptedMcp{};
    mcp.mode = mode;
    mcp.tools = parsed(R"([{"name":"delete_game"},{"name":"list_games","description":"Games"}])");
    provider = ScriptedProvider{};
    provider.replies = {
        ScriptedProvider::reply("tool_use", {ScriptedProvider::text_block("Let me look."),
                                             ScriptedProvider::tool_use_block(
                                                 "toolu_1", "list_games", {{"limit", 5}})}),
        ScriptedProvider::reply("end_turn", {ScriptedProvider::text_block("Two games.")}),
    };
    // The sink, the request log and the build count are reset so that each mode is checked on its
    // own.
    sink = std::make_shared<RecordingSink>();
    http.requests.clear();
    http.builds = 0;

    auto answer = ask("Which games?", JsonValue::array({user("hi")}));
    ASSERT_TRUE(answer) << answer.error().text();
    EXPECT_EQ(*answer, "Two games.");
    // Exactly one tool_start event is recorded, naming the tool, and the channel is ended once the
    // run finishes.
    EXPECT_EQ(sink->messages,
              std::vector<std::string>{R"({"name":"list_games","type":"tool_start"})"});
    EXPECT_TRUE(sink->ended);

    EXPECT_EQ(mcp.methods(), (std::vector<std::string>{"initialize", "tools/list", "tools/call"}));
    // The first MCP request is initialize with the client name and version; the second is
    // tools/list with empty params.
    EXPECT_EQ(mcp.received[0]["params"],
              parsed(R"({"capabilities":{},"clientInfo":{"name":"quorvantis-kolva",)"
                     R"("version":"0.1.0"},"protocolVersion":"2025-03-26"})"));
    EXPECT_EQ(mcp.received[1]["params"], JsonValue::object());
    EXPECT_EQ(mcp.received[2]["params"],
              parsed(R"({"arguments":{"limit":5},"name":"list_games"})"));

    ASSERT_EQ(provider.received.size(), 2u);
    const auto& first = provider.received[0];
    EXPECT_EQ(first["max_tokens"], 2048);
    EXPECT_EQ(first["model"], "claude-test");
    EXPECT_EQ(first["system"], std::string(kSystemPrompt));
    // The offered tool keeps its MCP description and has its inputSchema renamed to input_schema.
    EXPECT_EQ(first["tools"],
              parsed(R"([{"description":"Games","input_schema":null,"name":"list_games"}])"));
    EXPECT_EQ(first["messages"], parsed(R"([{"role":"user","content":"hi"},)"
                                        R"({"content":"Which games?","role":"user"}])"));
    const std::string tool_output =
        R"({"content":[{"text":"ran list_games","type":"text"}],"isError":false})";
    // The second request has four messages: the history message, the question, the assistant reply
    // with both of its blocks, and a user message holding the tool result.
    EXPECT_EQ(sent_messages(1).size(), 4u);
    EXPECT_EQ(sent_messages(1)[2]["role"], "assistant");
    EXPECT_EQ(sent_messages(1)[2]["content"].size(), 2u);
    EXPECT_EQ(sent_messages(1)[3], (JsonValue{{"content", JsonValue::array({{
                                                              {"content", tool_output},
                                                              {"is_error", false},
                                                              {"tool_use_id", "toolu_1"},
                                                              {"type", "tool_result"},
                                                          }})},
                                              {"role", "user"}}));

    // Three MCP calls and two model requests, each through a client of its own.
    EXPECT_EQ(http.builds, 5);
    // Index 2 is the first model request, after initialize and tools/list. The headers must appear
    // in exactly this order.
    const auto& model_request = http.requests[2];
    EXPECT_EQ(model_request.url, "https://provider.test/v1/messages");
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& header : model_request.headers)
      headers.emplace_back(header.name, header.value);
    EXPECT_EQ(headers, (std::vector<std::pair<std::string, std::string>>{
                           {"x-api-key", "sk-user"},
                           {"anthropic-version", "2023-06-01"},
                           {"Content-Type", "application/json"}}));
    // The body sent is the compact text of the request the provider parsed.
    EXPECT_EQ(*model_request.body, *dump_compact(first));
    EXPECT_EQ(http.requests[0].url, "http://service.test/mcp");
  }
}

// byok_chat returns the answer text wrapped as a JSON string value instead of a plain string.
TEST_F(ByokAgentTest, ByokChatAnswersTheTextAsAJsonString) {
  provider.replies = {ScriptedProvider::reply("end_turn", {ScriptedProvider::text_block("ok")})};
  bridge::EventChannel events(sink);
  auto answer = byok_chat(net::HttpEnvironment{http}, credentials, "https://provider.test", "q",
                          JsonValue::array(), events);
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(*answer, JsonValue("ok"));
}

// Every case must fail before any HTTP request is made. The missing connection is reported even
// though the question is blank, so the connection is checked first.
TEST_F(ByokAgentTest, RefusesBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    // An empty mode means no connection is saved at all.
    std::string mode;  // empty: no saved connection
    std::string question;
    std::string error;
  } cases[] = {
      {"no connection before a blank question", "", " ", "Connect your kolva first"},
      {"mode key", "key", "q", kInvalidByokRequest},
      {"mode signin", "signin", "q", kInvalidByokRequest},
      {"mode in upper case", "BYOK", "q", kInvalidByokRequest},
      {"empty question", "byok", "", kInvalidByokRequest},
      {"white space question", "byok", " \n\t\xE3\x80\x80", kInvalidByokRequest},
      {"20,001 bytes", "byok", std::string(20'001, 'a'), kInvalidByokRequest},
      {"20,001 bytes of which one is white space", "byok", std::string(20'000, 'a') + " ",
       kInvalidByokRequest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Erased first so the no-connection case really has none and earlier cases leave nothing
    // behind.
    credentials.erase("io.quorvantis.kolva", "connection");
    if (!c.mode.empty()) save_connection(c.mode);
    http.requests.clear();
    auto answer = ask(c.question);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text(), c.error);
    EXPECT_TRUE(http.requests.empty());
  }
}

TEST_F(ByokAgentTest, AQuestionOfExactly20000BytesIsSentUntrimmed) {
  provider.replies = {ScriptedProvider::reply("end_turn", JsonValue::array())};
  // 1 + 19,998 + 1 = 20,000 bytes, exactly the bound. The question is sent with its spaces, so it
  // is not trimmed.
  const std::string question = " " + std::string(19'998, 'a') + " ";
  auto answer = ask(question);
  ASSERT_TRUE(answer) << answer.error().text();
  // A final reply with no text blocks yields an empty answer, not an error.
  EXPECT_EQ(*answer, "");
  EXPECT_EQ(sent_messages(0).back()["content"], question);
}

// Only the last twelve history messages are validated and sent. This happens after initialize and
// tools/list, so those two MCP calls are made even when the history is refused.
TEST_F(ByokAgentTest, ChecksTheLastTwelveHistoryMessagesAfterTheMcpCalls) {
  auto twelve_good = [] {
    JsonValue history = JsonValue::array();
    for (int i = 0; i < 12; ++i) {
      history.push_back(i % 2 ? JsonValue{{"role", "assistant"}, {"content", "a"}} : user("u"));
    }
    return history;
  };
  auto with_last = [&](JsonValue last) {
    auto history = twelve_good();
    history[11] = std::move(last);
    return history;
  };
  auto bad_first_of_13 = twelve_good();
  bad_first_of_13.insert(bad_first_of_13.begin(), JsonValue("not a message"));
  auto bad_second_of_13 = twelve_good();
  // Inserting one user message at the front and then replacing index 1 puts the system message at
  // position 2 of 13. That position is among the last twelve, so the history fails.
  bad_second_of_13.insert(bad_second_of_13.begin(), user("ok"));
  bad_second_of_13[1] = JsonValue{{"role", "system"}, {"content", "x"}};

  struct Case {
    const char* name;
    JsonValue history;
    bool passes;
  } cases[] = {
      {"empty", JsonValue::array(), true},
      {"13 with a bad first one", bad_first_of_13, true},
      {"13 with a bad second one", bad_second_of_13, false},
      {"starts with the assistant and does not alternate",
       parsed(R"([{"role":"assistant","content":"a"},{"role":"assistant","content":"b"}])"), true},
      {"other members kept", with_last({{"role", "user"}, {"content", "u"}, {"extra", {1, 2}}}),
       true},
      {"empty content", with_last(user("")), true},
      {"content of 30,000 bytes", with_last(user(std::string(30'000, 'x'))), true},
      {"content of 30,001 bytes", with_last(user(std::string(30'001, 'x'))), false},
      {"role system", with_last({{"role", "system"}, {"content", "x"}}), false},
      {"role User", with_last({{"role", "User"}, {"content", "x"}}), false},
      {"role missing", with_last({{"content", "x"}}), false},
      {"content not a text", with_last({{"role", "user"}, {"content", JsonValue::array()}}), false},
      {"content missing", with_last({{"role", "user"}}), false},
      {"not an object", with_last(JsonValue::array({"user", "x"})), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mcp.received.clear();
    provider = ScriptedProvider{};
    provider.replies = {ScriptedProvider::reply("end_turn", {ScriptedProvider::text_block("ok")})};
    auto answer = ask("q", c.history);
    // Only initialize and tools/list, because every accepted run ends without a tool call.
    EXPECT_EQ(mcp.methods(), (std::vector<std::string>{"initialize", "tools/list"}));
    if (!c.passes) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error().text(), kInvalidHistory);
      EXPECT_TRUE(provider.received.empty());
      continue;
    }
    ASSERT_TRUE(answer) << answer.error().text();
    auto expected = JsonValue::array();
    // For 13 messages the first kept index is 1. For twelve or fewer, all are kept, then the
    // question is appended as a user message.
    auto first = c.history.size() > 12 ? c.history.size() - 12 : 0;
    for (auto i = first; i < c.history.size(); ++i) expected.push_back(c.history[i]);
    expected.push_back({{"content", "q"}, {"role", "user"}});
    EXPECT_EQ(sent_messages(0), expected);
  }
}

// Each case scripts the provider's replies and expects either the final text or an error, plus how
// many model requests were made.
TEST_F(ByokAgentTest, EndsWithTheTextOfEachProviderOutcome) {
  auto text = ScriptedProvider::text_block;
  auto tool = [](const char* id) { return ScriptedProvider::tool_use_block(id, "run_sql"); };
  struct Case {
    const char* name;
    std::vector<FakeHttpReply> replies;
    Result<std::string> expected;
    std::size_t requests;
  } cases[] = {
      {"end turn without text",
       {ScriptedProvider::reply("end_turn", JsonValue::array())},
       std::string(),
       1},
      {"two text blocks joined",
       {ScriptedProvider::reply("end_turn", {text("a"), tool("t"), text("b")})},
       std::string("a\nb"),
       1},
      {"only the final reply's text",
       {ScriptedProvider::reply("tool_use", {text("thinking"), tool("t1")}),
        ScriptedProvider::reply("end_turn", {text("final")})},
       std::string("final"),
       2},
      {"tool use without blocks asks again",
       {ScriptedProvider::reply("tool_use", {text("hm")}),
        ScriptedProvider::reply("end_turn", {text("done")})},
       std::string("done"),
       2},
      {"max tokens",
       {ScriptedProvider::reply("max_tokens", {text("half")})},
       ErrorText(kProviderStopped),
       1},
      {"missing stop reason",
       {ScriptedProvider::reply(JsonValue(), {text("x")})},
       ErrorText(kProviderStopped),
       1},
      {"stop reason not a text",
       {ScriptedProvider::reply(JsonValue(1), JsonValue::array())},
       ErrorText(kProviderStopped),
       1},
      {"no content",
       {FakeHttpReply{200, {R"({"stop_reason":"end_turn"})"}}},
       ErrorText(kMissingProviderContent),
       1},
      {"content not an array",
       {FakeHttpReply{200, {R"({"content":"text","stop_reason":"end_turn"})"}}},
       ErrorText(kMissingProviderContent),
       1},
      {"reply not an object", {FakeHttpReply{200, {"[]"}}}, ErrorText(kMissingProviderContent), 1},
      {"reply not JSON", {FakeHttpReply{200, {"<html>"}}}, ErrorText(kInvalidProviderResponse), 1},
      {"empty reply", {FakeHttpReply{204, {}}}, ErrorText(kInvalidProviderResponse), 1},
      {"body breaks", {FakeHttpReply{200, {"{"}, true}}, ErrorText(kInvalidProviderResponse), 1},
      {"status 401",
       {FakeHttpReply{401, {"{}"}}},
       ErrorText("Server returned HTTP 401. Check connection, permissions and balance."),
       1},
      {"status 400 on the second request",
       {ScriptedProvider::reply("tool_use", {tool("t1")}), FakeHttpReply{400, {"{}"}}},
       ErrorText("Server returned HTTP 400. Check connection, permissions and balance."),
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    provider = ScriptedProvider{};
    provider.replies = c.replies;
    auto answer = ask("q");
    EXPECT_TRUE(fakes::same_result(answer, c.expected));
    EXPECT_EQ(provider.received.size(), c.requests);
  }
}

TEST_F(ByokAgentTest, AProviderReplyOfTheBoundPassesAndOneBytePastIsInvalid) {
  const FakeHttpReply reply =
      ScriptedProvider::reply("end_turn", {ScriptedProvider::text_block("answer")});
  // The room is the bound minus the JSON reply, so padding it with `room` spaces makes the body
  // exactly net::kMaxWholeBodyBytes.
  const std::size_t room = net::kMaxWholeBodyBytes - reply.chunks.at(0).size();
  struct Case {
    const char* name;
    std::size_t padding;  // spaces after the reply's JSON
    Result<std::string> expected;
  } cases[] = {
      {"exactly the bound", room, std::string("answer")},
      {"one byte past the bound", room + 1, ErrorText(kInvalidProviderResponse)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    provider = ScriptedProvider{};
    provider.replies = {reply};
    // The padding is sent as its own chunk after the JSON, so the bound is checked on the joined
    // body.
    provider.replies[0].chunks.push_back(std::string(c.padding, ' '));
    EXPECT_TRUE(fakes::same_result(ask("q"), c.expected));
  }
}

// Even with no tool_use blocks, a user message with an empty content array is appended before the
// model is asked again.
TEST_F(ByokAgentTest, AToolUseWithoutBlocksAppendsAnEmptyToolResultMessage) {
  provider.replies = {ScriptedProvider::reply("tool_use", {ScriptedProvider::text_block("hm")}),
                      ScriptedProvider::reply("end_turn", JsonValue::array())};
  ASSERT_TRUE(ask("q"));
  EXPECT_EQ(sent_messages(1),
            parsed(R"([{"content":"q","role":"user"},)"
                   R"({"content":[{"text":"hm","type":"text"}],"role":"assistant"},)"
                   R"({"content":[],"role":"user"}])"));
  EXPECT_EQ(tool_calls(), 0u);
}

// A tool must be both on the allow list and listed by the MCP server. A missing or non-string name
// is refused before that check. In every case no tool_start is emitted and no tools/call is sent.
TEST_F(ByokAgentTest, RefusesToolsThatAreNotOffered) {
  struct Case {
    const char* name;
    const char* listed;
    JsonValue block;
    std::string error;
  } cases[] = {
      {"no allowed tool listed", R"([{"name":"drop_table"}])",
       ScriptedProvider::tool_use_block("t", "run_sql"), kUnavailableTool},
      {"allowed but not listed", R"([{"name":"list_games"}])",
       ScriptedProvider::tool_use_block("t", "run_sql"), kUnavailableTool},
      {"listed but not allowed", R"([{"name":"drop_table"}])",
       ScriptedProvider::tool_use_block("t", "drop_table"), kUnavailableTool},
      {"name missing",
       R"([{"name":"run_sql"}])",
       {{"type", "tool_use"}, {"id", "t"}},
       kInvalidToolName},
      {"name not a text",
       R"([{"name":"run_sql"}])",
       {{"type", "tool_use"}, {"id", "t"}, {"name", 1}},
       kInvalidToolName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mcp.received.clear();
    mcp.tools = parsed(c.listed);
    provider = ScriptedProvider{};
    provider.replies = {ScriptedProvider::reply("tool_use", {c.block})};
    sink = std::make_shared<RecordingSink>();
    auto answer = ask("q");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text(), c.error);
    EXPECT_TRUE(sink->messages.empty());
    EXPECT_EQ(tool_calls(), 0u);
  }
}

TEST_F(ByokAgentTest, AnEmptyToolListOffersNoTools) {
  // drop_table is not allowed and the other entry has no name, so an empty tools array is sent.
  mcp.tools = parsed(R"([{"name":"drop_table"},{"description":"no name"}])");
  provider.replies = {ScriptedProvider::reply("end_turn", JsonValue::array())};
  ASSERT_TRUE(ask("q"));
  EXPECT_EQ(provider.received[0]["tools"], JsonValue::array());
}

// Every reply asks for one tool, so six requests run six calls and emit six tool_start events. The
// seventh reply is never requested and the run fails with kSixStepLimit.
TEST_F(ByokAgentTest, StopsAtSixModelRequests) {
  for (int i = 0; i < 7; ++i) {
    provider.replies.push_back(ScriptedProvider::reply(
        "tool_use", {ScriptedProvider::tool_use_block("t" + std::to_string(i), "run_sql")}));
  }
  auto answer = ask("q");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text(), kSixStepLimit);
  EXPECT_EQ(provider.received.size(), 6u);
  EXPECT_EQ(tool_calls(), 6u);
  EXPECT_EQ(sink->messages.size(), 6u);
}

// The twelve-call limit counts every call of the question across replies. Seven then six reaches
// thirteen on the sixth block of the second reply. Twelve calls run and the thirteenth is refused
// before its tool_start.
TEST_F(ByokAgentTest, StopsAtTheThirteenthToolCallOfTheQuestion) {
  auto blocks = [](int count) {
    JsonValue content = JsonValue::array();
    for (int i = 0; i < count; ++i) {
      content.push_back(ScriptedProvider::tool_use_block("t" + std::to_string(i), "list_games"));
    }
    return content;
  };
  struct Case {
    const char* name;
    std::vector<FakeHttpReply> replies;
  } cases[] = {
      {"thirteen in one reply", {ScriptedProvider::reply("tool_use", blocks(13))}},
      {"seven then six",
       {ScriptedProvider::reply("tool_use", blocks(7)),
        ScriptedProvider::reply("tool_use", blocks(6))}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mcp.received.clear();
    provider = ScriptedProvider{};
    provider.replies = c.replies;
    sink = std::make_shared<RecordingSink>();
    auto answer = ask("q");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text(), kTwelveCallLimit);
    EXPECT_EQ(tool_calls(), 12u);
    EXPECT_EQ(sink->messages.size(), 12u);
  }
}

// Twelve calls in one reply are within the limit. All twelve results go back in one user message,
// in block order.
TEST_F(ByokAgentTest, TwelveCallsInOneReplyPass) {
  JsonValue content = JsonValue::array();
  for (int i = 0; i < 12; ++i) {
    content.push_back(ScriptedProvider::tool_use_block("t" + std::to_string(i), "run_sql"));
  }
  provider.replies = {ScriptedProvider::reply("tool_use", content),
                      ScriptedProvider::reply("end_turn", {ScriptedProvider::text_block("ok")})};
  auto answer = ask("q");
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(sent_messages(1).back()["content"].size(), 12u);
  EXPECT_EQ(sent_messages(1).back()["content"][11]["tool_use_id"], "t11");
}

TEST_F(ByokAgentTest, HandsEachToolOutputBackWithinTheLimit) {
  // A result whose compact JSON text is exactly `size` bytes.
  auto result_of_size = [](std::size_t size) {
    // The frame of compact JSON around the string is 14 bytes, so 100,000 needs 99,986 x
    // characters. x needs no escaping, so the text is exactly that size.
    const std::size_t frame = std::string(R"({"content":""})").size();
    return JsonValue{{"content", std::string(size - frame, 'x')}};
  };
  struct Case {
    const char* name;
    JsonValue result;
    JsonValue block;
    // Holds either the expected is_error flag or the error the run should end with.
    Result<bool> is_error;
  } cases[] = {
      {"exactly 100,000 bytes", result_of_size(100'000),
       ScriptedProvider::tool_use_block("t", "run_sql"), false},
      {"100,001 bytes", result_of_size(100'001), ScriptedProvider::tool_use_block("t", "run_sql"),
       ErrorText(kToolOutputTooLarge)},
      {"isError true", {{"isError", true}}, ScriptedProvider::tool_use_block("t", "run_sql"), true},
      {"isError as a text",
       {{"isError", "true"}},
       ScriptedProvider::tool_use_block("t", "run_sql"),
       false},
      {"null result", JsonValue(), ScriptedProvider::tool_use_block("t", "run_sql"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Captures the case by reference; the reference is only used inside the ask below.
    mcp.call_result = [&](const JsonValue&) { return c.result; };
    provider = ScriptedProvider{};
    provider.replies = {ScriptedProvider::reply("tool_use", {c.block}),
                        ScriptedProvider::reply("end_turn", JsonValue::array())};
    auto answer = ask("q");
    ASSERT_EQ(answer.has_value(), c.is_error.has_value())
        << (answer ? *answer : answer.error().text());
    if (!answer) {
      EXPECT_EQ(answer.error(), c.is_error.error());
      EXPECT_EQ(provider.received.size(), 1u);
      continue;
    }
    const auto& result = sent_messages(1).back()["content"][0];
    EXPECT_EQ(result["content"], *dump_compact(c.result));
    EXPECT_EQ(result["is_error"], *c.is_error);
  }
}

// A tool_use block without input or id sends null arguments to MCP and a null tool_use_id back to
// the model.
TEST_F(ByokAgentTest, ABlockWithoutInputOrIdGivesNulls) {
  provider.replies = {
      ScriptedProvider::reply("tool_use", {{{"type", "tool_use"}, {"name", "get_game_brief"}}}),
      ScriptedProvider::reply("end_turn", JsonValue::array())};
  ASSERT_TRUE(ask("q"));
  EXPECT_EQ(mcp.received.back()["params"], parsed(R"({"arguments":null,"name":"get_game_brief"})"));
  EXPECT_EQ(sent_messages(1).back()["content"][0]["tool_use_id"], JsonValue());
}

// MCP failures end the run with their own error text. A failing initialize or tools/list stops
// before any model request; a failing tools/call comes after one.
TEST_F(ByokAgentTest, PassesMcpFailuresOnUnchanged) {
  // A reply to the request whose method fails, with the given members beside jsonrpc and id.
  using Reply = std::function<FakeHttpReply(const JsonValue& id)>;
  // Builds a 200 reply that answers the request's id and adds the given members, such as result or
  // error.
  auto message = [](const char* members) -> Reply {
    return [members](const JsonValue& id) {
      return FakeHttpReply{200,
                           {R"({"jsonrpc":"2.0","id":)" + *dump_compact(id) + "," + members + "}"}};
    };
  };
  struct Case {
    const char* name;
    std::string failing_method;
    Reply reply;
    std::string error;
    std::size_t model_requests;
    // Whether the page was told of the tool; it is told before the call, so also of a call
    // that fails.
    bool tool_started = false;
  } cases[] = {
      {"initialize refused", "initialize",
       [](auto&) {
         return FakeHttpReply{401, {}};
       },
       "Server returned HTTP 401. Check connection, permissions and balance.", 0},
      {"initialize rejected", "initialize", message(R"("error":{"code":-1})"), kMcpRejected, 0},
      {"tools/list result null", "tools/list", message(R"("result":null)"), kInvalidToolList, 0},
      {"tools/list without tools", "tools/list", message(R"("result":{})"), kInvalidToolList, 0},
      {"tools/list with tools of another kind", "tools/list",
       message(R"("result":{"tools":{"name":"run_sql"}})"), kInvalidToolList, 0},
      {"tools/call breaks", "tools/call",
       [](auto&) {
         return FakeHttpReply{200, {"{"}, true};
       },
       kMcpInterrupted, 1, true},
      {"tools/call rejected", "tools/call", message(R"("error":null)"), kMcpRejected, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mcp.received.clear();
    sink = std::make_shared<RecordingSink>();
    std::optional<std::vector<std::string>> events_at_tool_call;
    // Records the sink at the moment tools/call reaches the fake. This shows tool_start is emitted
    // before the call, so it also appears for a call that fails.
    mcp.reply_override = [&](const JsonValue& request) -> std::optional<FakeHttpReply> {
      if (request["method"] == "tools/call") events_at_tool_call = sink->messages;
      if (request["method"] != c.failing_method) return std::nullopt;
      return c.reply(request["id"]);
    };
    provider = ScriptedProvider{};
    provider.replies = {
        ScriptedProvider::reply("tool_use", {ScriptedProvider::tool_use_block("t", "run_sql")})};
    auto answer = ask("q");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text(), c.error);
    EXPECT_EQ(provider.received.size(), c.model_requests);
    const auto started = c.tool_started
                             ? std::vector<std::string>{R"({"name":"run_sql","type":"tool_start"})"}
                             : std::vector<std::string>{};
    EXPECT_EQ(sink->messages, started);
    if (events_at_tool_call) {
      EXPECT_EQ(*events_at_tool_call, started) << "the page hears of the tool while it runs";
    }
  }
}

}  // namespace
}  // namespace kolva::agent
