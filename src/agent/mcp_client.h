#pragma once
// One call to the service's MCP endpoint: JSON-RPC 2.0 over HTTP POST to base + "/mcp". Every
// call is a fresh request with a fresh identifier and a fresh client; nothing is kept between
// calls and no response header is read.

#include <cstddef>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "net/http.h"
#include "store/connection_record.h"

namespace kolva::agent {

inline constexpr const char* kMcpProtocolVersion = "2025-03-26";
inline constexpr std::size_t kMaxMcpReplyBytes = 1'000'000;

inline constexpr const char* kMcpInterrupted = "MCP connection interrupted";
inline constexpr const char* kMcpTooLarge = "MCP result exceeds desktop limit";
inline constexpr const char* kInvalidMcpEncoding = "Invalid MCP encoding";

// The `result` of the reply to this request (null included), or the failure text.
Result<JsonValue> mcp_request(const net::HttpEnvironment& http, std::string_view method,
                              const JsonValue& params, const store::Config& config);

}  // namespace kolva::agent
