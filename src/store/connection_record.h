#pragma once
// Config, the connection record, and its two readings: from the stored text and from the
// JSON value the page sends to save_connection.

#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace kolva::store {

// Seven texts, in declaration order; any seven texts form a record.
struct Config {
  std::string base;         // the service's API origin, without a trailing "/"
  std::string dashboard;    // the dashboard's origin, in the same form
  std::string mode;         // "signin", "key" or "byok"
  std::string token;        // the hosted-service token (modes signin and key)
  std::string providerKey;  // the model-provider key (mode byok)
  std::string mcpKey;       // the key for the service's MCP endpoint (mode byok)
  std::string model;        // the model name sent to the model provider (mode byok)

  bool operator==(const Config&) const = default;
};

enum class ConfigField { base, dashboard, mode, token, providerKey, mcpKey, model };

// The field with exactly this JSON key (byte for byte, case distinct), if any.
std::optional<ConfigField> config_field_from_name(std::string_view key);

// Reads the stored text strictly; the error is the reader's own message.
Result<Config> parse_config_json(std::string_view text);

// Read the save_connection argument; their messages reach the page, e.g.
// "missing field `model`", "invalid type: integer `5`, expected struct Config".
Result<Config> config_from_json_map(const JsonValue& object);
Result<Config> config_from_json_array(const JsonValue& array);

// The text form: compact JSON, the seven keys in declaration order. Fails only for a text that
// is no valid UTF-8.
Result<std::string> config_to_json(const Config& config);

}  // namespace kolva::store
