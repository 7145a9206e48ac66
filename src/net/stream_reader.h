#pragma once
// The hosted analyst's answer read as a stream of lines: every complete line is handled as soon as
// its line feed arrives, lines beginning with "data: " carry one JSON event each, and every event
// goes to the page's channel in order. Memory is bounded by the unconsumed-buffer rule, not by
// the length of the answer.

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"
#include "bridge/call.h"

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

// The state of one answer: the unconsumed tail of the last line and the done flag. Lines wholly
// inside a chunk are handled in place; only a line that spans chunks is copied, once.
class StreamReader {
 public:
  explicit StreamReader(EventChannel& channel) : channel_(channel) {}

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

  EventChannel& channel_;
  std::string pending_;
  bool done_ = false;
};

}  // namespace kolva::net
