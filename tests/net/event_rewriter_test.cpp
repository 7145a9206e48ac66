#include "net/event_rewriter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/utf8.h"

namespace kolva::net {
namespace {

// What the reader forwards when it leaves a payload to the library: the value read from the
// trimmed payload, written compactly; nullopt when the library refuses it.
std::optional<std::string> library_text(std::string_view payload) {
  if (!is_valid_utf8(payload)) return std::nullopt;
  auto value = json_parse(text_trim(payload));
  if (!value) return std::nullopt;
  return dump_compact(*value).value();
}

// An object holding a member for each key letter, each valued by its position.
std::string object_of_keys(std::string_view letters) {
  std::string text = "{";
  for (std::size_t i = 0; i < letters.size(); ++i) {
    if (i > 0) text += ',';
    text += '"';
    text += letters[i];
    text += "\":" + std::to_string(i);
  }
  return text + "}";
}

// `depth` objects, each the one member of the one around it.
std::string nested_objects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  return text + std::string(static_cast<std::size_t>(depth), '}');
}

TEST(EventRewriter, WritesWhatTheLibraryWritesOrDeclines) {
  struct Case {
    std::string payload;
    bool handled;  // whether the one pass takes it, rather than leaving it to the library
  };
  using namespace std::string_literals;
  const std::vector<Case> cases = {
      {"{\"type\":\"text_delta\",\"text\":\"Hi\"}\n", true},
      {" \t{\"b\":1 , \"a\" : 2}\r\n", true},
      {"{\"b\":{\"d\":1,\"c\":[3,{\"f\":1,\"e\":2}]},\"a\":null}", true},
      {"{\"a\":{},\"b\":[],\"c\":[[],{}]}", true},
      // Keys sort by their bytes: upper case, "_" and lower case, shorter first, non-ASCII last.
      {"{\"\u00e9\":1,\"e\":2,\"z\":3,\"a\":4,\"A\":5,\"_\":6,\"aa\":7,\"\":8}", true},
      {"{\"a\":1,\"a\":2}", false},
      {"{\"b\":1,\"a\":1,\"b\":2}", false},
      {"{\"\\u0061\":1}", false},
      // Escapes as the library writes them: short forms, other controls as \u00xx, "/" and DEL
      // and non-ASCII as they are.
      {"\"\\b\\f\\n\\r\\t\\\"\\\\\\/\"", true},
      {"\"\\u0008\\u0009\\u000a\\u000C\\u000d\\u0022\\u005c\\u002F\"", true},
      {"\"\\u0000\\u0001\\u001f\\u007f\\u0080\\u00e9\\u20AC\\uFFFF\"", true},
      {"\"\\uD83D\\uDC26 \\ud83d\\udc26\"", true},
      {"\"\\uD83D\"", false},
      {"\"\\uDC26\"", false},
      {"\"\\uD83Dx\"", false},
      {"\"\\uD83D\\u0041\"", false},
      {"\"\\x\"", false},
      {"\"\\u12\"", false},
      {"\"\\u12G4\"", false},
      {"\"\u00fcber \xf0\x9f\x90\xa6 \xe2\x82\xac \x7f /\"", true},
      {"\"\xc0\xaf\"", false},
      {"\"\xed\xa0\x80\"", false},
      {"\"\xf4\x90\x80\x80\"", false},
      {"\"\xe2\x82\"", false},
      {"\"\xff\"", false},
      {"\"a\tb\"", false},
      {"\"a\0b\""s, false},
      {"[0,-1,123456789012345678,-123456789012345678]", true},
      {"1234567890123456789", false},
      {"-1234567890123456789", false},
      {"18446744073709551616", false},
      {"-0", false},
      {"[1.5]", false},
      {"[1e2]", false},
      {"[1E2]", false},
      {"-0.0", false},
      {"01", false},
      {"-", false},
      {"+1", false},
      {"[true,false,null]", true},
      {"tru", false},
      {"truex", false},
      {"nul", false},
      {std::string(127, '[') + std::string(127, ']'), true},
      {std::string(128, '[') + std::string(128, ']'), false},
      {nested_objects(127), true},
      {nested_objects(128), false},
      // More members than the insertion sort takes, the first, the last or all out of order.
      {object_of_keys("qabcdefghijklmnop"), true},
      {object_of_keys("abcdefghijklmnopq0"), true},
      {object_of_keys("zyxwvutsrqponmlkjihgfedcba"), true},
      {object_of_keys("qabcdefghijklmnoq"), false},
      // A fault at the last of the first eight bytes of a text and past them, where the bytes
      // are looked at eight at a time while eight remain.
      {"\"0123456\x01"
       "0123456789\"",
       false},
      {"\"01234567\x1f"
       "89abcdefgh\"",
       false},
      {"\"0123456789abcde\0"
       "0123456789\""s,
       false},
      {"\"01234567\xc0\xaf"
       "89abcdefgh\"",
       false},
      {"\"0123456789a\xed\xa0\x80"
       "0123456789\"",
       false},
      {"\"012345678\xf4\x90\x80\x80"
       "0123456789\"",
       false},
      {"\"0123456789abcdef\xe2\x82"
       "0123456789\"",
       false},
      {"\"01234567\xff"
       "0123456789\"",
       false},
      {"\"01234567\x80"
       "0123456789\"",
       false},
      {"\"0123456789ab\\u00e9\xc3\xa9\x7f\xf0\x9f\x90\xa6"
       "0123456789\"",
       true},
      {"42", true},
      {"\"text\"", true},
      {"null\r\n", true},
      {"", false},
      {" \r\n", false},
      {"{} {}", false},
      {"{},", false},
      {"[1,]", false},
      {"{\"a\":1,}", false},
      {"{\"a\"}", false},
      {"{\"a\":}", false},
      {"{\"a\" 1}", false},
      {"{1:2}", false},
      {"[1 2]", false},
      {"{\"a\":1]", false},
      {"[1}", false},
      {"[", false},
      {"\"open", false},
      // White space beyond JSON's own is trimmed by the reader, not by the one pass.
      {"{}\v\n", false},
      {"\xc2\xa0{}", false},
      {"{}\xc2\x85", false},
      {"\xef\xbb\xbf{}", false},
      {"{}\0"s, false},
  };
  EventRewriter rewriter;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.payload));
    const auto expected = library_text(c.payload);
    const auto rewritten = rewriter.rewrite(c.payload);
    EXPECT_EQ(rewritten.has_value(), c.handled);
    if (rewritten) {
      ASSERT_TRUE(expected.has_value());
      EXPECT_EQ(std::string(rewritten->text), *expected);
    }
  }
}

TEST(EventRewriter, TheTypeOfTheOutermostObject) {
  const std::vector<std::pair<std::string, EventType>> cases = {
      {"{\"type\":\"done\",\"conversationId\":\"c1\"}", EventType::done},
      {"{\"type\":\"error\",\"error\":\"quota\"}", EventType::error},
      {"{\"z\":[1],\"type\":\"done\"}", EventType::done},
      {"{\"type\":\"d\\u006fne\"}", EventType::done},
      {"{\"type\":\"text_delta\",\"text\":\"done\"}", EventType::other},
      {"{\"text\":\"error\"}", EventType::other},
      {"{\"a\":{\"type\":\"done\"}}", EventType::other},
      {"[\"type\",\"done\"]", EventType::other},
      {"[{\"type\":\"done\"}]", EventType::other},
      {"{\"type\":[\"done\"]}", EventType::other},
      {"{\"type\":\"Done\"}", EventType::other},
      {"{\"type\":\"done \"}", EventType::other},
      {"\"done\"", EventType::other},
  };
  EventRewriter rewriter;
  for (const auto& [payload, type] : cases) {
    SCOPED_TRACE(payload);
    const auto rewritten = rewriter.rewrite(payload);
    ASSERT_TRUE(rewritten.has_value());
    EXPECT_EQ(rewritten->type, type);
  }
}

// The buffers are reused: a long event after short ones, and short ones after it, come out
// whole, and a declined event leaves nothing behind for the next.
TEST(EventRewriter, EventsOfAnyLengthOneAfterAnother) {
  const std::string long_text(100'000, 'x');
  const std::vector<std::string> payloads = {
      "{\"b\":2,\"a\":1}", "{\"t\":\"" + long_text + "\",\"a\":[1,2,3]}", "{\"a\":1,\"a\":1}",
      "[1]", "{\"y\":{\"b\":0,\"a\":0},\"x\":0}"};
  EventRewriter rewriter;
  for (const auto& payload : payloads) {
    SCOPED_TRACE(payload.substr(0, 40));
    const auto expected = library_text(payload);
    const auto rewritten = rewriter.rewrite(payload);
    if (rewritten) {
      EXPECT_EQ(std::string(rewritten->text), expected.value());
    } else {
      EXPECT_EQ(payload, "{\"a\":1,\"a\":1}");
    }
  }
}

}  // namespace
}  // namespace kolva::net
