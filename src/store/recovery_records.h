#pragma once
// The two records of the recovery store and their text forms: PendingRequest, the unfinished
// paid question, and RecoveryIndex, the pointer to the parts that hold its text.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace kolva::store {

struct PendingRequest {
  std::string token;  // the Config token the question was sent with
  JsonValue request;  // the question as sent; stored and returned unchanged

  bool operator==(const PendingRequest&) const = default;
};

struct RecoveryIndex {
  std::string generation;   // names the current set of parts; new on every save
  std::uint64_t parts = 0;  // how many parts that set has

  bool operator==(const RecoveryIndex&) const = default;
};

// Compact JSON, fields in declaration order. Fail only for a text that is no valid UTF-8.
Result<std::string> pending_request_to_json(const PendingRequest& record);
Result<std::string> recovery_index_to_json(const RecoveryIndex& index);

// Strict readers of the stored texts; the error is the reader's own message.
Result<PendingRequest> parse_pending_request_json(std::string_view text);
Result<RecoveryIndex> parse_recovery_index_json(std::string_view text);

// An index is usable when it names 1 to 256 parts and its generation has 1 to 100 characters,
// each an ASCII letter, an ASCII digit, "-" or "_".
bool recovery_index_is_valid(const RecoveryIndex& index);

inline constexpr std::uint64_t kMaxRecoveryParts = 256;
inline constexpr std::size_t kRecoveryPartCharacters = 500;

}  // namespace kolva::store
