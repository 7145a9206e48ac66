#pragma once
// The hosted analyst's answer read as a stream of lines: every complete line is handled as soon as
// its line feed arrives, lines beginning with "data: " carry one JSON event each, and every event
// goes to the page's channel in order. Memory is bounded by the unconsumed-buffer rule, not by
// the length of the answer.

#include <cstddef>
#include <string>
#include <string_view>

#include "bridge/call.h"
#include "common/result.h"
#include "net/event_rewriter.h"

namespace kolva::net {

// The received bytes not yet consumed as complete lines may reach this many bytes, the whole
// new chunk counted; one more is an error.
inline constexpr std::size_t kMaxStreamBuffer = 2'000'000;

inline constexpr const char* kStreamInterrupted =
    "Stream interrupted. Retry with the same request ID.";
inline constexpr const char* kAnswerIncomplete =
    "The answer ended before completion. Retry the same request to recover it.";
inline constexpr const char* kResponseTooLarge = "Response exceeds desktop limit";
inline constexpr const char* kInvalidAnalystResponse = "Invalid analyst response";
inline constexpr const char* kAnalystFailed = "The analyst could not finish this answer";

// How each event's text is written again for the channel. Both give the same messages and the
// same outcome; `library` parses every event into a value and leaves the writing to the channel,
// and is kept as the measure and the check of the other.
enum class EventWriting {
  one_pass,  // EventRewriter, with the library for what it declines
  library,
};

// The state of one answer: the unconsumed tail of the last line and the done flag. Lines wholly
// inside a chunk are handled in place; only a line that spans chunks is copied, once.
class StreamReader {
 public:
  explicit StreamReader(bridge::EventChannel& channel,
                        EventWriting writing = EventWriting::one_pass)
      : channel_(channel), writing_(writing) {}

  // Takes the next piece of the body and handles every line it completes. A failure ends the
  // answer: nothing further may be given to the reader.
  Result<void> take_chunk(std::string_view chunk);

  // The end of the body: succeeds once a done event has been seen. A last line without a line
  // feed is discarded unparsed.
  Result<void> finish() const;

  bool done() const { return done_; }
  // The bytes of the line still waiting for its line feed.
  std::size_t pending_bytes() const { return pending_.size(); }

 private:
  Result<void> handle_line(std::string_view line);
  Result<void> handle_line_with_library(std::string_view line);
  Result<void> after_event(EventType type);

  bridge::EventChannel& channel_;
  EventWriting writing_;
  EventRewriter rewriter_;
  std::string pending_;
  bool done_ = false;
};

}  // namespace kolva::net
