// Runs the bring-your-own-key agent loop with the fuzzer's bytes as the model provider's
// replies, against an MCP endpoint that lists two allowed tools and answers every call. The
// input holds up to seven replies separated by the byte 0x1E; within a reply the byte 0x1F marks
// where one piece of the body ends and the next arrives (neither byte can stand raw in JSON, so
// no reply is lost to them). Beyond "no crash, no hang, no
// sanitizer report" it checks that the loop ends with an answer or one of its own failure
// texts, never asks the provider more than six times, calls at most twelve tools with one
// tool_start event before each, and sends the provider only well-formed JSON.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "agent/byok_agent.h"
#include "bridge/call.h"
#include "common/json.h"
#include "fuzz_check.h"
#include "in_memory_http.h"
#include "net/http.h"
#include "platform/memory/memory_credential_store.h"
#include "store/connection_store.h"

namespace {

using kolva::JsonValue;
using kolva::fuzz::one_of;
using kolva::fuzz::Reply;
using kolva::fuzz::require;

constexpr std::size_t kMaxReplies = 7;

// Counts the events of one question; every event must be a tool_start.
class CountingSink final : public kolva::bridge::ChannelSink {
 public:
  void message(std::uint64_t, const JsonValue& message) override {
    require(message.is_object() && message.value("type", "") == "tool_start",
            "only tool_start events");
    ++events;
  }
  void end(std::uint64_t) override {}
  int events = 0;
};

JsonValue mcp_result(const std::string& method) {
  if (method == "tools/list") {
    return {{"tools", JsonValue::array({{{"name", "run_sql"}, {"description", "SQL"}},
                                        {{"name", "list_games"}},
                                        {{"name", "drop_everything"}}})}};
  }
  if (method == "tools/call") {
    return {{"content", JsonValue::array({{{"type", "text"}, {"text", "42"}}})}};
  }
  return JsonValue::object();
}

struct Peers {
  std::vector<std::vector<std::string>> replies;  // the provider's replies, in pieces
  std::size_t provider_requests = 0;
  int tool_calls = 0;

  Reply answer(const kolva::platform::HttpRequestSpec& request) {
    const auto body = kolva::json_parse(request.body.value_or(""));
    require(body.has_value() && body->is_object(), "every request body is a JSON object");
    if (request.url.ends_with("/mcp")) {
      const auto method = body->value("method", "");
      if (method == "tools/call") ++tool_calls;
      const JsonValue message = {
          {"id", (*body)["id"]}, {"jsonrpc", "2.0"}, {"result", mcp_result(method)}};
      return {200, {kolva::dump_compact(message).value()}};
    }
    require(request.url.ends_with("/v1/messages"), "the provider's address");
    require(body->contains("messages") && (*body)["messages"].is_array(), "a messages array");
    if (provider_requests >= replies.size()) {
      ++provider_requests;
      return {500, {}};
    }
    return {200, replies[provider_requests++]};
  }
};

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::vector<std::vector<std::string>> split_replies(std::string_view input) {
  std::vector<std::vector<std::string>> replies;
  for (auto reply : split(input, '\x1e')) {
    if (replies.size() == kMaxReplies) break;
    std::vector<std::string> pieces;
    for (auto piece : split(reply, '\x1f')) {
      if (!piece.empty()) pieces.emplace_back(piece);
    }
    replies.push_back(std::move(pieces));
  }
  return replies;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Peers peers;
  peers.replies = split_replies(std::string_view(reinterpret_cast<const char*>(data), size));

  kolva::platform::memory::MemoryCredentialStore store;
  require(kolva::store::store_connection(store, {"https://api.test", "https://dash.test", "byok",
                                                 "", "pk", "qv_mcp_key", "model"})
              .has_value(),
          "the connection is stored");
  kolva::fuzz::InMemoryHttp http(
      [&](const kolva::platform::HttpRequestSpec& request) { return peers.answer(request); });
  auto sink = std::make_shared<CountingSink>();
  kolva::Result<std::string> answer = kolva::ErrorText("");
  {
    kolva::bridge::EventChannel events(sink);
    answer = kolva::agent::run_byok_agent(kolva::net::HttpEnvironment{http}, store,
                                          "https://provider.test", "How many players?",
                                          JsonValue::array(), events);
  }

  require(peers.provider_requests <= 6, "at most six provider requests");
  require(peers.tool_calls <= 12, "at most twelve tool calls");
  require(sink->events == peers.tool_calls, "one tool_start event before each tool call");
  if (!answer) {
    namespace agent = kolva::agent;
    require(one_of(answer.error().text(),
                   {agent::kSixStepLimit, agent::kInvalidProviderResponse,
                    agent::kMissingProviderContent, agent::kTwelveCallLimit,
                    agent::kInvalidToolName, agent::kUnavailableTool, agent::kProviderStopped,
                    "Server returned HTTP 500. Check connection, permissions and balance."}),
            "one of the loop's failure texts");
  }
  return 0;
}
