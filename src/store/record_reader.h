#pragma once
// The strict reader of the records the program keeps in storage, written once and driven by
// each record's field table.
//
// From text: white space (space, tab, line feed, carriage return) may surround the value and
// nothing else may follow it; the value is an object or an array; in an object every field is
// required, a field may occur only once (a repeat is an error as soon as it is met) and any
// other key is skipped together with its value, however deeply that nests; an array holds
// exactly the fields in declaration order; arrays and objects nested more than kMaxJsonDepth
// levels deep, the record's own brackets counting as the first, are an error. The scanner keeps
// its nesting on an explicit stack, so no input, however deep, can exhaust the call stack.
//
// From a parsed JsonValue the same rules apply, keys visited in their sorted order. The
// messages name faults as "invalid type: …, expected …", "missing field `…`" and
// "invalid length …", since some callers show them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace kolva::store {

enum class FieldKind {
  text,   // a JSON string, escapes decoded
  count,  // a JSON number without fraction or exponent that fits in 64 unsigned bits
  value,  // any JSON value
};

struct FieldSpec {
  std::string_view key;
  FieldKind kind;
};

// A record's name ("Config") and its fields in declaration order.
struct RecordSpec {
  std::string_view name;
  std::span<const FieldSpec> fields;
};

// One value per field, in declaration order: std::string for text, std::uint64_t for count,
// JsonValue for value.
using FieldValue = std::variant<std::string, std::uint64_t, JsonValue>;
using FieldValues = std::vector<FieldValue>;

// The position of the field with exactly this key (byte for byte), if the record has one.
std::optional<std::size_t> find_field(const RecordSpec& spec, std::string_view key);

// Reads a record from its stored text.
Result<FieldValues> read_record_text(const RecordSpec& spec, std::string_view text);

// Reads a record from a parsed value: an object or an array, anything else refused with
// "invalid type: …, expected struct " + name.
Result<FieldValues> read_record_value(const RecordSpec& spec, const JsonValue& value);
// The object form and the array form of a parsed value on their own.
Result<FieldValues> read_record_object(const RecordSpec& spec, const JsonValue& object);
Result<FieldValues> read_record_array(const RecordSpec& spec, const JsonValue& array);

}  // namespace kolva::store
