/*
 * Checks the message protocol between the page and the native side. parse_page_message reads a
 * command and its arguments from the page's text, and page_reply_text writes a result back as an
 * ok or error object. channel_id recognises the object that names a channel, and ChannelBatch
 * gathers channel entries from many threads until a taker drains them. Responder makes sure a
 * command is answered exactly once.
 */
#include "bridge/page_protocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/call.h"

namespace kolva::bridge {
namespace {

using namespace std::string_view_literals;

TEST(PageMessage, ReadsTheCommandAndItsArgumentsOrSaysWhyNot) {
  struct Case {
    const char* name;
    std::string_view text;
    std::optional<std::string_view> command;  // none: an error is expected
    const char* args_or_error;
  };
  const Case cases[] = {
      {"command with arguments", R"({"cmd":"games","args":{"b":1,"a":[true]}})", "games",
       R"({"a":[true],"b":1})"},
      {"no arguments", R"({"cmd":"settings"})", "settings", "{}"},
      {"other keys are ignored", R"({"args":{},"cmd":"quit","id":7})", "quit", "{}"},
      {"not JSON", "cmd=games", std::nullopt, "The page sent a message that is not a command"},
      {"no command", R"({"args":{}})", std::nullopt,
       "The page sent a message that is not a command"},
      {"command not a text", R"({"cmd":3})", std::nullopt,
       "The page sent a message that is not a command"},
      {"an array", R"(["games"])", std::nullopt, "The page sent a message that is not a command"},
      // A NUL is no JSON, wherever it stands: the whole text is read, not a C string of it.
      {"NUL after the object",
       R"({"cmd":"settings"})"
       "\0garbage"sv,
       std::nullopt, "The page sent a message that is not a command"},
      {"NUL alone after the object",
       R"({"cmd":"settings"})"
       "\0"sv,
       std::nullopt, "The page sent a message that is not a command"},
      {"NUL inside the command name",
       R"({"cmd":"sett)"
       "\0"
       R"(ings"})"sv,
       std::nullopt, "The page sent a message that is not a command"},
      {"escaped NUL is a character of the name", R"({"cmd":"a\u0000b"})", "a\0b"sv, "{}"},
      {"arguments not an object", R"({"cmd":"echo","args":[1]})", std::nullopt,
       "The arguments of command echo are not a JSON object"},
      {"arguments null", R"({"cmd":"echo","args":null})", std::nullopt,
       "The arguments of command echo are not a JSON object"},
  };
  // A missing args member becomes an empty object, while args that is not an object, null
  // included, is refused with the command's name in the error text. The NUL cases are string_views
  // with an explicit length, so the NUL really reaches the parser.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto message = parse_page_message(c.text);
    if (!c.command) {
      ASSERT_FALSE(message);
      EXPECT_EQ(message.error().text(), c.args_or_error);
      continue;
    }
    ASSERT_TRUE(message) << message.error().text();
    EXPECT_EQ(message->name, *c.command);
    EXPECT_EQ(message->args, *json_parse(c.args_or_error));
  }
}

TEST(PageReply, CarriesTheValueOrTheErrorTextCompactly) {
  // Keys come out sorted and compact, and a null value still answers as an ok holding null.
  EXPECT_EQ(page_reply_text(JsonValue{{"z", 1}, {"a", nullptr}}), R"({"ok":{"a":null,"z":1}})");
  EXPECT_EQ(page_reply_text(JsonValue()), R"({"ok":null})");
  EXPECT_EQ(page_reply_text(ErrorText("Server returned HTTP 402. \"Check\"")),
            R"({"error":"Server returned HTTP 402. \"Check\""})");
  // A value the writer refuses (text that is not UTF-8) still gives the page an answer.
  EXPECT_EQ(page_reply_text(JsonValue(std::string("\xff"))),
            R"({"error":"The answer could not be written as JSON"})");
}

TEST(ChannelArgument, OnlyTheChannelObjectNamesAChannel) {
  struct Case {
    const char* value;
    long long id;  // -1: not a channel
  };
  const Case cases[] = {
      {R"({"__channel":0})", 0},
      {R"({"__channel":4294967296})", 4294967296},
      {R"({"__channel":-1})", -1},
      {R"({"__channel":1.5})", -1},
      {R"({"__channel":"3"})", -1},
      {R"({"__channel":3,"other":1})", -1},
      {R"({"channel":3})", -1},
      {"5", -1},
      {"null", -1},
  };
  // Only an object whose single member is __channel, holding a non-negative integer, names a
  // channel. 4294967296 is 2^32 and still passes, so ids are not cut to 32 bits. Fractions,
  // strings, extra members, another key and non-objects all fail.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto id = channel_id(*json_parse(c.value));
    if (c.id < 0) {
      ASSERT_FALSE(id);
      EXPECT_TRUE(id.error().text().ends_with(", expected a channel")) << id.error().text();
    } else {
      ASSERT_TRUE(id);
      EXPECT_EQ(*id, static_cast<std::uint64_t>(c.id));
    }
  }
  // The error text describes the value as describe_json_value would, then names what was expected.
  EXPECT_EQ(channel_id(JsonValue(5)).error().text(),
            "invalid type: integer `5`, expected a channel");
}

TEST(ChannelBatch, GathersEntriesUntilTakenAndAsksForOneDeliveryEachTime) {
  // An add_ method returns true only when the batch was empty before, which asks the caller for
  // one delivery. take drains everything as a JSON array of [id, kind, payload] entries: kind 0
  // for a message, and kind 1 with a null payload for an end. On an empty batch it gives "[]".
  ChannelBatch batch;
  EXPECT_TRUE(batch.add_message(0, JsonValue{{"type", "text_delta"}, {"text", "a"}}));
  EXPECT_FALSE(batch.add_message(1, JsonValue{{"text", "b"}, {"type", "text_delta"}}));
  EXPECT_EQ(batch.take(),
            R"([[0,0,{"text":"a","type":"text_delta"}],[1,0,{"text":"b","type":"text_delta"}]])");
  EXPECT_EQ(batch.take(), "[]");
  EXPECT_TRUE(batch.add_end(2));
  EXPECT_EQ(batch.take(), "[[2,1,null]]");
  // Text already written goes in as it is, between values.
  EXPECT_TRUE(batch.add_message_text(3, R"({"type":"done"})"));
  EXPECT_FALSE(batch.add_message(4, JsonValue(7)));
  EXPECT_EQ(batch.take(), R"([[3,0,{"type":"done"}],[4,0,7]])");
}

TEST(ChannelBatch, EveryEntryFromManyThreadsIsTakenOnceAndDeliveriesMatchEmptyBatches) {
  ChannelBatch batch;
  // Four writers add 2000 entries each, with distinct ids t*2000+i, while a single thread keeps
  // taking. The final take after the joins collects whatever the taker left behind.
  constexpr int kThreads = 4, kEach = 2000;
  std::atomic<int> deliveries_asked{0};
  std::atomic<bool> done{false};
  std::vector<std::string> taken;
  // Only this thread touches taken until taker.join(); after that, the main thread appends to it.
  std::thread taker([&] {
    while (!done) taken.push_back(batch.take());
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        if (batch.add_message(static_cast<std::uint64_t>(t * kEach + i), JsonValue(i)))
          ++deliveries_asked;
    });
  for (auto& w : writers) w.join();
  done = true;
  taker.join();
  taken.push_back(batch.take());

  std::vector<bool> seen(kThreads * kEach, false);
  int non_empty = 0;
  for (const auto& text : taken) {
    auto entries = json_parse(text);
    ASSERT_TRUE(entries && entries->is_array()) << text;
    if (!entries->empty()) ++non_empty;
    for (const auto& entry : *entries) {
      // The entry's id doubles as an index into seen, so a repeated index means an entry was taken
      // twice and a gap means one was lost.
      auto index = entry.at(0).get<std::size_t>();
      ASSERT_FALSE(seen[index]) << "entry " << index << " taken twice";
      seen[index] = true;
    }
  }
  for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_TRUE(seen[i]) << "entry " << i << " lost";
  // Each delivery asked for finds the entries added since the batch was last empty.
  EXPECT_LE(non_empty, deliveries_asked.load());
}

TEST(Responder, AnswersExactlyOnceAndADroppedOneAnswersWithAnError) {
  std::vector<std::string> replies;
  auto sink = [&](Result<JsonValue> answer) { replies.push_back(page_reply_text(answer)); };
  {
    // resolve gives the answer, so the later reject is ignored.
    Responder answered(sink);
    answered.resolve(JsonValue(1));
    answered.reject(ErrorText("too late"));
    EXPECT_TRUE(answered.answered());
    Responder dropped(sink);
    // dropped is moved into moved, so only one of the two answers when the scope ends. That makes
    // two replies in all, the second being the error for an unanswered command.
    Responder moved = std::move(dropped);
  }
  EXPECT_EQ(replies, (std::vector<std::string>{
                         R"({"ok":1})", R"({"error":"The command ended without an answer"})"}));
}

}  // namespace
}  // namespace kolva::bridge
