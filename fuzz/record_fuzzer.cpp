// Feeds arbitrary bytes to the strict readers of the three stored records: Config,
// PendingRequest and RecoveryIndex. Beyond "no crash, no hang, no sanitizer report" it checks
// what must hold for every accepted text: it is one JSON value, a record written again reads
// back as the same record, and a Config read from the text equals the one read from the parsed
// value (the save_connection argument's reading).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/json.h"
#include "fuzz_check.h"
#include "store/connection_record.h"
#include "store/recovery_records.h"

namespace {

using kolva::fuzz::require;

// An accepted record text is JSON: the reader is stricter than json_parse, never looser.
kolva::JsonValue require_json(std::string_view text) {
  auto value = kolva::json_parse(text);
  require(value.has_value(), "an accepted record text is one JSON value");
  require(value->is_object() || value->is_array(), "a record is an object or an array");
  return std::move(*value);
}

void check_config(std::string_view text) {
  const auto config = kolva::store::parse_config_json(text);
  if (!config) return;
  const auto value = require_json(text);
  const auto from_value = value.is_object() ? kolva::store::config_from_json_map(value)
                                            : kolva::store::config_from_json_array(value);
  require(from_value.has_value() && *from_value == *config,
          "the stored text and its parsed value read as the same Config");
  const auto written = kolva::store::config_to_json(*config);
  require(written.has_value(), "an accepted Config can be written");
  const auto again = kolva::store::parse_config_json(*written);
  require(again.has_value() && *again == *config, "a written Config reads back the same");
}

void check_pending_request(std::string_view text) {
  const auto record = kolva::store::parse_pending_request_json(text);
  if (!record) return;
  require_json(text);
  const auto written = kolva::store::pending_request_to_json(*record);
  require(written.has_value(), "an accepted PendingRequest can be written");
  const auto again = kolva::store::parse_pending_request_json(*written);
  require(again.has_value() && *again == *record, "a written PendingRequest reads back the same");
}

void check_recovery_index(std::string_view text) {
  const auto index = kolva::store::parse_recovery_index_json(text);
  if (!index) return;
  require_json(text);
  const auto written = kolva::store::recovery_index_to_json(*index);
  require(written.has_value(), "an accepted RecoveryIndex can be written");
  const auto again = kolva::store::parse_recovery_index_json(*written);
  require(again.has_value() && *again == *index, "a written RecoveryIndex reads back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_config(text);
  check_pending_request(text);
  check_recovery_index(text);
  return 0;
}
