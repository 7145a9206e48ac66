/*
 * Serialises a record into one compact JSON object by walking the field table and the values side
 * by side. Each value must hold the variant alternative its field kind names, and the first key or
 * value that fails to encode ends the write with that error.
 */
#include "store/record_writer.h"

namespace kolva::store {

namespace {

Result<std::string> write_field(FieldKind kind, const FieldValue& value) {
  switch (kind) {
    case FieldKind::text:
      if (const auto* text = std::get_if<std::string>(&value)) return json_quote(*text);
      break;
    case FieldKind::count:
      if (const auto* count = std::get_if<std::uint64_t>(&value)) return std::to_string(*count);
      break;
    case FieldKind::value:
      if (const auto* json = std::get_if<JsonValue>(&value)) return dump_compact(*json);
      break;
  }
  // Reached when the value holds another alternative than the kind needs, e.g. a count field given
  // a std::string.
  return ErrorText("field value of the wrong kind");
}

}  // namespace

Result<std::string> write_record_text(const RecordSpec& spec, const FieldValues& values) {
  // Checked first so that the loop below can index spec.fields by the values' positions.
  if (values.size() != spec.fields.size()) return ErrorText("wrong number of fields");
  std::string text = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    auto key = json_quote(spec.fields[i].key);
    if (!key) return key.error();
    auto value = write_field(spec.fields[i].kind, values[i]);
    if (!value) return value.error();
    if (i > 0) text += ',';
    text += *key;
    text += ':';
    text += *value;
  }
  text += '}';
  return text;
}

}  // namespace kolva::store
