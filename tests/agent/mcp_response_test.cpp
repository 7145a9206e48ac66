/*
 * Checks parse_mcp_response, which reads a reply body given either as one JSON message or as an
 * event stream, and picks out the answer whose string id matches exactly. It also checks
 * event_stream_messages, which yields the data lines that parse as JSON. In the stream form, the
 * first message carrying the id decides, whether it holds a result or an error; notifications,
 * other ids and lines that do not parse are passed over. Failures come back as
 * kInvalidMcpResponse, kMissingMcpResult or kMcpRejected, and results are compared through
 * same_result.
 */
#include "agent/mcp_response.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/same_result.h"

namespace kolva::agent {
namespace {

// The request id that every matching reply must echo as a JSON string, compared byte for byte.
constexpr const char* kId = "5f0c1f5e-3a77-4c4e-9d2b-0a8e2b7c9d10";

// Wraps body in a JSON-RPC 2.0 envelope with kId as the id, so answer(R"("result":1)") gives a
// message whose result is 1.
std::string answer(const std::string& body) {
  return std::string(R"({"jsonrpc":"2.0","id":")") + kId + "\"," + body + "}";
}

TEST(ParseMcpResponse, ReadsEveryReplyForm) {
  const std::string ok = answer(R"("result":{"ok":1})");
  // A notification, which carries no id and so can never be the answer.
  const std::string note = R"({"jsonrpc":"2.0","method":"notifications/progress","params":{}})";
  struct Case {
    const char* name;
    std::string reply;
    Result<JsonValue> expected;
  } cases[] = {
      {"one JSON message", ok, JsonValue{{"ok", 1}}},
      {"white space and line feeds before the message", " \r\n\t\n" + ok, JsonValue{{"ok", 1}}},
      {"Unicode white space before the message", "\xC2\xA0\xE2\x80\x83" + ok,
       ErrorText(kInvalidMcpResponse)},
      {"white space after the message", ok + "\n \r\n", JsonValue{{"ok", 1}}},
      {"trailing garbage", ok + " x", ErrorText(kInvalidMcpResponse)},
      {"two JSON messages", ok + ok, ErrorText(kInvalidMcpResponse)},
      {"broken JSON", "{\"id\":", ErrorText(kInvalidMcpResponse)},
      {"event stream", "event: message\ndata: " + ok + "\n\n", JsonValue{{"ok", 1}}},
      {"data without a space", "event: message\ndata:" + ok + "\n\n", JsonValue{{"ok", 1}}},
      {"data with carriage returns", "event: message\r\ndata: " + ok + "\r\n\r\n",
       JsonValue{{"ok", 1}}},
      {"last line without a line feed", "event: message\ndata: " + ok, JsonValue{{"ok", 1}}},
      {"bad data line before a good one", "data: {\"id\":\ndata: " + ok + "\n",
       JsonValue{{"ok", 1}}},
      {"notifications and other ids first",
       "data: " + note + "\ndata: " + R"({"jsonrpc":"2.0","id":"other","result":{"ok":2}})" +
           "\nid: 7\nretry: 10\n: c\n" + "data: " + ok + "\n",
       JsonValue{{"ok", 1}}},
      {"one message spread over two data lines",
       "data: {\"jsonrpc\":\"2.0\",\"id\":\"" + std::string(kId) + "\",\ndata: \"result\":1}\n",
       ErrorText(kMissingMcpResult)},
      {"DATA in upper case", "DATA: " + ok + "\n", ErrorText(kMissingMcpResult)},
      {"numeric id", R"({"jsonrpc":"2.0","id":1,"result":{}})", ErrorText(kMissingMcpResult)},
      {"missing id", R"({"jsonrpc":"2.0","result":{}})", ErrorText(kMissingMcpResult)},
      {"id of another request", R"({"jsonrpc":"2.0","id":"x","result":{}})",
       ErrorText(kMissingMcpResult)},
      {"id with other case", answer(R"("result":1)").replace(24, 1, "F"),
       ErrorText(kMissingMcpResult)},
      {"message that is no object", "data: [1]\ndata: \"" + std::string(kId) + "\"\n",
       ErrorText(kMissingMcpResult)},
      {"error null", answer(R"("error":null)"), ErrorText(kMcpRejected)},
      {"error with result", answer(R"("error":{"code":-32000},"result":{})"),
       ErrorText(kMcpRejected)},
      {"result null", answer(R"("result":null)"), JsonValue()},
      {"neither error nor result", answer(R"("jsonrpc2":1)"), ErrorText(kMissingMcpResult)},
      {"two matches, the first decides",
       "data: " + answer(R"("result":"first")") + "\ndata: " + answer(R"("error":{})") + "\n",
       JsonValue("first")},
      {"an error first decides too", "data: " + answer(R"("error":{})") + "\ndata: " + ok + "\n",
       ErrorText(kMcpRejected)},
      {"a batch", "[" + ok + "]", ErrorText(kMissingMcpResult)},
      {"an empty reply", "", ErrorText(kMissingMcpResult)},
      {"white space only", " \n\n ", ErrorText(kMissingMcpResult)},
      {"data line of white space", "data:   \n", ErrorText(kMissingMcpResult)},
  };
  // A plain JSON body must be exactly one message with only ASCII white space around it, else the
  // result is kInvalidMcpResponse. A parsed message without the matching id, or with neither
  // member, gives kMissingMcpResult. An error member gives kMcpRejected even when it is null or
  // sits beside a result, while a null result is an ordinary value. The case-flip case works
  // because the prefix before the id is 23 bytes, so index 24 is the id's second character, f,
  // changed to F. Data lines are never joined, so a message split over two lines never parses.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = parse_mcp_response(c.reply, kId);
    EXPECT_TRUE(fakes::same_result(got, c.expected));
  }
}

// event_stream_messages returns an object whose next() gives one parsed value per data line, until
// there are no more.
TEST(EventStreamMessages, YieldsTheDataLinesThatParseInOrder) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<JsonValue> messages;
  } cases[] = {
      {"empty", "", {}},
      {"final line feed adds no line", "data: 1\n", {1}},
      {"last line without line feed", "data: 1\ndata:2", {1, 2}},
      {"a second carriage return is trimmed", "data: 1\r\r\ndata: 2\r\n", {1, 2}},
      {"carriage return without line feed is no line end", "data: 1\rdata: 2\n", {}},
      {"data: alone", "data:\ndata: 3", {3}},
      {"unparsable lines skipped", "data: {\ndata: nul\ndata: \"a\"\n", {"a"}},
      {"other fields skipped",
       "event: message\nid: 1\nretry: 5\n: note\n\ndata: {}",
       {JsonValue::object()}},
      {"data later in the line is no data", " data: 1\nxdata: 2\n", {}},
      {"white space around the value", "data:\t 1 \xC2\xA0\n", {1}},
  };
  // Lines end only at a line feed, and trailing carriage returns are trimmed. A data field counts
  // only when its line begins with exactly "data:". The value is trimmed of white space, here
  // including a no-break space, and lines that do not parse are skipped.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<JsonValue> got;
    auto messages = event_stream_messages(c.text);
    while (auto message = messages.next()) got.push_back(*message);
    EXPECT_EQ(got, c.messages);
  }
}

}  // namespace
}  // namespace kolva::agent
