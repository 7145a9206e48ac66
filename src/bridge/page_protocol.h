#pragma once
// The page bridge's protocol, the same for every web-view shell: the page's command message,
// the reply the bridge reads, the channel object that travels in the arguments, and the batch
// in which a channel's messages reach the page. A shell backend only moves these texts.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace kolva::bridge {

// One page message: {"cmd": name, "args": {...}} as JSON text.
struct PageMessage {
  std::string name;
  JsonValue args;
};
// The command name and its arguments, or an error for a message that is no such object.
Result<PageMessage> parse_page_message(std::string_view text);

// The reply text the bridge reads: {"ok": value} or {"error": text}.
std::string page_reply_text(const Result<JsonValue>& answer);

// The page's id of the channel object {"__channel": id} passed as an argument value, or the
// shell's message for a value that is no channel object.
Result<std::uint64_t> channel_id(const JsonValue& value);

// The messages of one channel waiting for the page: entries [index,end,message] gathered into
// one JSON array text, so that what arrives while the UI thread is busy reaches the page in one
// call. Any thread adds; the UI thread takes.
class ChannelBatch {
 public:
  // Each returns true when the batch was empty before: the caller schedules one delivery.
  bool add_message(std::uint64_t index, const JsonValue& message);
  // A message already written as compact JSON text (ChannelSink::message_text), taken as it is.
  bool add_message_text(std::uint64_t index, std::string_view text);
  // The end of the channel: index is the number after the last message.
  bool add_end(std::uint64_t index);
  // The entries so far as a JSON array text; the batch is empty afterwards.
  std::string take();

 private:
  bool add(std::uint64_t index, bool end, std::string_view message);

  std::mutex mutex_;
  std::string items_;  // "[index,end,message]" entries joined by ","
};

}  // namespace kolva::bridge
