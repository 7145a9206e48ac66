/*
 * Answers the agent loop's two peers from scripts. `ScriptedMcp::answer` parses the JSON-RPC body,
 * records it, and then either applies `reply_override` or builds a reply by method, in JSON or
 * event-stream form. `ScriptedProvider::answer` returns its scripted replies by request count.
 * `route_agent_request` picks a peer by path for in-process transports. `serve_agent_peers` does
 * the same on a test HTTP server and converts each `FakeHttpReply` into a streamed `FakeResponse`.
 */
#include "fakes/scripted_agent_peers.h"

namespace kolva::fakes {

namespace {

FakeHttpReply text_reply(std::uint16_t status, std::string text) {
  FakeHttpReply reply;
  reply.status = status;
  reply.chunks.push_back(std::move(text));
  return reply;
}

JsonValue default_call_result(const JsonValue& params) {
  return {{"content", JsonValue::array({{{"type", "text"},
                                         {"text", "ran " + params.value("name", std::string())}}})},
          {"isError", false}};
}

}  // namespace

FakeHttpReply ScriptedMcp::answer(const std::string& body) {
  auto request = json_parse(body);
  // A body that does not parse, or that is not a JSON object, gets status 400 and is not recorded
  // in `received`.
  if (!request || !request->is_object()) return text_reply(400, "not JSON-RPC");
  received.push_back(*request);
  const std::string method = request->value("method", std::string());
  // The override sees the request only after it has been recorded. An empty optional falls through
  // to the scripted reply.
  if (reply_override) {
    if (auto replaced = reply_override(*request)) return *replaced;
  }
  JsonValue result;
  if (method == "initialize") {
    result = {{"protocolVersion", "2025-03-26"},
              {"capabilities", {{"tools", JsonValue::object()}}},
              {"serverInfo", {{"name", "scripted-mcp"}, {"version", "1"}}}};
  } else if (method == "tools/list") {
    result = {{"tools", tools}};
  } else if (method == "tools/call") {
    // A request without `params` passes an empty object, so the default result names the tool ""
    // when `name` is missing too.
    auto params = request->value("params", JsonValue::object());
    result = call_result ? call_result(params) : default_call_result(params);
  } else {
    // An unknown method gets status 200 carrying a JSON-RPC error with code -32601 and the
    // request's `id`; the status itself stays 200.
    return text_reply(200, *dump_compact({{"jsonrpc", "2.0"},
                                          {"id", (*request)["id"]},
                                          {"error", {{"code", -32601}, {"message", "no"}}}}));
  }
  auto message = *dump_compact({{"jsonrpc", "2.0"}, {"id", (*request)["id"]}, {"result", result}});
  // In JSON mode the whole reply is one chunk holding the message.
  if (mode == Mode::json) return text_reply(200, message);
  auto progress = *dump_compact(
      {{"jsonrpc", "2.0"}, {"method", "notifications/progress"}, {"params", {{"progress", 1}}}});
  auto other = *dump_compact({{"jsonrpc", "2.0"}, {"id", "another-request"}, {"result", 0}});
  FakeHttpReply reply;
  // There are three server-sent events, each in its own chunk: a progress notification without an
  // id, a response with a different id, and then the real answer, which is the only event with an
  // `id:` line. A client must skip the first two to find its result.
  reply.chunks = {"event: message\ndata: " + progress + "\n\n",
                  "event: message\ndata: " + other + "\n\n",
                  "id: 1\nevent: message\ndata: " + message + "\n\n"};
  return reply;
}

std::vector<std::string> ScriptedMcp::methods() const {
  std::vector<std::string> names;
  for (const auto& request : received) names.push_back(request.value("method", std::string()));
  return names;
}

FakeHttpReply ScriptedProvider::answer(const std::string& body) {
  auto request = json_parse(body);
  // A body that does not parse is still recorded, as a null value, so that the count of received
  // requests stays in step with `replies`.
  received.push_back(request ? *request : JsonValue());
  // With two replies scripted, the third request makes `received.size()` equal 3, which is past 2,
  // so it gets 500.
  if (received.size() > replies.size()) return text_reply(500, "no scripted reply");
  return replies[received.size() - 1];
}

FakeHttpReply ScriptedProvider::reply(const JsonValue& stop_reason, JsonValue content) {
  JsonValue message = {{"id", "msg_1"},       {"type", "message"},
                       {"role", "assistant"}, {"content", std::move(content)},
                       {"model", "scripted"}, {"usage", {{"input_tokens", 1}}}};
  // A null stop reason leaves the `stop_reason` field out of the message entirely.
  if (!stop_reason.is_null()) message["stop_reason"] = stop_reason;
  return text_reply(200, *dump_compact(message));
}

JsonValue ScriptedProvider::text_block(const std::string& text) {
  return {{"type", "text"}, {"text", text}};
}

JsonValue ScriptedProvider::tool_use_block(const std::string& id, const std::string& name,
                                           JsonValue input) {
  return {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", std::move(input)}};
}

FakeHttpReply route_agent_request(ScriptedMcp& mcp, ScriptedProvider& provider,
                                  const std::string& path, const std::string& body) {
  // Matching is by suffix, so any path prefix before "/mcp" or "/v1/messages" reaches the same
  // peer.
  if (path.ends_with("/mcp")) return mcp.answer(body);
  if (path.ends_with("/v1/messages")) return provider.answer(body);
  return text_reply(404, "not found");
}

namespace {

// Each chunk becomes one body piece under a fixed JSON content type. `body_breaks` makes the
// server close the connection after the last piece instead of completing the body.
FakeResponse served(const FakeHttpReply& reply) {
  std::vector<BodyPiece> pieces;
  for (const auto& chunk : reply.chunks) pieces.push_back({chunk});
  return FakeResponse::stream(
      reply.status, {{"Content-Type", "application/json"}}, std::move(pieces),
      reply.body_breaks ? FakeResponse::Ending::close : FakeResponse::Ending::complete);
}

}  // namespace

// Both handlers capture the peers by reference, which is why the peers must outlive the server.
void serve_agent_peers(FakeHttpServer& server, ScriptedMcp& mcp, ScriptedProvider& provider) {
  server.route("POST", "/mcp",
               [&mcp](const RecordedRequest& request) { return served(mcp.answer(request.body)); });
  server.route("POST", "/v1/messages", [&provider](const RecordedRequest& request) {
    return served(provider.answer(request.body));
  });
}

}  // namespace kolva::fakes
