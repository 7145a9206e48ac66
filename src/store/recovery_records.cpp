/*
 * Binds the two recovery records to the generic record reader and writer through constant field
 * tables, and decides whether a parsed index is usable. Writing passes the members in table order,
 * and reading takes the values back by position. The tables, the brace lists in the writers and
 * the indices in the parse functions must therefore stay in step.
 */
#include "store/recovery_records.h"

#include <algorithm>
#include <array>

#include "store/record_reader.h"
#include "store/record_writer.h"

namespace kolva::store {

namespace {

constexpr std::array<FieldSpec, 2> kPendingRequestFields = {{
    {"token", FieldKind::text},
    {"request", FieldKind::value},
}};
constexpr RecordSpec kPendingRequestSpec{"PendingRequest", kPendingRequestFields};

constexpr std::array<FieldSpec, 2> kRecoveryIndexFields = {{
    {"generation", FieldKind::text},
    {"parts", FieldKind::count},
}};
constexpr RecordSpec kRecoveryIndexSpec{"RecoveryIndex", kRecoveryIndexFields};

constexpr std::size_t kMaxGenerationLength = 100;

bool is_generation_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

Result<std::string> pending_request_to_json(const PendingRequest& record) {
  return write_record_text(kPendingRequestSpec, {record.token, record.request});
}

Result<std::string> recovery_index_to_json(const RecoveryIndex& index) {
  return write_record_text(kRecoveryIndexSpec, {index.generation, index.parts});
}

Result<PendingRequest> parse_pending_request_json(std::string_view text) {
  auto fields = read_record_text(kPendingRequestSpec, text);
  if (!fields) return fields.error();
  // The reader gives one value per field in table order, holding the alternative its kind names,
  // so these std::get calls find the alternative they ask for: index 0 is text, index 1 a value.
  return PendingRequest{std::get<std::string>(std::move((*fields)[0])),
                        std::get<JsonValue>(std::move((*fields)[1]))};
}

Result<RecoveryIndex> parse_recovery_index_json(std::string_view text) {
  auto fields = read_record_text(kRecoveryIndexSpec, text);
  if (!fields) return fields.error();
  return RecoveryIndex{std::get<std::string>(std::move((*fields)[0])),
                       std::get<std::uint64_t>((*fields)[1])};
}

// These bounds also limit what load_pending_request will open: at most 256 part entries, each
// named from a generation of ASCII letters, digits, '-' and '_'.
bool recovery_index_is_valid(const RecoveryIndex& index) {
  return index.parts >= 1 && index.parts <= kMaxRecoveryParts && !index.generation.empty() &&
         index.generation.size() <= kMaxGenerationLength &&
         std::all_of(index.generation.begin(), index.generation.end(), is_generation_character);
}

}  // namespace kolva::store
