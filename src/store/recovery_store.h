#pragma once
// The recovery store: the one unfinished paid question, kept in the credential store so that
// the very same request can be sent again after a failure or a restart.
//
// The PendingRequest text is cut into parts of 500 characters, each in an entry
// "recovery-" + generation + "-" + n of its own; the entry `pending-request` holds the
// RecoveryIndex naming the current set. A save writes a complete new set under a new
// generation, then the index, and only then deletes the old set, so an index in the store
// always names parts that were completely written, whenever a save fails or stops.

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/result.h"
#include "platform/credential_store.h"
#include "store/recovery_records.h"

namespace kolva {

// The index entry; "Recovery store unavailable" when it cannot be opened.
Result<platform::CredentialEntry> pending_request_entry(platform::CredentialStore& store);

// The entry of part n of a generation; "Recovery store unavailable" when it cannot be opened.
Result<platform::CredentialEntry> recovery_part_entry(platform::CredentialStore& store,
                                                      std::string_view generation, std::uint64_t n);

// The current index, std::nullopt when none is stored. "Recovery store unavailable",
// "Could not read request recovery data", "Recovery index is invalid". Writes nothing.
Result<std::optional<RecoveryIndex>> load_recovery_index(platform::CredentialStore& store);

// The unfinished question, std::nullopt when none is stored. The failures of
// load_recovery_index, "Recovery data is incomplete; do not resend an uncertain paid question"
// and "Recovery data is invalid". Writes nothing.
Result<std::optional<PendingRequest>> load_pending_request(platform::CredentialStore& store);

// Replaces the stored question. The failures of load_recovery_index, "Could not encode
// recovery", "Could not save request for recovery" (also for a record longer than the readers
// accept, refused before anything is written), "Invalid recovery index" and
// "Could not save recovery index". A failed save leaves the old record loadable.
Result<void> save_pending_request(platform::CredentialStore& store, const PendingRequest& record);

// Deletes the parts the index names, ignoring every failure; never touches the index entry.
void delete_recovery_parts(platform::CredentialStore& store, const RecoveryIndex& index);

}  // namespace kolva
