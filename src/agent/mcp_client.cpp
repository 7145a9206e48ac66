/*
 * Sends one JSON-RPC request to base + "/mcp" and returns the result for that request. The body
 * carries a new UUID as its id and is posted with the MCP key as bearer auth. The reply is read
 * chunk by chunk under a size cap and checked as UTF-8. It then goes to parse_mcp_response with
 * the same id, so only the matching reply counts.
 */
#include "agent/mcp_client.h"

#include <string>

#include "agent/mcp_response.h"
#include "common/utf8.h"
#include "platform/uuid.h"

namespace kolva::agent {

namespace {

JsonValue request_body(const std::string& id, std::string_view method, const JsonValue& params) {
  JsonValue body = JsonValue::object();
  body["id"] = id;
  body["jsonrpc"] = "2.0";
  body["method"] = std::string(method);
  body["params"] = params;
  return body;
}

// The whole body, counted as it arrives so that an oversized reply is refused early.
Result<std::string> read_reply(platform::HttpResponse& response) {
  std::string reply;
  while (true) {
    auto chunk = net::http_body_next_chunk(response);
    if (!chunk) return ErrorText(kMcpInterrupted);
    // A failed read gives the interrupted text; an empty optional marks the end of the body.
    if (!*chunk) return reply;
    reply += **chunk;
    // The size is checked after each append, so the reply can pass the cap by at most one chunk
    // before it is refused.
    if (reply.size() > kMaxMcpReplyBytes) return ErrorText(kMcpTooLarge);
  }
}

}  // namespace

Result<JsonValue> mcp_request(const net::HttpEnvironment& http, std::string_view method,
                              const JsonValue& params, const store::Config& config) {
  // The id is made before the request so that the same value can be matched in the reply.
  const std::string id = platform::uuid_v4();
  auto client = net::make_http_client(http);
  if (!client) return client.error();
  auto request = net::http_request(std::move(*client), "POST", config.base + "/mcp");
  net::http_bearer_auth(request, config.mcpKey);
  // Both types are accepted, so the service may answer with one JSON object or an event stream;
  // parse_mcp_response reads either.
  net::http_header(request, "Accept", "application/json, text/event-stream");
  net::http_header(request, "MCP-Protocol-Version", kMcpProtocolVersion);
  if (auto body = net::http_json_body(request, request_body(id, method, params)); !body) {
    return body.error();
  }
  auto response = net::send_checked(std::move(request));
  if (!response) return response.error();
  auto reply = read_reply(**response);
  if (!reply) return reply.error();
  if (!is_valid_utf8(*reply)) return ErrorText(kInvalidMcpEncoding);
  return parse_mcp_response(*reply, id);
}

}  // namespace kolva::agent
