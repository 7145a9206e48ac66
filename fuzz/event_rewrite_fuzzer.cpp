// The answer reader's one-pass writer against the JSON library it stands in for. The input is
// taken in two ways, and each result is checked twice:
// - as text: the input itself is one event's payload, and also an answer whose every line gets
//   the "data: " prefix;
// - as a recipe: the input's bytes choose an event built of the forms where a one-pass writer
//   goes wrong and random text seldom gets: objects of more members than the insertion sort
//   takes, in any order; objects and arrays nested to the depth limit and past it; texts with a
//   control character, a broken or overlong UTF-8 sequence, or an escape at any byte.
// Whenever the one pass takes a payload, the library must read the same trimmed payload and
// write exactly the same text, and name the same type. The answer is fed to the reader in chunks
// of varied size, so that lines also span chunks, once with the one pass and once with the
// library alone: both must forward the same messages and end the same way, and the one pass
// must hand over as text exactly the events it takes, the library's values as values.
// Any difference aborts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <numeric>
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

constexpr std::string_view kDataPrefix = "data: ";

// One forwarded message and the way it came: as a value (message) or as text (message_text).
struct Message {
  bool as_text;
  std::string text;
  bool operator==(const Message&) const = default;
};

class RecordingSink final : public kolva::bridge::ChannelSink {
 public:
  void message(std::uint64_t, const kolva::JsonValue& message) override {
    messages.push_back({false, kolva::dump_compact(message).value()});
  }
  void message_text(std::uint64_t, std::string_view text) override {
    messages.push_back({true, std::string(text)});
  }
  void end(std::uint64_t) override {}
  std::vector<Message> messages;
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

// The input's bytes one after another, then zeros.
class Bytes {
 public:
  explicit Bytes(std::string_view input) : input_(input) {}
  unsigned next() {
    return position_ < input_.size() ? static_cast<unsigned char>(input_[position_++]) : 0;
  }

 private:
  std::string_view input_;
  std::size_t position_ = 0;
};

// Sizes of the chunks the body arrives in: from one byte to a few thousand, drawn from the
// input's hash so that each input always arrives the same way.
class ChunkSizes {
 public:
  explicit ChunkSizes(std::string_view input) {
    for (char c : input) state_ = (state_ ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  }
  std::size_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return 1 + static_cast<std::size_t>((state_ >> 20) % (std::size_t{1} << (state_ % 13)));
  }

 private:
  std::uint64_t state_ = 0xcbf29ce484222325u;
};

// What may stand at any byte of a text: faults the library refuses, and characters and escapes
// it takes.
constexpr std::string_view kTextPieces[] = {
    std::string_view("\x00", 1),
    "\x01",
    "\x09",
    "\x0a",
    "\x1f",
    "\x7f",
    "\x80",
    "\xbf",
    "\xc0\xaf",
    "\xc1\xbf",
    "\xc2",
    "\xe0\x80\xaf",
    "\xe2\x82",
    "\xed\xa0\x80",
    "\xf0\x80\x80\xaf",
    "\xf4\x90\x80\x80",
    "\xf5\x80\x80\x80",
    "\xfe",
    "\xff",
    "\xc3\xa9",
    "\xe2\x82\xac",
    "\xf0\x9f\x90\xa6",
    "\\\"",
    "\\\\",
    "\\/",
    "\\n",
    "\\u0000",
    "\\u001f",
    "\\u00e9",
    "\\ud83d\\udc26",
    "\\ud83d",
    "\\udc26",
    "\\x",
    "\\u12",
    "\"",
};

class EventRecipe {
 public:
  explicit EventRecipe(std::string_view input) : bytes_(input) {}

  std::string event() {
    std::string text;
    value(text, 0);
    return text;
  }

 private:
  void value(std::string& out, int depth) {
    const unsigned kind = bytes_.next() % 8;
    if (depth >= 3 && kind < 4) return scalar(out, kind);
    switch (kind) {
      case 0:
      case 1:
        return object(out, depth);
      case 2:
        return array(out, depth);
      case 3:
        return nested(out);
      default:
        return scalar(out, kind);
    }
  }

  // Up to 40 members of distinct keys in an order the bytes choose, sometimes with one key
  // repeated.
  void object(std::string& out, int depth) {
    const unsigned count = bytes_.next() % 41;
    std::vector<unsigned> keys(count);
    std::iota(keys.begin(), keys.end(), 0u);
    for (unsigned i = count; i > 1; --i) std::swap(keys[i - 1], keys[bytes_.next() % i]);
    if (count > 1 && bytes_.next() % 8 == 0) keys[bytes_.next() % count] = keys[0];
    out += '{';
    for (unsigned i = 0; i < count; ++i) {
      if (i > 0) out += ',';
      out += "\"k" + std::to_string(keys[i]) + "\":";
      value(out, depth + 1);
    }
    out += '}';
  }

  void array(std::string& out, int depth) {
    const unsigned count = bytes_.next() % 6;
    out += '[';
    for (unsigned i = 0; i < count; ++i) {
      if (i > 0) out += ',';
      value(out, depth + 1);
    }
    out += ']';
  }

  // Objects and arrays nested from 120 to 135 deep around the limit of 127: a byte chooses
  // whether each level is an object, and all of them can be.
  void nested(std::string& out) {
    const unsigned levels = 120 + bytes_.next() % 16;
    const unsigned pattern = bytes_.next();
    std::string closing;
    for (unsigned level = 0; level < levels; ++level) {
      const bool object = pattern == 0 || (pattern >> (level % 8)) & 1;
      out += object ? "{\"a\":" : "[";
      closing += object ? '}' : ']';
    }
    out += '1';
    out.append(closing.rbegin(), closing.rend());
  }

  void scalar(std::string& out, unsigned kind) {
    switch (kind % 4) {
      case 0:
        return text(out);
      case 1:
        out += std::to_string(static_cast<int>(bytes_.next()) - 128);
        return;
      case 2:
        out += bytes_.next() % 2 ? "true" : "null";
        return;
      default:
        out += "\"done\"";
        return;
    }
  }

  // A text of up to 40 plain bytes with one piece at any byte of it.
  void text(std::string& out) {
    const unsigned length = bytes_.next() % 41;
    const unsigned at = bytes_.next() % (length + 1);
    const std::string_view piece = kTextPieces[bytes_.next() % std::size(kTextPieces)];
    out += '"';
    for (unsigned i = 0; i < length; ++i) {
      if (i == at) out += piece;
      out += static_cast<char>('a' + i % 26);
    }
    if (at == length) out += piece;
    out += '"';
  }

  Bytes bytes_;
};

struct Outcome {
  std::vector<Message> messages;
  std::string result;  // "done" or the failure text
};

Outcome read_answer(std::string_view body, std::string_view input, EventWriting writing) {
  auto sink = std::make_shared<RecordingSink>();
  std::string result = "done";
  {
    kolva::bridge::EventChannel channel(sink);
    kolva::net::StreamReader reader(channel, writing);
    ChunkSizes sizes(input);
    kolva::Result<void> step = kolva::ok();
    while (step && !body.empty()) {
      const std::size_t size = std::min(sizes.next(), body.size());
      step = reader.take_chunk(body.substr(0, size));
      body.remove_prefix(size);
    }
    if (step) step = reader.finish();
    if (!step) result = step.error().text();
  }
  return {sink->messages, result};
}

// How each complete data line of the body reaches the page with the one pass: as text when the
// one pass takes its payload, as a value when only the library reads it, not at all when it is
// no valid UTF-8; an unreadable payload or an error event ends the answer.
std::vector<bool> one_pass_forms(std::string_view body) {
  kolva::net::EventRewriter rewriter;
  std::vector<bool> as_text;
  for (std::size_t end; (end = body.find('\n')) != std::string_view::npos;
       body.remove_prefix(end + 1)) {
    const std::string_view line = body.substr(0, end + 1);
    if (!line.starts_with(kDataPrefix)) continue;
    const std::string_view payload = line.substr(kDataPrefix.size());
    EventType type;
    if (const auto rewritten = rewriter.rewrite(payload)) {
      as_text.push_back(true);
      type = rewritten->type;
    } else {
      if (!kolva::is_valid_utf8(line)) continue;
      const auto value = kolva::json_parse(kolva::text_trim(payload));
      if (!value) break;
      as_text.push_back(false);
      type = library_type(*value);
    }
    if (type == EventType::error) break;
  }
  return as_text;
}

void check_answer(const std::string& body, std::string_view input) {
  const Outcome fast = read_answer(body, input, EventWriting::one_pass);
  const Outcome library = read_answer(body, input, EventWriting::library);
  require(fast.result == library.result, "both writings end the answer the same way");
  require(fast.messages.size() == library.messages.size(),
          "both writings forward as many messages");
  const std::vector<bool> forms = one_pass_forms(body);
  require(forms.size() == fast.messages.size(), "every readable event is forwarded");
  for (std::size_t i = 0; i < fast.messages.size(); ++i) {
    require(fast.messages[i].text == library.messages[i].text,
            "both writings forward the same messages");
    require(!library.messages[i].as_text, "the library's events go as values");
    require(fast.messages[i].as_text == forms[i], "what the one pass takes goes as text");
  }
}

// Every line of the input, the last one too, as a data line.
std::string as_data_lines(std::string_view input) {
  std::string body;
  for (;;) {
    body += kDataPrefix;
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
  check_answer(as_data_lines(input), input);

  const std::string event = EventRecipe(input).event();
  check_payload(rewriter, event);
  check_answer(as_data_lines(event) + std::string(kDataPrefix) + "{\"type\":\"done\"}\n", input);
  return 0;
}
