#include "store/record_reader.h"

#include <limits>

namespace kolva::store {

namespace {

std::string struct_name(const RecordSpec& spec) {
  return "struct " + std::string(spec.name);
}

// Turns one field's parsed value into the field's kind.
Result<FieldValue> convert_field(FieldKind kind, JsonValue value) {
  switch (kind) {
    case FieldKind::text:
      if (!value.is_string()) return ErrorText(invalid_type_message(value, "a string"));
      return FieldValue(value.get<std::string>());
    case FieldKind::count:
      if (value.is_number_unsigned()) return FieldValue(value.get<std::uint64_t>());
      if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number >= 0) return FieldValue(static_cast<std::uint64_t>(number));
        return ErrorText("invalid value: " + describe_json_value(value) + ", expected u64");
      }
      return ErrorText(invalid_type_message(value, "u64"));
    case FieldKind::value:
      return FieldValue(std::move(value));
  }
  return ErrorText("unknown field kind");
}

// Collects the fields as they are read, in any order.
class FieldCollector {
 public:
  explicit FieldCollector(const RecordSpec& spec) : spec_(spec), values_(spec.fields.size()) {}

  bool seen(std::size_t index) const { return values_[index].has_value(); }

  Result<void> set(std::size_t index, JsonValue value) {
    auto field = convert_field(spec_.fields[index].kind, std::move(value));
    if (!field) return field.error();
    values_[index] = std::move(*field);
    return ok();
  }

  // The record, or the first field in declaration order that did not occur.
  Result<FieldValues> finish() && {
    FieldValues record;
    record.reserve(values_.size());
    for (std::size_t i = 0; i < values_.size(); ++i) {
      if (!values_[i]) return ErrorText("missing field `" + std::string(spec_.fields[i].key) + "`");
      record.push_back(std::move(*values_[i]));
    }
    return record;
  }

 private:
  const RecordSpec& spec_;
  std::vector<std::optional<FieldValue>> values_;
};

Result<FieldValues> length_too_short(const RecordSpec& spec, std::size_t length) {
  return ErrorText("invalid length " + std::to_string(length) + ", expected " + struct_name(spec) +
                   " with " + std::to_string(spec.fields.size()) + " elements");
}

Result<FieldValues> length_too_long(std::size_t length) {
  return ErrorText("invalid length " + std::to_string(length) +
                   ", expected fewer elements in array");
}

// Walks the stored text. Structure (brackets, commas, colons, white space) is checked here;
// each scalar and each field's value is handed whole to the JSON library once its extent is
// known, so that strings, numbers and literals are decoded exactly as everywhere else.
class TextScanner {
 public:
  explicit TextScanner(std::string_view text) : text_(text) {}

  void skip_space() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  void advance() { ++pos_; }

  // Consumes `c` after optional white space.
  bool eat(char c) {
    skip_space();
    if (at_end() || peek() != c) return false;
    ++pos_;
    return true;
  }

  // Checks the next value, which lies inside `enclosing` levels of arrays and objects, and
  // moves past it without keeping it.
  Result<void> skip_value(int enclosing) {
    auto extent = value_extent(enclosing);
    if (!extent) return extent.error();
    if (!JsonValue::accept(extent->begin(), extent->end())) return ErrorText("invalid JSON value");
    return ok();
  }

  // The next value, which lies inside `enclosing` levels of arrays and objects, parsed.
  // Nesting beyond kMaxJsonDepth stops the scan where it is met.
  Result<JsonValue> take_value(int enclosing) {
    auto extent = value_extent(enclosing);
    if (!extent) return extent.error();
    JsonValue value = JsonValue::parse(extent->begin(), extent->end(), nullptr,
                                       /*allow_exceptions=*/false, /*ignore_comments=*/false);
    if (value.is_discarded()) return ErrorText("invalid JSON value");
    return value;
  }

 private:
  static bool is_delimiter(char c) {
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
      case '\r':
      case ',':
      case ':':
      case '[':
      case ']':
      case '{':
      case '}':
      case '"':
        return true;
      default:
        return false;
    }
  }

  // Moves past a string that starts at the current quotation mark.
  Result<void> skip_string() {
    ++pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return ok();
      if (c == '\\') ++pos_;
    }
    return ErrorText("EOF while parsing a string");
  }

  Result<std::string_view> value_extent(int enclosing) {
    skip_space();
    if (at_end()) return ErrorText("EOF while parsing a value");
    const std::size_t start = pos_;
    const char first = peek();
    if (first == '"') {
      if (auto skipped = skip_string(); !skipped) return skipped.error();
    } else if (first == '[' || first == '{') {
      if (auto skipped = skip_container(enclosing); !skipped) return skipped.error();
    } else if (is_delimiter(first)) {
      return ErrorText("expected value");
    } else {
      while (pos_ < text_.size() && !is_delimiter(text_[pos_])) ++pos_;
      // The library skips a byte order mark at the start of what it is given, and each scalar
      // is given to it on its own; inside a record none is allowed.
      if (text_.substr(start).starts_with("\xEF\xBB\xBF")) return ErrorText("expected value");
    }
    return text_.substr(start, pos_ - start);
  }

  // Moves past the array or object that starts here, matching brackets on an explicit stack.
  Result<void> skip_container(int enclosing) {
    std::string open;  // the unclosed brackets, innermost last
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '"') {
        if (auto skipped = skip_string(); !skipped) return skipped.error();
        continue;
      }
      ++pos_;
      if (c == '[' || c == '{') {
        if (enclosing + static_cast<int>(open.size()) + 1 > kMaxJsonDepth) {
          return ErrorText("recursion limit exceeded");
        }
        open += c;
      } else if (c == ']' || c == '}') {
        if (open.back() != (c == ']' ? '[' : '{')) return ErrorText("mismatched brackets");
        open.pop_back();
        if (open.empty()) return ok();
      }
    }
    return ErrorText("EOF while parsing a value");
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

Result<FieldValues> read_text_object(const RecordSpec& spec, TextScanner& scanner) {
  scanner.advance();  // the opening brace: the first level
  FieldCollector fields(spec);
  if (!scanner.eat('}')) {
    while (true) {
      scanner.skip_space();
      if (scanner.at_end() || scanner.peek() != '"') return ErrorText("key must be a string");
      auto key = scanner.take_value(1);
      if (!key) return key.error();
      if (!scanner.eat(':')) return ErrorText("expected `:`");
      const auto& name = key->get_ref<const std::string&>();
      auto index = find_field(spec, name);
      if (index && fields.seen(*index)) return ErrorText("duplicate field `" + name + "`");
      if (index) {
        auto value = scanner.take_value(1);
        if (!value) return value.error();
        if (auto set = fields.set(*index, std::move(*value)); !set) return set.error();
      } else if (auto skipped = scanner.skip_value(1); !skipped) {
        return skipped.error();
      }
      if (scanner.eat(',')) continue;
      if (scanner.eat('}')) break;
      return ErrorText("expected `,` or `}`");
    }
  }
  return std::move(fields).finish();
}

Result<FieldValues> read_text_array(const RecordSpec& spec, TextScanner& scanner) {
  scanner.advance();  // the opening bracket: the first level
  FieldCollector fields(spec);
  const std::size_t wanted = spec.fields.size();
  std::size_t count = 0;
  bool closed = scanner.eat(']');
  while (!closed) {
    if (count > 0) {
      if (scanner.eat(']')) {
        closed = true;
        break;
      }
      if (!scanner.eat(',')) return ErrorText("expected `,` or `]`");
    }
    if (count < wanted) {
      auto value = scanner.take_value(1);
      if (!value) return value.error();
      if (auto set = fields.set(count, std::move(*value)); !set) return set.error();
    } else if (auto skipped = scanner.skip_value(1); !skipped) {
      return skipped.error();
    }
    ++count;
    // The elements beyond the record's length are still read, to report how many there are.
  }
  if (count < wanted) return length_too_short(spec, count);
  if (count > wanted) return length_too_long(count);
  return std::move(fields).finish();
}

}  // namespace

std::optional<std::size_t> find_field(const RecordSpec& spec, std::string_view key) {
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    if (spec.fields[i].key == key) return i;
  }
  return std::nullopt;
}

Result<FieldValues> read_record_text(const RecordSpec& spec, std::string_view text) {
  // The JSON library that decodes each value takes a NUL byte for the end of its text, so
  // "1\0x" would read as 1. No JSON text holds one.
  if (text.find('\0') != std::string_view::npos) return ErrorText("invalid JSON value");
  TextScanner scanner(text);
  scanner.skip_space();
  if (scanner.at_end()) return ErrorText("EOF while parsing a value");
  Result<FieldValues> record = ErrorText("");
  if (scanner.peek() == '{') {
    record = read_text_object(spec, scanner);
  } else if (scanner.peek() == '[') {
    record = read_text_array(spec, scanner);
  } else {
    auto value = scanner.take_value(0);
    if (!value) return value.error();
    return ErrorText(invalid_type_message(*value, struct_name(spec)));
  }
  if (!record) return record;
  scanner.skip_space();
  if (!scanner.at_end()) return ErrorText("trailing characters");
  return record;
}

Result<FieldValues> read_record_object(const RecordSpec& spec, const JsonValue& object) {
  if (!object.is_object()) return ErrorText(invalid_type_message(object, struct_name(spec)));
  FieldCollector fields(spec);
  for (const auto& [key, value] : object.items()) {
    if (auto index = find_field(spec, key)) {
      if (auto set = fields.set(*index, value); !set) return set.error();
    }
  }
  return std::move(fields).finish();
}

Result<FieldValues> read_record_array(const RecordSpec& spec, const JsonValue& array) {
  if (!array.is_array()) return ErrorText(invalid_type_message(array, struct_name(spec)));
  FieldCollector fields(spec);
  const std::size_t wanted = spec.fields.size();
  for (std::size_t i = 0; i < wanted; ++i) {
    if (i >= array.size()) return length_too_short(spec, i);
    if (auto set = fields.set(i, array[i]); !set) return set.error();
  }
  if (array.size() > wanted) return length_too_long(array.size());
  return std::move(fields).finish();
}

Result<FieldValues> read_record_value(const RecordSpec& spec, const JsonValue& value) {
  if (value.is_object()) return read_record_object(spec, value);
  if (value.is_array()) return read_record_array(spec, value);
  return ErrorText(invalid_type_message(value, struct_name(spec)));
}

}  // namespace kolva::store
