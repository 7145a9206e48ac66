/*
 * Finds the answer to one MCP request inside a reply text. A reply starting with "{" after leading
 * whitespace is parsed as one message. Any other text is read as an event stream, which yields one
 * parsed message per "data:" line. Either way only a message whose string id equals the request id
 * counts, and its error or result decides the outcome.
 */
#include "agent/mcp_response.h"

#include "common/utf8.h"

namespace kolva::agent {

std::optional<std::string_view> EventStreamMessages::next_line() {
  // A text ending in a line feed yields no empty last line: after "a\n", rest_ is empty and
  // reading stops.
  if (rest_.empty()) return std::nullopt;
  std::string_view line;
  if (auto feed = rest_.find('\n'); feed != std::string_view::npos) {
    line = rest_.substr(0, feed);
    rest_.remove_prefix(feed + 1);
  } else {
    line = rest_;
    rest_ = {};
  }
  // One trailing carriage return is removed, so CRLF lines read the same as LF lines.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::optional<JsonValue> EventStreamMessages::next() {
  static constexpr std::string_view kData = "data:";
  while (auto line = next_line()) {
    if (!line->starts_with(kData)) continue;
    // "data: {\"id\":\"x\"}" yields the object; "data: [partial" does not parse and the loop moves
    // to the next line.
    auto message = json_parse(text_trim(line->substr(kData.size())));
    if (message) return std::move(*message);
  }
  return std::nullopt;
}

namespace {

bool answers(const JsonValue& message, std::string_view request_id) {
  if (!message.is_object()) return false;
  auto id = message.find("id");
  return id != message.end() && id->is_string() && id->get_ref<const std::string&>() == request_id;
}

// The verdict of the message that answers the request.
Result<JsonValue> result_of(const JsonValue& message) {
  // An error member decides the outcome even when result is also present.
  if (message.contains("error")) return ErrorText(kMcpRejected);
  if (auto result = message.find("result"); result != message.end()) return *result;
  return ErrorText(kMissingMcpResult);
}

}  // namespace

Result<JsonValue> parse_mcp_response(std::string_view reply, std::string_view request_id) {
  // In single-message mode, a message with another id fails at once instead of being searched
  // past.
  if (text_trim_start(reply).starts_with('{')) {
    auto message = json_parse(reply);
    if (!message) return ErrorText(kInvalidMcpResponse);
    if (answers(*message, request_id)) return result_of(*message);
    return ErrorText(kMissingMcpResult);
  }
  auto messages = event_stream_messages(reply);
  // Notifications and messages for other ids are passed over; the first match decides.
  while (auto message = messages.next()) {
    if (answers(*message, request_id)) return result_of(*message);
  }
  return ErrorText(kMissingMcpResult);
}

}  // namespace kolva::agent
