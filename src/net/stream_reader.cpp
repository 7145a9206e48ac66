#include "net/stream_reader.h"

#include <cstring>

#include "common/json.h"
#include "common/utf8.h"

namespace kolva::net {

namespace {

constexpr std::string_view kDataPrefix = "data: ";

// The offset of the first line feed at or after `from`, or npos.
std::size_t find_line_feed(std::string_view text, std::size_t from) {
  const void* found = std::memchr(text.data() + from, '\n', text.size() - from);
  if (found == nullptr) return std::string_view::npos;
  return static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

// The value's member "type" when it is a text, else empty.
std::string_view event_type(const JsonValue& value) {
  if (!value.is_object()) return {};
  auto found = value.find("type");
  if (found == value.end() || !found->is_string()) return {};
  return found->get_ref<const std::string&>();
}

}  // namespace

Result<void> StreamReader::take_chunk(std::string_view chunk) {
  // Counted before any line is taken out: the unconsumed remainder plus the whole new chunk.
  if (pending_.size() + chunk.size() > kMaxStreamBuffer) return ErrorText(kResponseTooLarge);

  std::size_t start = 0;
  if (!pending_.empty()) {
    // The pending bytes hold no line feed, so only the new chunk needs searching.
    const std::size_t end = find_line_feed(chunk, 0);
    if (end == std::string_view::npos) {
      pending_.append(chunk);
      return ok();
    }
    pending_.append(chunk.substr(0, end + 1));
    auto handled = handle_line(pending_);
    pending_.clear();
    if (!handled) return handled;
    start = end + 1;
  }
  // Lines wholly inside the chunk are handled where they lie; nothing is copied.
  for (std::size_t end; (end = find_line_feed(chunk, start)) != std::string_view::npos;
       start = end + 1) {
    if (auto handled = handle_line(chunk.substr(start, end + 1 - start)); !handled) return handled;
  }
  pending_.assign(chunk.substr(start));
  return ok();
}

Result<void> StreamReader::finish() const {
  if (!done_) return ErrorText(kAnswerIncomplete);
  return ok();
}

Result<void> StreamReader::handle_line(std::string_view line) {
  if (!line.starts_with(kDataPrefix)) return ok();
  if (writing_ == EventWriting::one_pass) {
    // What the rewriter takes is valid UTF-8, and JSON white space is all it trims: the same
    // line the library would read, written the same way.
    if (auto event = rewriter_.rewrite(line.substr(kDataPrefix.size()))) {
      channel_.send_text(event->text);
      return after_event(event->type);
    }
  }
  return handle_line_with_library(line);
}

Result<void> StreamReader::handle_line_with_library(std::string_view line) {
  if (!is_valid_utf8(line)) return ok();
  // Trimming removes the line feed and a carriage return before it.
  auto event = json_parse(text_trim(line.substr(kDataPrefix.size())));
  if (!event) return ErrorText(kInvalidAnalystResponse);
  const std::string_view type = event_type(*event);
  // A failed delivery is the channel's business; reading goes on.
  channel_.send(*event);
  return after_event(type == "done"    ? EventType::done
                     : type == "error" ? EventType::error
                                       : EventType::other);
}

// After an event has been forwarded: a done event sets the flag, an error event ends the answer.
Result<void> StreamReader::after_event(EventType type) {
  if (type == EventType::done) done_ = true;
  if (type == EventType::error) return ErrorText(kAnalystFailed);
  return ok();
}

}  // namespace kolva::net
