#include "common/json.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

namespace kolva {

bool json_depth_within_limit(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > kMaxJsonDepth) return false;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

Result<JsonValue> json_parse(std::string_view text) {
  // The library would skip a byte order mark; JSON text has none (RFC 8259, section 8.1).
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    return ErrorText("invalid JSON");
  }
  // The library takes a NUL byte for the end of the text and would accept "1\0x" as 1. No JSON
  // text holds one: it is no token, and inside a string it must be escaped.
  if (text.find('\0') != std::string_view::npos) {
    return ErrorText("invalid JSON");
  }
  // The depth is checked first so that the parser never builds a tree deeper than the limit.
  if (!json_depth_within_limit(text)) {
    return ErrorText("recursion limit exceeded");
  }
  JsonValue value = JsonValue::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                                     /*ignore_comments=*/false);
  if (value.is_discarded()) {
    return ErrorText("invalid JSON");
  }
  return value;
}

Result<std::string> dump_compact(const JsonValue& value) {
  try {
    return value.dump(-1, ' ', /*ensure_ascii=*/false, JsonValue::error_handler_t::strict);
  } catch (const std::exception&) {
    return ErrorText("invalid UTF-8 in JSON text");
  }
}

const JsonValue* json_get(const JsonValue& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

Result<std::string> json_quote(std::string_view text) {
  return dump_compact(JsonValue(std::string(text)));
}

namespace {

// Rust-style debug quoting of a text, as the reader's messages show it.
std::string debug_quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buffer[12];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// A number as plain decimal digits with at least one digit after the point, never in exponent
// form: the shortest digits that read back as the same number ("1.5", "100.0", "0.0000001").
std::string describe_float(double number) {
  if (number == 0) return std::signbit(number) ? "-0.0" : "0.0";
  std::string shortest = JsonValue(number).dump();
  std::string sign;
  if (shortest.front() == '-') {
    sign = "-";
    shortest.erase(0, 1);
  }
  int exponent = 0;
  if (const auto e = shortest.find_first_of("eE"); e != std::string::npos) {
    exponent = std::stoi(shortest.substr(e + 1));
    shortest.erase(e);
  }
  const auto dot = shortest.find('.');
  std::string digits = shortest;
  if (dot != std::string::npos) digits.erase(dot, 1);
  // The decimal point stands before digits[point].
  long point = static_cast<long>(dot == std::string::npos ? shortest.size() : dot) + exponent;
  while (digits.size() > 1 && digits.front() == '0') {
    digits.erase(0, 1);
    --point;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const long length = static_cast<long>(digits.size());
  if (point <= 0) return sign + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  if (point >= length) {
    return sign + digits + std::string(static_cast<std::size_t>(point - length), '0') + ".0";
  }
  return sign + digits.substr(0, static_cast<std::size_t>(point)) + "." +
         digits.substr(static_cast<std::size_t>(point));
}

}  // namespace

std::string describe_json_value(const JsonValue& value) {
  switch (value.type()) {
    case JsonValue::value_t::null:
      return "null";
    case JsonValue::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case JsonValue::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case JsonValue::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case JsonValue::value_t::number_float:
      return "floating point `" + describe_float(value.get<double>()) + "`";
    case JsonValue::value_t::string:
      return "string " + debug_quoted(value.get_ref<const std::string&>());
    case JsonValue::value_t::array:
      return "sequence";
    case JsonValue::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string invalid_type_message(const JsonValue& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

}  // namespace kolva
