#include "store/record_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "store/record_writer.h"

namespace kolva::store {
namespace {

// A record with one field of each kind.
constexpr std::array<FieldSpec, 3> kFields = {{
    {"name", FieldKind::text},
    {"count", FieldKind::count},
    {"extra", FieldKind::value},
}};
constexpr RecordSpec kSpec{"Sample", kFields};

// What a read gives, written back as text, or the error's message.
std::string outcome(const Result<FieldValues>& read) {
  if (!read) return "error: " + read.error().text();
  auto text = write_record_text(kSpec, *read);
  return text ? *text : "unwritable";
}

constexpr const char* kSample = R"({"name":"a","count":1,"extra":null})";

TEST(RecordReader, ReadsObjectsAndArraysWhateverTheLayout) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"declaration order", kSample},
      {"other order", R"({"extra":null,"count":1,"name":"a"})"},
      {"white space everywhere",
       " \t\r\n{ \"name\" :\t\"a\" ,\n\"count\"\r: 1 , \"extra\" : null }\n\n"},
      {"unknown scalar key", R"({"x":5,"name":"a","count":1,"extra":null,"y":"}"})"},
      {"unknown deeply nested key", "{\"name\":\"a\",\"deep\":" + std::string(120, '[') +
                                        "{\"name\":\"b\"}" + std::string(120, ']') +
                                        ",\"count\":1,\"extra\":null}"},
      {"unknown key with brackets in strings",
       R"({"z":["]\"}{",{"a":"["}],"name":"a","count":1,"extra":null})"},
      {"array form", R"(["a",1,null])"},
      {"array form with white space", " [ \"a\" , 1 , null ] "},
      {"escaped key", R"({"n\u0061me":"a","count":1,"extra":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(read_record_text(kSpec, c.text)), kSample);
  }
}

TEST(RecordReader, DecodesValuesOfEachKind) {
  auto read = read_record_text(
      kSpec, R"({"name":"q\"\\\/\b\f\n\r\t\u00e9\ud83d\udc26","count":18446744073709551615,)"
             R"("extra":{"b":[1,2.5,"x"],"a":true}})");
  ASSERT_TRUE(read.has_value()) << read.error().text();
  EXPECT_EQ(std::get<std::string>((*read)[0]), "q\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x90\xa6");
  EXPECT_EQ(std::get<std::uint64_t>((*read)[1]), 18446744073709551615u);
  EXPECT_EQ(std::get<JsonValue>((*read)[2]), JsonValue::parse(R"({"a":true,"b":[1,2.5,"x"]})"));
}

TEST(RecordReader, RefusesTextsThatBreakTheRules) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"empty", "", "EOF while parsing a value"},
      {"white space only", " \n", "EOF while parsing a value"},
      {"a number", "5", "invalid type: integer `5`, expected struct Sample"},
      {"a string", R"("x")", "invalid type: string \"x\", expected struct Sample"},
      {"null", "null", "invalid type: null, expected struct Sample"},
      {"trailing character", std::string(kSample) + " x", "trailing characters"},
      {"second value", std::string(kSample) + "{}", "trailing characters"},
      {"missing fields, first named", R"({"extra":1})", "missing field `name`"},
      {"wrong case key", R"({"Name":"a","count":1,"extra":null})", "missing field `name`"},
      {"repeated key", R"({"name":"a","name":"a","count":1,"extra":null})",
       "duplicate field `name`"},
      {"repeat met before the end", R"({"count":1,"count":x)", "duplicate field `count`"},
      {"text as number", R"({"name":5,"count":1,"extra":null})",
       "invalid type: integer `5`, expected a string"},
      {"text as array", R"({"name":[1],"count":1,"extra":null})",
       "invalid type: sequence, expected a string"},
      {"count as fraction", R"({"name":"a","count":1.0,"extra":null})",
       "invalid type: floating point `1.0`, expected u64"},
      {"count with exponent", R"({"name":"a","count":1e2,"extra":null})",
       "invalid type: floating point `100.0`, expected u64"},
      {"count negative", R"({"name":"a","count":-1,"extra":null})",
       "invalid value: integer `-1`, expected u64"},
      {"count beyond 64 bits", R"({"name":"a","count":18446744073709551616,"extra":null})",
       "invalid type: floating point `18446744073709552000.0`, expected u64"},
      {"count as string", R"({"name":"a","count":"1","extra":null})",
       "invalid type: string \"1\", expected u64"},
      {"short array", R"(["a",1])", "invalid length 2, expected struct Sample with 3 elements"},
      {"empty array", "[]", "invalid length 0, expected struct Sample with 3 elements"},
      {"long array", R"(["a",1,null,[2],3])", "invalid length 5, expected fewer elements in array"},
      {"type error before length", R"([1])", "invalid type: integer `1`, expected a string"},
      {"trailing comma", R"({"name":"a","count":1,"extra":null,})", "key must be a string"},
      {"unclosed object", R"({"name":"a","count":1,"extra":null)", "expected `,` or `}`"},
      {"unknown value malformed", R"({"x":[1,}],"name":"a","count":1,"extra":null})",
       "mismatched brackets"},
      {"unknown value invalid", R"({"x":[1,,2],"name":"a","count":1,"extra":null})",
       "invalid JSON value"},
      {"raw control character", "{\"name\":\"a\x01\",\"count\":1,\"extra\":null}",
       "invalid JSON value"},
      {"ill-formed UTF-8", "{\"name\":\"\xff\",\"count\":1,\"extra\":null}", "invalid JSON value"},
      {"NUL after a number", std::string("{\"name\":\"a\",\"count\":1\0x,\"extra\":null}", 37),
       "invalid JSON value"},
      {"byte order mark before a value",
       "{\"name\":\"a\",\"count\":\xEF\xBB\xBF"
       "1,\"extra\":null}",
       "expected value"},
      {"NUL after the record", std::string(kSample) + std::string(1, '\0'), "invalid JSON value"},
      {"single quotes", R"({'name':"a"})", "key must be a string"},
      {"comment", R"({"name":"a",/*c*/"count":1,"extra":null})", "key must be a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(read_record_text(kSpec, c.text)), "error: " + c.error);
  }
}

// The record's own brackets are the first of the 127 levels allowed.
TEST(RecordReader, Allows127LevelsAndRefuses128) {
  auto nested = [](int levels) {
    return "{\"name\":\"a\",\"count\":1,\"extra\":" + std::string(levels - 1, '[') +
           std::string(levels - 1, ']') + "}";
  };
  // The same depth in an element beyond the record's length, which is only skipped.
  auto skipped = [](int levels) {
    return "[\"a\",1,null," + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "]";
  };
  EXPECT_TRUE(read_record_text(kSpec, nested(127)).has_value());
  EXPECT_EQ(outcome(read_record_text(kSpec, nested(128))), "error: recursion limit exceeded");
  EXPECT_EQ(outcome(read_record_text(kSpec, skipped(127))),
            "error: invalid length 4, expected fewer elements in array");
  EXPECT_EQ(outcome(read_record_text(kSpec, skipped(128))), "error: recursion limit exceeded");
}

TEST(RecordReader, RefusesAMillionBracketsWithoutExhaustingTheStack) {
  for (const std::string& text :
       {std::string(1'000'000, '['), "{\"x\":" + std::string(1'000'000, '['),
        "{\"x\":" + std::string(500'000, '{') + std::string(500'000, '}') + "}",
        std::string(1'000'000, '{')}) {
    EXPECT_FALSE(read_record_text(kSpec, text).has_value());
  }
}

TEST(RecordReaderOfValues, ReadsObjectsInSortedOrderAndArraysByPosition) {
  struct Case {
    const char* name;
    const char* json;
    std::string outcome;
  } cases[] = {
      {"object", R"({"extra":[1],"name":"a","other":{},"count":2})",
       R"({"name":"a","count":2,"extra":[1]})"},
      {"array", R"(["a",2,{"k":"v"}])", R"({"name":"a","count":2,"extra":{"k":"v"}})"},
      {"number", "5", "error: invalid type: integer `5`, expected struct Sample"},
      {"boolean", "true", "error: invalid type: boolean `true`, expected struct Sample"},
      {"float", "2.5", "error: invalid type: floating point `2.5`, expected struct Sample"},
      {"missing", R"({"name":"a","extra":1})", "error: missing field `count`"},
      // "count" sorts before "name": its fault is met first.
      {"first fault in key order", R"({"name":1,"count":"x"})",
       "error: invalid type: string \"x\", expected u64"},
      {"short", R"(["a"])", "error: invalid length 1, expected struct Sample with 3 elements"},
      {"long", R"(["a",1,2,3])", "error: invalid length 4, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(read_record_value(kSpec, JsonValue::parse(c.json))), c.outcome);
  }
}

TEST(RecordWriter, WritesDeclarationOrderCompactly) {
  FieldValues values = {std::string("\"\\/\x01\xc3\xa9"), std::uint64_t{42},
                        JsonValue::parse(R"({"b":1,"a":[null]})")};
  EXPECT_EQ(
      *write_record_text(kSpec, values),
      "{\"name\":\"\\\"\\\\/\\u0001\xc3\xa9\",\"count\":42,\"extra\":{\"a\":[null],\"b\":1}}");
  values[0] = std::string("\xff");
  EXPECT_FALSE(write_record_text(kSpec, values).has_value());
}

}  // namespace
}  // namespace kolva::store
