#pragma once
// A channel sink that keeps every message as its compact JSON text, and whether the channel
// ended.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/call.h"
#include "common/json.h"

namespace kolva::fakes {

class RecordingChannelSink final : public bridge::ChannelSink {
 public:
  void message(std::uint64_t, const JsonValue& message) override {
    messages.push_back(dump_compact(message).value());
  }
  // Kept as written, so that tests see the text a sink of the shell would pass on.
  void message_text(std::uint64_t, std::string_view text) override { messages.emplace_back(text); }
  void end(std::uint64_t) override { ended = true; }

  std::vector<std::string> messages;
  bool ended = false;
};

}  // namespace kolva::fakes
