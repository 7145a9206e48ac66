/*
 * Converts between the page's JSON texts and the back end's values. parse_page_message and
 * page_reply_text frame one command call, and channel_id reads a channel argument. ChannelBatch
 * gathers channel entries under its mutex, so producers on any thread can add while the UI thread
 * takes the whole batch as one array.
 */
#include "bridge/page_protocol.h"

namespace kolva::bridge {

Result<PageMessage> parse_page_message(std::string_view text) {
  auto value = json_parse(text);
  // Text that does not parse, a non-object, and a missing or non-string cmd all give the same
  // text.
  if (!value || !value->is_object() || !value->contains("cmd") || !value->at("cmd").is_string())
    return ErrorText("The page sent a message that is not a command");
  PageMessage message{value->at("cmd").get<std::string>(), JsonValue::object()};
  // A missing args member leaves the empty object; an args member that is not an object fails, and
  // the message names the command.
  if (value->contains("args")) {
    if (!value->at("args").is_object())
      return ErrorText("The arguments of command " + message.name + " are not a JSON object");
    message.args = std::move(value->at("args"));
  }
  return message;
}

std::string page_reply_text(const Result<JsonValue>& answer) {
  JsonValue reply = JsonValue::object();
  if (answer)
    reply["ok"] = *answer;
  else
    reply["error"] = answer.error().text();
  auto text = dump_compact(reply);
  if (text) return *text;
  // If the reply cannot be written, the page still gets an error object it can read.
  return R"({"error":"The answer could not be written as JSON"})";
}

Result<std::uint64_t> channel_id(const JsonValue& value) {
  // Exactly one member, "__channel", holding an unsigned integer: {"__channel":3} passes, while
  // {"__channel":3,"x":1} and {"__channel":-1} fail.
  if (value.is_object() && value.size() == 1 && value.contains("__channel")) {
    const JsonValue& id = value.at("__channel");
    if (id.is_number_unsigned()) return id.get<std::uint64_t>();
  }
  return ErrorText(invalid_type_message(value, "a channel"));
}

bool ChannelBatch::add_message(std::uint64_t index, const JsonValue& message) {
  auto text = dump_compact(message);
  // A message that cannot be written is delivered as null instead of being dropped, so the indexes
  // stay contiguous.
  return add(index, false, text ? *text : "null");
}

bool ChannelBatch::add_message_text(std::uint64_t index, std::string_view text) {
  return add(index, false, text);
}

bool ChannelBatch::add_end(std::uint64_t index) {
  return add(index, true, "null");
}

std::string ChannelBatch::take() {
  std::string items;
  {
    std::lock_guard lock(mutex_);
    // Swapping under the lock leaves items_ empty for the next adds and keeps the concatenation
    // outside the lock.
    items.swap(items_);
  }
  return "[" + items + "]";
}

bool ChannelBatch::add(std::uint64_t index, bool end, std::string_view message) {
  std::lock_guard lock(mutex_);
  // Only the first add after a take returns true; later adds join that same pending batch.
  // add(0,false,"{}") then add_end(1) makes take return "[[0,0,{}],[1,1,null]]".
  bool first = items_.empty();
  if (!first) items_ += ',';
  items_ += '[';
  items_ += std::to_string(index);
  items_ += end ? ",1," : ",0,";
  items_ += message;
  items_ += ']';
  return first;
}

}  // namespace kolva::bridge
