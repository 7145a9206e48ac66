/*
 * Tests the reader that takes an event-stream body in chunks, cuts it into lines and passes each
 * "data: " payload to an event channel as compact JSON with sorted keys. read_all drives it the
 * way a caller does: take_chunk for each chunk in order, then finish, stopping at the first
 * failure and collecting what the recording sink received. Payloads that are invalid JSON, an
 * error event, a body with no done event and a pending buffer past kMaxStreamBuffer each end the
 * reading with their own error text. Every table case runs under both EventWriting modes and must
 * give identical output.
 */
#include "net/stream_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fakes/recording_channel.h"

namespace kolva::net {
namespace {

// A done event as the server sends it; kDoneForwarded is the same event as the reader passes it
// on, with its keys sorted and its spaces gone.
constexpr const char* kDone = "data: {\"type\":\"done\",\"conversationId\":\"c1\"}\n";
constexpr const char* kDoneForwarded = "{\"conversationId\":\"c1\",\"type\":\"done\"}";

struct Outcome {
  std::vector<std::string> messages;
  // Holds the error text of the first failing step, whether take_chunk or finish.
  std::string error;  // empty for success
};

// Feeds the chunks in order and then ends the body, stopping at the first failure.
Outcome read_all(const std::vector<std::string>& chunks,
                 EventWriting writing = EventWriting::one_pass) {
  // The sink is shared and outlives the channel, so its messages can be read after the block below
  // has destroyed the channel and the reader.
  auto sink = std::make_shared<fakes::RecordingChannelSink>();
  Outcome outcome;
  {
    bridge::EventChannel channel(sink);
    StreamReader reader(channel, writing);
    Result<void> result = ok();
    for (const auto& chunk : chunks) {
      result = reader.take_chunk(chunk);
      // After a failed chunk, neither the later chunks nor finish are given to the reader.
      if (!result) break;
    }
    // finish runs only when every chunk was accepted; for example, it reports kAnswerIncomplete
    // when no complete done line arrived.
    if (result) result = reader.finish();
    if (!result) outcome.error = result.error().text();
  }
  outcome.messages = sink->messages;
  return outcome;
}

TEST(StreamReader, LinesAndEvents) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> messages;
    std::string error;
  };
  // The cases pin these rules: "data:" needs a space after it, and any further white space is
  // trimmed; other field lines, including "DATA:", are skipped; a final line with no line feed is
  // dropped; an error event fails with kAnalystFailed even after done; events after done are still
  // forwarded; lines with invalid UTF-8 are skipped without an error; nesting of 127 levels
  // passes, 128 fails.
  const std::vector<Case> cases = {
      {"text then done",
       {"data: {\"type\":\"text_delta\",\"text\":\"Hi\"}\n", kDone},
       {"{\"text\":\"Hi\",\"type\":\"text_delta\"}", kDoneForwarded},
       ""},
      {"data: without the space is ignored", {"data:{\"type\":\"done\"}\n"}, {}, kAnswerIncomplete},
      {"two spaces are parsed", {"data:  {\"type\":\"done\"}\n"}, {"{\"type\":\"done\"}"}, ""},
      {"carriage return and line feed",
       {"data: {\"type\":\"done\"}\r\n"},
       {"{\"type\":\"done\"}"},
       ""},
      {"other field lines, comments and blank lines are skipped",
       {"event: message\nid: 7\nretry: 10\n: keep-alive\n\nDATA: {}\n", kDone},
       {kDoneForwarded},
       ""},
      {"a blank payload is invalid", {"data:  \t \r\n", kDone}, {}, kInvalidAnalystResponse},
      {"an empty payload is invalid", {"data: \n", kDone}, {}, kInvalidAnalystResponse},
      {"two JSON values are invalid", {"data: {} {}\n", kDone}, {}, kInvalidAnalystResponse},
      {"a JSON error ends the reading",
       {"data: {\"type\":\"text_delta\"}\ndata: {\n", kDone},
       {"{\"type\":\"text_delta\"}"},
       kInvalidAnalystResponse},
      {"events after done are forwarded",
       {kDone, "data: {\"type\":\"text_delta\",\"text\":\"late\"}\n"},
       {kDoneForwarded, "{\"text\":\"late\",\"type\":\"text_delta\"}"},
       ""},
      {"done on a last line without a line feed is discarded",
       {"data: {\"type\":\"done\"}"},
       {},
       kAnswerIncomplete},
      {"an error event is forwarded and the rest unread",
       {"data: {\"type\":\"error\",\"error\":\"quota\"}\ndata: {\"type\":\"done\"}\n"},
       {"{\"error\":\"quota\",\"type\":\"error\"}"},
       kAnalystFailed},
      {"an error event after done still fails",
       {kDone, "data: {\"type\":\"error\"}\n"},
       {kDoneForwarded, "{\"type\":\"error\"}"},
       kAnalystFailed},
      {"bare numbers, arrays and untyped objects are forwarded",
       {"data: 42\ndata: [1, \"a\", null]\ndata: {\"x\": true}\ndata: \"text\"\n", kDone},
       {"42", "[1,\"a\",null]", "{\"x\":true}", "\"text\"", kDoneForwarded},
       ""},
      {"a type that is no text is no done",
       {"data: {\"type\":[\"done\"]}\ndata: {\"type\":1}\n"},
       {"{\"type\":[\"done\"]}", "{\"type\":1}"},
       kAnswerIncomplete},
      {"re-written compactly with sorted keys",
       {"data: { \"type\" : \"insight_card\", \"card\": {\"title\": \"T\", \"body\": "
        "\"\u00e9\\u0041\"},"
        " \"n\": 1.50, \"a\": [ ] }\n",
        kDone},
       {"{\"a\":[],\"card\":{\"body\":\"\u00e9A\",\"title\":\"T\"},\"n\":1.5,\"type\":\"insight_"
        "card\"}",
        kDoneForwarded},
       ""},
      {"invalid UTF-8 lines are skipped",
       {"data: {\"type\":\"text_delta\",\"text\":\"\xff\"}\n", "data: \"\xc3\"\n",
        "data: {\"type\":\"error\",\"x\":\"\xed\xa0\x80\"}\n", kDone},
       {kDoneForwarded},
       ""},
      {"nesting of 127 levels passes, 128 fail",
       {"data: " + std::string(127, '[') + std::string(127, ']') + "\n",
        "data: " + std::string(128, '[') + std::string(128, ']') + "\n"},
       {std::string(127, '[') + std::string(127, ']')},
       kInvalidAnalystResponse},
      {"lines split across chunks",
       {"da", "ta: {\"type\":\"text_", "delta\"}", "\r", "\n", "data: {\"ty", "pe\":\"done\"}\n"},
       {"{\"type\":\"text_delta\"}", "{\"type\":\"done\"}"},
       ""},
      {"fractions, exponents, large integers and repeated keys are written by the library",
       {"data: {\"n\":1.50,\"e\":1E3,\"big\":12345678901234567890,\"k\":1,\"k\":2}\n", kDone},
       {"{\"big\":12345678901234567890,\"e\":1000.0,\"k\":2,\"n\":1.5}", kDoneForwarded},
       ""},
      {"Unicode white space beyond JSON's is trimmed",
       {"data: \u00a0{\"type\":\"done\"}\v\r\n"},
       {"{\"type\":\"done\"}"},
       ""},
      {"empty chunks change nothing", {"", kDone, ""}, {kDoneForwarded}, ""},
      {"an empty body is incomplete", {}, {}, kAnswerIncomplete},
  };
  // Both writing modes share one expectation table, so the compact form they produce must agree
  // byte for byte.
  for (const auto writing : {EventWriting::one_pass, EventWriting::library}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) +
                   (writing == EventWriting::library ? " (library)" : " (one pass)"));
      const Outcome outcome = read_all(c.chunks, writing);
      EXPECT_EQ(outcome.messages, c.messages);
      EXPECT_EQ(outcome.error, c.error);
    }
  }
}

// Cutting the body into one-byte chunks splits the CR LF pair, the four-byte UTF-8 sequence and
// every field name, yet the events must match those from reading the body whole.
TEST(StreamReader, OneByteChunksGiveTheSameEvents) {
  const std::string body =
      "data: {\"type\":\"text_delta\",\"text\":\"a\\nb\"}\r\n: note\n"
      "data: {\"type\":\"tool_call\",\"summary\":\"\u00fcber \xf0\x9f\x90\xa6\"}\n" +
      std::string(kDone);
  std::vector<std::string> bytes;
  // Each byte becomes a chunk of its own.
  for (char c : body) bytes.emplace_back(1, c);
  const Outcome whole = read_all({body});
  const Outcome split = read_all(bytes);
  EXPECT_EQ(whole.error, "");
  // The three events are the text delta, the tool call and done; the ": note" comment line yields
  // nothing.
  EXPECT_EQ(whole.messages.size(), 3u);
  EXPECT_EQ(split.messages, whole.messages);
  EXPECT_EQ(split.error, whole.error);
}

// A line of `length` bytes in all, its line feed included, holding a text_delta event.
std::string delta_line(std::size_t length) {
  // The head is 35 bytes and the tail is 3, so delta_line(100) holds 62 'x' characters; a length
  // below 38 would wrap the unsigned subtraction.
  const std::string head = "data: {\"type\":\"text_delta\",\"text\":\"";
  const std::string tail = "\"}\n";
  return head + std::string(length - head.size() - tail.size(), 'x') + tail;
}

TEST(StreamReader, BufferLimit) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::size_t events;
    std::string error;
  };
  // A single text_delta line whose length, line feed included, equals the buffer limit.
  const std::string exact = delta_line(kMaxStreamBuffer);
  // 20,000 lines of 100 bytes: exactly the limit in one chunk.
  const std::string short_lines = [] {
    // The loop appends 100-byte lines until the total reaches the limit; it lands exactly on the
    // limit because the limit is a whole number of those lines, and 20,000 deltas plus done give
    // the 20,001 events expected below.
    std::string lines;
    while (lines.size() < kMaxStreamBuffer) lines += delta_line(100);
    return lines;
  }();
  // A line begun in one chunk of 1,000,000 bytes and ended in the next.
  const std::string begun = "data: \"" + std::string(999'993, 'y');
  const std::string ended = std::string(999'998, 'y') + "\"\n";
  // The case with zero events shows that the size check covers the pending remainder plus the
  // whole new chunk before any line is taken out of it.
  const std::vector<Case> cases = {
      {"one line of exactly the limit passes", {exact, kDone}, 2, ""},
      {"one line of one byte more fails", {exact + "x"}, 0, kResponseTooLarge},
      {"a chunk of short lines of exactly the limit passes", {short_lines, kDone}, 20'001, ""},
      {"a chunk of short lines past the limit fails before any line is taken out",
       {short_lines + "x"},
       0,
       kResponseTooLarge},
      {"the remainder of earlier chunks counts with the whole new chunk",
       {begun, ended, kDone},
       2,
       ""},
      {"one byte more with the remainder fails", {begun, "y" + ended}, 0, kResponseTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = read_all(c.chunks);
    EXPECT_EQ(outcome.messages.size(), c.events);
    EXPECT_EQ(outcome.error, c.error);
  }
}

// Chunks of `size` bytes cut from the text, the last holding the rest.
std::vector<std::string> cut(const std::string& text, std::size_t size) {
  std::vector<std::string> chunks;
  // For example, a 40 KiB text cut at 16 KiB gives chunks of 16, 16 and 8 KiB.
  for (std::size_t at = 0; at < text.size(); at += size) chunks.push_back(text.substr(at, size));
  return chunks;
}

TEST(StreamReader, ALongLineOverManySmallChunksFails) {
  // The line is the limit plus 9 bytes: 7 for "data: \"" and 2 for the closing quote and line
  // feed. It arrives in 16 KiB pieces, so the pending remainder grows until it passes the limit,
  // and no event is ever emitted.
  const auto chunks = cut("data: \"" + std::string(kMaxStreamBuffer, 'z') + "\"\n", 16 * 1024);
  const Outcome outcome = read_all(chunks);
  EXPECT_EQ(outcome.error, kResponseTooLarge);
  EXPECT_TRUE(outcome.messages.empty());
}

TEST(StreamReader, ManyMegabytesOfShortLinesPassWithASmallBuffer) {
  std::string body;
  std::size_t lines = 0;
  while (body.size() < 3'000'000) {
    // Lines run from 60 to 109 bytes, cycling with the line count.
    body += delta_line(60 + lines % 50);
    ++lines;
  }
  body += kDone;
  auto sink = std::make_shared<fakes::RecordingChannelSink>();
  bridge::EventChannel channel(sink);
  StreamReader reader(channel);
  std::size_t largest_pending = 0;
  for (const auto& chunk : cut(body, 16 * 1024)) {
    ASSERT_TRUE(reader.take_chunk(chunk));
    // After each chunk, only the unfinished tail of at most one line should remain pending, so the
    // largest pending size stays below 110, the longest line length.
    largest_pending = std::max(largest_pending, reader.pending_bytes());
  }
  EXPECT_TRUE(reader.finish());
  // One message for each delta line, plus done.
  EXPECT_EQ(sink->messages.size(), lines + 1);
  EXPECT_LT(largest_pending, 110u);
}

}  // namespace
}  // namespace kolva::net
