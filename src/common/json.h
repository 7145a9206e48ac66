#pragma once
// JSON values and the program's one reader and one writer of JSON text.
//
// JsonValue objects keep their keys in byte-wise sorted order (std::map over std::string), so
// every object the program builds as a value is written sorted. Records that must keep their
// declaration order are written by their own writers with json_quote.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/result.h"

namespace kolva {

using JsonValue = nlohmann::json;

// Arrays and objects may nest this deep, the outermost counted; one more level is an error.
inline constexpr int kMaxJsonDepth = 127;

// Reads exactly one JSON value (RFC 8259) surrounded by optional white space. Any other trailing
// character, nesting deeper than kMaxJsonDepth, or ill-formed UTF-8 is an error. Never recurses
// on the input's depth.
Result<JsonValue> json_parse(std::string_view text);

// True when the text nests arrays and objects no deeper than kMaxJsonDepth (strings are skipped
// correctly). A linear scan; the text need not be valid JSON.
bool json_depth_within_limit(std::string_view text);

// Writes a value compactly with the standard escapes only: \" \\ \b \t \n \f \r, other control
// characters as \u00xx (lower-case hex), everything else (including "/" and non-ASCII) as is.
// Fails only for a text that is not valid UTF-8.
Result<std::string> dump_compact(const JsonValue& value);

// One JSON string literal, quotes included, with the same escapes as dump_compact.
Result<std::string> json_quote(std::string_view text);

// One member of an object: nullptr when it is absent or when the value is no object.
const JsonValue* json_get(const JsonValue& value, std::string_view key);

// How the JSON reader names a value in its "invalid type" messages: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"abc\"", "sequence", "map".
std::string describe_json_value(const JsonValue& value);

// "invalid type: " + describe_json_value(found) + ", expected " + expected.
std::string invalid_type_message(const JsonValue& found, std::string_view expected);

}  // namespace kolva
