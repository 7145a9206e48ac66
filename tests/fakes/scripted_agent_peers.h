#pragma once
// The two peers of the agent loop, scripted for tests: an MCP endpoint that answers
// `initialize`, `tools/list` and `tools/call` as one JSON message or as an event stream (with a
// notification and a message for another request before the answer), and a model provider that
// gives a fixed sequence of replies. Both record every request body they receive. They answer
// plain (path, body) requests, so any transport can carry them.

#include <functional>
#include <string>
#include <vector>

#include "common/json.h"
#include "fakes/fake_http_server.h"
#include "fakes/in_process_http.h"

namespace kolva::fakes {

class ScriptedMcp {
 public:
  enum class Mode { json, event_stream };

  Mode mode = Mode::json;
  // The `tools` member of the tools/list result.
  JsonValue tools = JsonValue::array();
  // The result of a tools/call, given its params; by default a text content naming the tool.
  std::function<JsonValue(const JsonValue& params)> call_result;
  // A reply that replaces the scripted one for a request (a status, a broken body, raw bytes).
  std::function<std::optional<FakeHttpReply>(const JsonValue& request)> reply_override;

  // Every request body received, parsed, in order.
  std::vector<JsonValue> received;

  FakeHttpReply answer(const std::string& body);
  std::vector<std::string> methods() const;
};

class ScriptedProvider {
 public:
  // The replies given in order; a request past the end gets status 500.
  std::vector<FakeHttpReply> replies;
  // Every request body received, parsed, in order.
  std::vector<JsonValue> received;

  FakeHttpReply answer(const std::string& body);

  // A reply of the Messages API with the given stop reason and content blocks.
  static FakeHttpReply reply(const JsonValue& stop_reason, JsonValue content);
  static JsonValue text_block(const std::string& text);
  static JsonValue tool_use_block(const std::string& id, const std::string& name,
                                  JsonValue input = JsonValue::object());
};

// Sends "/mcp" requests to the MCP endpoint and "/v1/messages" requests to the provider.
FakeHttpReply route_agent_request(ScriptedMcp& mcp, ScriptedProvider& provider,
                                  const std::string& path, const std::string& body);

// Serves both peers on a test HTTP server on 127.0.0.1: POST "/mcp" and POST "/v1/messages",
// each reply sent chunked in its pieces and cut off where its body breaks. Both peers must
// outlive the server.
void serve_agent_peers(FakeHttpServer& server, ScriptedMcp& mcp, ScriptedProvider& provider);

}  // namespace kolva::fakes
