/*
 * Describes the connection record as a field table and reads it from stored text, a JSON object or
 * a JSON array, and writes it back. Every reader fills a value list indexed by field position,
 * which is then moved into a Config by casting ConfigField values to indexes.
 */
#include "store/connection_record.h"

#include <array>

#include "store/record_reader.h"
#include "store/record_writer.h"

namespace kolva::store {

namespace {

// The order must match ConfigField and Config's declaration order, because values are picked by
// the enum's value and written back in this order.
constexpr std::array<FieldSpec, 7> kConfigFields = {{
    {"base", FieldKind::text},
    {"dashboard", FieldKind::text},
    {"mode", FieldKind::text},
    {"token", FieldKind::text},
    {"providerKey", FieldKind::text},
    {"mcpKey", FieldKind::text},
    {"model", FieldKind::text},
}};

constexpr RecordSpec kConfigSpec{"Config", kConfigFields};

// Every field is text, so each slot holds a string.
Result<Config> config_from_fields(Result<FieldValues> fields) {
  if (!fields) return fields.error();
  auto text = [&](ConfigField field) {
    return std::get<std::string>(std::move((*fields)[static_cast<std::size_t>(field)]));
  };
  return Config{
      text(ConfigField::base),  text(ConfigField::dashboard),   text(ConfigField::mode),
      text(ConfigField::token), text(ConfigField::providerKey), text(ConfigField::mcpKey),
      text(ConfigField::model),
  };
}

}  // namespace

std::optional<ConfigField> config_field_from_name(std::string_view key) {
  auto index = find_field(kConfigSpec, key);
  if (!index) return std::nullopt;
  // The table index converts straight to the enum, e.g. "mcpKey" at index 5 is
  // ConfigField::mcpKey.
  return static_cast<ConfigField>(*index);
}

Result<Config> parse_config_json(std::string_view text) {
  return config_from_fields(read_record_text(kConfigSpec, text));
}

Result<Config> config_from_json_map(const JsonValue& object) {
  return config_from_fields(read_record_object(kConfigSpec, object));
}

Result<Config> config_from_json_array(const JsonValue& array) {
  return config_from_fields(read_record_array(kConfigSpec, array));
}

Result<std::string> config_to_json(const Config& config) {
  // Listed in the table's order.
  return write_record_text(kConfigSpec, {config.base, config.dashboard, config.mode, config.token,
                                         config.providerKey, config.mcpKey, config.model});
}

}  // namespace kolva::store
