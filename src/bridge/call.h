#pragma once
// One command call as the shell hands it to the dispatcher: the name, the arguments object, the
// calling window, the responder that answers exactly once, and the means to open the page's
// event channels named in the arguments.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/json.h"
#include "common/result.h"

// The call only carries the window through; the bridge stays below the platform layer.
namespace kolva::platform {
class Window;
}  // namespace kolva::platform

namespace kolva::bridge {

// Answers one call exactly once: with a value (the page's promise resolves) or with an ErrorText
// (it rejects with that text). A responder dropped unanswered answers with an error, so a bug
// can never leave the page waiting forever.
class Responder {
 public:
  using Sink = std::function<void(Result<JsonValue>)>;

  Responder() = default;
  explicit Responder(Sink sink) : sink_(std::move(sink)) {}
  Responder(Responder&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
  Responder& operator=(Responder&& other) noexcept {
    if (this != &other) {
      drop();
      sink_ = std::exchange(other.sink_, nullptr);
    }
    return *this;
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder() { drop(); }

  void respond(Result<JsonValue> answer) {
    if (auto sink = std::exchange(sink_, nullptr)) sink(std::move(answer));
  }
  void resolve(JsonValue value) { respond(std::move(value)); }
  void reject(ErrorText error) { respond(std::move(error)); }
  bool answered() const { return !sink_; }

 private:
  void drop() {
    if (sink_) respond(ErrorText("The command ended without an answer"));
  }
  Sink sink_;
};

// Where a channel's messages go. The shell's implementation marshals them to the UI thread in
// order; a failed delivery is ignored.
class ChannelSink {
 public:
  virtual ~ChannelSink() = default;
  virtual void message(std::uint64_t index, const JsonValue& message) = 0;
  // A message already written as compact JSON text, exactly as dump_compact writes its value.
  // This default reads it back for message(); a sink that passes text on overrides it.
  virtual void message_text(std::uint64_t index, std::string_view text) {
    auto value = json_parse(text);
    message(index, value ? *value : JsonValue());
  }
  // The end of the channel: index is the number after the last message.
  virtual void end(std::uint64_t index) = 0;
};

// The back end's side of one of the page's event channels. Messages are numbered from 0; the
// end message is sent when the channel is dropped.
class EventChannel {
 public:
  explicit EventChannel(std::shared_ptr<ChannelSink> sink) : sink_(std::move(sink)) {}
  EventChannel(EventChannel&& other) noexcept : sink_(std::move(other.sink_)), next_(other.next_) {}
  EventChannel& operator=(EventChannel&&) = delete;
  EventChannel(const EventChannel&) = delete;
  EventChannel& operator=(const EventChannel&) = delete;
  ~EventChannel() {
    if (sink_) sink_->end(next_);
  }

  void send(const JsonValue& message) {
    if (sink_) sink_->message(next_++, message);
  }
  // A message already written as compact JSON text (see ChannelSink::message_text).
  void send_text(std::string_view text) {
    if (sink_) sink_->message_text(next_++, text);
  }

 private:
  std::shared_ptr<ChannelSink> sink_;
  std::uint64_t next_ = 0;
};

struct Call {
  std::string name;
  JsonValue args = JsonValue::object();
  // The window whose page made the call; valid on the UI thread while the call is dispatched.
  // Only set_expanded uses it.
  platform::Window* window = nullptr;
  Responder responder;
  // Opens the channel that the page passed as an argument value, or gives the shell's own
  // message for a value that is no channel object.
  std::function<Result<std::shared_ptr<ChannelSink>>(const JsonValue&)> open_channel;
};

}  // namespace kolva::bridge
