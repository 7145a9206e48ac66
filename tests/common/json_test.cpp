/*
 * Checks the JSON layer. dump_compact writes compact text with object keys sorted byte by byte and
 * refuses invalid UTF-8. json_parse accepts exactly one value, with ASCII white space around it
 * and nesting at most 127 deep. describe_json_value names a value's kind and contents in the form
 * used inside error texts.
 */
#include "common/json.h"

#include <gtest/gtest.h>

#include <string>

namespace kolva {
namespace {

// When writing fails, this marks the test as failed and returns an empty string, so the comparison
// that follows fails too.
std::string dumped(const JsonValue& value) {
  auto text = dump_compact(value);
  EXPECT_TRUE(text.has_value());
  return text ? *text : std::string();
}

TEST(JsonWriter, EscapesEveryControlCharacterAndNothingElse) {
  for (int byte = 0; byte < 0x20; ++byte) {
    SCOPED_TRACE(byte);
    std::string expected;
    switch (byte) {
      case '\b':
        expected = "\\b";
        break;
      case '\t':
        expected = "\\t";
        break;
      case '\n':
        expected = "\\n";
        break;
      case '\f':
        expected = "\\f";
        break;
      case '\r':
        expected = "\\r";
        break;
      default: {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\u%04x", byte);
        expected = buffer;
      }
    }
    EXPECT_EQ(dumped(JsonValue(std::string(1, static_cast<char>(byte)))), "\"" + expected + "\"");
  }
  struct Case {
    std::string text;
    std::string written;
  } cases[] = {
      {"\"", R"("\"")"},
      {"\\", R"("\\")"},
      {"/", R"("/")"},
      {"\x7f", "\"\x7f\""},
      {"\xc3\xa9", "\"\xc3\xa9\""},
      {"\xf0\x9f\x90\xa6", "\"\xf0\x9f\x90\xa6\""},
  };
  // Outside the control characters, only the quote and the backslash are escaped; the slash, DEL
  // and UTF-8 sequences pass through unchanged.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(dumped(JsonValue(c.text)), c.written);
  }
}

TEST(JsonWriter, SortsObjectKeysBytewiseAndWritesCompactly) {
  JsonValue value = JsonValue::parse(R"({"b": 1, "B": [true, null], "a": {"z": "", "\u00e9": 2}})");
  // Byte order puts "B" (0x42) before "a" and "b", and puts é, whose UTF-8 starts with 0xC3, after
  // "z".
  EXPECT_EQ(dumped(value), "{\"B\":[true,null],\"a\":{\"z\":\"\",\"\xc3\xa9\":2},\"b\":1}");
}

TEST(JsonWriter, RefusesInvalidUtf8) {
  EXPECT_FALSE(dump_compact(JsonValue(std::string("\xff"))).has_value());
}

TEST(JsonReader, AcceptsOneValueWithWhiteSpaceAround) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {" \t\r\n{\"a\":1} \n", true},
      {"[1,2]", true},
      {"\"x\"", true},
      {"null", true},
      {"", false},
      {"  ", false},
      {"{} x", false},
      {"{}{}", false},
      {"[1,]", false},
      {"\"\xff\"", false},
      {"{'a':1}", false},
      {"1 2", false},
      {"\xef\xbb\xbf{}", false},
      {"/*c*/{}", false},
  };
  // A byte-order mark, comments, single quotes, a trailing comma, invalid UTF-8 inside a string
  // and a second value are all refused, as is text that holds no value.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(json_parse(c.text).has_value(), c.ok);
  }
}

// The library underneath stops at a NUL byte as if the text ended there.
TEST(JsonReader, RefusesANulByteAnywhere) {
  using namespace std::string_literals;
  for (const auto& text : {"1\0"s, "\r1\0002"s, "{}\0"s, "[1,\0 2]"s, "\"a\0\""s, "\0"s}) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_FALSE(json_parse(text).has_value());
  }
}

TEST(JsonReader, LimitsNestingTo127Levels) {
  // A depth of n means n opening brackets followed by n closing ones.
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(json_parse(nested(127)).has_value());
  EXPECT_FALSE(json_parse(nested(128)).has_value());
  // A run of a million unclosed brackets is refused as well.
  EXPECT_FALSE(json_parse(std::string(1'000'000, '[')).has_value());
  // Brackets inside strings do not count.
  EXPECT_TRUE(json_parse("[\"" + std::string(500, '[') + "\"]").has_value());
  // The escaped quote does not end the string, so the braces after it are still string content.
  EXPECT_TRUE(json_parse("[\"\\\"" + std::string(500, '{') + "\"]").has_value());
}

TEST(JsonValueDescription, NamesEachKind) {
  struct Case {
    const char* json;
    std::string description;
  } cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"5", "integer `5`"},
      {"-3", "integer `-3`"},
      {"1.5", "floating point `1.5`"},
      {"2.0", "floating point `2.0`"},
      {"-0.25", "floating point `-0.25`"},
      {"1e-7", "floating point `0.0000001`"},
      {"1.5e300", "floating point `15" + std::string(299, '0') + ".0`"},
      {"18446744073709551616", "floating point `18446744073709552000.0`"},
      {"\"a\\u0000\\u0001\\t\"", "string \"a\\0\\u{1}\\t\""},
      {"\"ab\\\"c\"", "string \"ab\\\"c\""},
      {"[]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(describe_json_value(JsonValue::parse(c.json)), c.description);
  }
}

}  // namespace
}  // namespace kolva
