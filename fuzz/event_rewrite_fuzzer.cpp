// The answer reader's one-pass writer against the JSON library it stands in for. The input is
// taken twice:
// - as one event's payload: whenever the one pass takes it, the library must read the same
//   trimmed payload and write exactly the same text, and name the same type;
// - as an answer whose every line gets the "data: " prefix: the reader with the one pass and the
//   reader with the library alone must forward the same messages and end the same way.
// Any difference aborts.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/call.h"
#include "common/json.h"
#include "common/utf8.h"
#include "fuzz_check.h"
#include "net/event_rewriter.h"
#include "net/stream_reader.h"

namespace {

using kolva::fuzz::require;
using kolva::net::EventType;
using kolva::net::EventWriting;

class RecordingSink final : public kolva::bridge::ChannelSink {
 public:
  void message(std::uint64_t, const kolva::JsonValue& message) override {
    messages.push_back(kolva::dump_compact(message).value());
  }
  void message_text(std::uint64_t, std::string_view text) override { messages.emplace_back(text); }
  void end(std::uint64_t) override {}
  std::vector<std::string> messages;
};

EventType library_type(const kolva::JsonValue& value) {
  const kolva::JsonValue* type = kolva::json_get(value, "type");
  if (type == nullptr || !type->is_string()) return EventType::other;
  if (*type == "done") return EventType::done;
  if (*type == "error") return EventType::error;
  return EventType::other;
}

void check_payload(kolva::net::EventRewriter& rewriter, std::string_view payload) {
  const auto rewritten = rewriter.rewrite(payload);
  if (!rewritten) return;
  require(kolva::is_valid_utf8(payload), "what the one pass takes is valid UTF-8");
  const auto value = kolva::json_parse(kolva::text_trim(payload));
  require(value.has_value(), "what the one pass takes, the library reads");
  const auto written = kolva::dump_compact(*value);
  require(written.has_value(), "what the library reads, it writes");
  require(*written == rewritten->text, "the one pass writes what the library writes");
  require(library_type(*value) == rewritten->type, "the one pass names the library's type");
}

struct Outcome {
  std::vector<std::string> messages;
  std::string result;  // "done" or the failure text
};

Outcome read_answer(std::string_view body, EventWriting writing) {
  auto sink = std::make_shared<RecordingSink>();
  std::string result = "done";
  {
    kolva::bridge::EventChannel channel(sink);
    kolva::net::StreamReader reader(channel, writing);
    auto step = reader.take_chunk(body);
    if (step) step = reader.finish();
    if (!step) result = step.error().text();
  }
  return {sink->messages, result};
}

// Every line of the input, the last one too, as a data line.
std::string as_data_lines(std::string_view input) {
  std::string body;
  for (;;) {
    body += "data: ";
    const std::size_t end = input.find('\n');
    if (end == std::string_view::npos) break;
    body += input.substr(0, end + 1);
    input.remove_prefix(end + 1);
  }
  body += input;
  body += '\n';
  return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  kolva::net::EventRewriter rewriter;
  check_payload(rewriter, input);

  const std::string body = as_data_lines(input);
  const Outcome fast = read_answer(body, EventWriting::one_pass);
  const Outcome library = read_answer(body, EventWriting::library);
  require(fast.result == library.result, "both writings end the answer the same way");
  require(fast.messages == library.messages, "both writings forward the same messages");
  return 0;
}
