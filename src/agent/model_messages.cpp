/*
 * Builds and reads the JSON values of the model provider exchange. Each builder makes a fresh
 * object and sets its members. reply_text reads a reply's content blocks back into one string. The
 * agent loop calls model_request_body on every step, conversation_message for each turn, and
 * tool_start_event and tool_result_block for each tool call.
 */
#include "agent/model_messages.h"

#include <utility>

namespace kolva::agent {

JsonValue model_request_body(std::string_view model, const JsonValue& messages,
                             const JsonValue& tools) {
  JsonValue body = JsonValue::object();
  body["max_tokens"] = kMaxOutputTokens;
  body["messages"] = messages;
  body["model"] = std::string(model);
  // The system prompt is sent again on every step, because each request carries the whole
  // conversation.
  body["system"] = std::string(kSystemPrompt);
  body["tools"] = tools;
  return body;
}

std::vector<std::string> collect_text_blocks(const JsonValue& content) {
  std::vector<std::string> texts;
  for (const auto& block : content) {
    if (!block.is_object()) continue;
    auto type = block.find("type");
    auto text = block.find("text");
    // Blocks of other types, such as tool_use, and text blocks whose text is missing or not a
    // string are skipped.
    if (type == block.end() || *type != "text" || text == block.end() || !text->is_string()) {
      continue;
    }
    texts.push_back(text->get<std::string>());
  }
  return texts;
}

std::string reply_text(const JsonValue& content) {
  std::string joined;
  bool first = true;
  for (auto& text : collect_text_blocks(content)) {
    // Texts "A" and "B" give "A\nB"; a single text is returned unchanged; none gives an empty
    // string.
    if (!first) joined += '\n';
    joined += text;
    first = false;
  }
  return joined;
}

JsonValue conversation_message(std::string_view role, JsonValue content) {
  JsonValue message = JsonValue::object();
  message["content"] = std::move(content);
  message["role"] = std::string(role);
  return message;
}

JsonValue tool_result_block(const JsonValue& tool_use, const JsonValue& mcp_result,
                            std::string output) {
  // A non-object result, or isError absent or holding any value other than the boolean true, gives
  // false.
  auto is_error = mcp_result.is_object() && mcp_result.contains("isError") &&
                  mcp_result["isError"] == JsonValue(true);
  JsonValue block = JsonValue::object();
  // The content is the compact JSON text of the whole MCP result.
  block["content"] = std::move(output);
  block["is_error"] = is_error;
  // The id comes from the tool_use block; a block without one gives a null id.
  block["tool_use_id"] = tool_use.value("id", JsonValue());
  block["type"] = "tool_result";
  return block;
}

JsonValue tool_start_event(std::string_view name) {
  JsonValue event = JsonValue::object();
  event["name"] = std::string(name);
  event["type"] = "tool_start";
  return event;
}

}  // namespace kolva::agent
