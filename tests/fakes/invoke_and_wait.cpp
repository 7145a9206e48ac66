/*
 * Builds a `bridge::Call` whose responder fulfils a promise and whose channel opener makes a
 * recording sink. It hands the call to `shell::handle_invoke` and blocks on the future, turning
 * the result into one string.
 */
#include "fakes/invoke_and_wait.h"

#include <future>
#include <memory>

#include "fakes/recording_channel.h"
#include "shell/dispatcher.h"

namespace kolva::fakes {

std::string invoke_and_wait(const shell::Services& services, const std::string& name,
                            const std::string& args, std::chrono::milliseconds timeout) {
  // The promise is shared with the responder's lambda, so it stays alive even when this function
  // returns "not taken" while the call still holds its responder.
  auto promise = std::make_shared<std::promise<Result<JsonValue>>>();
  auto answer = promise->get_future();
  bridge::Call call;
  call.name = name;
  call.args = JsonValue::parse(args);
  call.responder = bridge::Responder(
      [promise](Result<JsonValue> value) { promise->set_value(std::move(value)); });
  call.open_channel = [](const JsonValue&) -> Result<std::shared_ptr<bridge::ChannelSink>> {
    return std::shared_ptr<bridge::ChannelSink>(std::make_shared<RecordingChannelSink>());
  };
  if (!shell::handle_invoke(call, services)) return "not taken";
  if (answer.wait_for(timeout) != std::future_status::ready) {
    answer.wait();
    return "no answer";
  }
  auto value = answer.get();
  if (!value) return "error: " + value.error().text();
  return dump_compact(*value).value();
}

}  // namespace kolva::fakes
