#pragma once
// Reading the reply to one MCP request: either one JSON-RPC message, or an event stream whose
// "data:" lines each hold one message (notifications and other identifiers may come first).

#include <optional>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace kolva::agent {

inline constexpr const char* kInvalidMcpResponse = "Invalid MCP response";
inline constexpr const char* kMcpRejected =
    "MCP rejected the request. Check token permissions and MCP budget.";
inline constexpr const char* kMissingMcpResult = "Missing MCP result";

// The JSON messages of an event-stream text, one per "data:" line, read one at a time. Unlike the
// hosted answer's stream, the space after "data:" is optional, a line that does not parse is
// skipped, and the last line counts without a line feed. Lines are never joined.
class EventStreamMessages {
 public:
  explicit EventStreamMessages(std::string_view text) : rest_(text) {}
  // The next message, or std::nullopt after the last line.
  std::optional<JsonValue> next();

 private:
  std::optional<std::string_view> next_line();
  std::string_view rest_;
};

inline EventStreamMessages event_stream_messages(std::string_view text) {
  return EventStreamMessages(text);
}

// The `result` of the first message whose `id` is the string request_id, or the failure text.
Result<JsonValue> parse_mcp_response(std::string_view reply, std::string_view request_id);

}  // namespace kolva::agent
