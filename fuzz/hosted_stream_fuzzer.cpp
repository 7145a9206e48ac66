// Feeds arbitrary bytes, as the body of the hosted analyst's answer, to the stream reader, once
// whole and once cut into chunks. The first byte chooses the cut: 0 gives the rest as one chunk,
// n cuts it into pieces of 1, 2, ..., n bytes over and over. Beyond "no crash, no hang, no
// sanitizer report" it checks that a failure is one of the reader's texts and that the events
// forwarded and the outcome do not depend on how the body was cut.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/call.h"
#include "common/json.h"
#include "fuzz_check.h"
#include "net/stream_reader.h"

namespace {

using kolva::fuzz::one_of;
using kolva::fuzz::require;

class RecordingSink final : public kolva::bridge::ChannelSink {
 public:
  void message(std::uint64_t, const kolva::JsonValue& message) override {
    messages.push_back(kolva::dump_compact(message).value());
  }
  void end(std::uint64_t) override {}
  std::vector<std::string> messages;
};

struct Outcome {
  std::vector<std::string> events;
  std::string result;  // "done" or the failure text
};

Outcome read_answer(std::string_view body, std::size_t largest_piece) {
  auto sink = std::make_shared<RecordingSink>();
  std::string result = "done";
  {
    kolva::bridge::EventChannel channel(sink);
    kolva::net::StreamReader reader(channel);
    kolva::Result<void> step = kolva::ok();
    std::size_t piece = 1;
    while (step && !body.empty()) {
      const std::size_t length = largest_piece == 0 ? body.size() : std::min(piece, body.size());
      step = reader.take_chunk(body.substr(0, length));
      body.remove_prefix(length);
      piece = piece == largest_piece ? 1 : piece + 1;
    }
    if (step) step = reader.finish();
    if (!step) result = step.error().text();
  }
  return {sink->messages, result};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t largest_piece = data[0];
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);

  const Outcome whole = read_answer(body, 0);
  namespace net = kolva::net;
  require(one_of(whole.result, {"done", net::kAnswerIncomplete, net::kInvalidAnalystResponse,
                                net::kAnalystFailed}),
          "one of the reader's texts");
  if (largest_piece == 0) return 0;
  const Outcome cut = read_answer(body, largest_piece);
  require(cut.result == whole.result, "the outcome does not depend on the cut");
  require(cut.events == whole.events, "the events do not depend on the cut");
  return 0;
}
