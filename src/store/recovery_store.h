#pragma once
// The recovery store: the one unfinished paid question, kept in the credential store so that
// the very same request can be sent again after a failure or a restart.
//
// The PendingRequest text is cut into parts of 500 characters, each in an entry
// "recovery-" + generation + "-" + n of its own; the entry `pending-request` holds the
// RecoveryIndex naming the current set. A save writes a complete new set under a new
// generation, then the index, and only then deletes the old set, so an index in the store
// always names parts that were completely written, whenever a save fails or stops.

#include <optional>
#include <string_view>

#include "common/result.h"
#include "platform/credential_store.h"
#include "store/recovery_records.h"

namespace kolva::store {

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

// Whether the record fits the store: its text cut into parts that the readers take back (at
// most 256 parts of 500 characters). A longer record could be written but never read back, so
// it must be refused before it is sent. A record that cannot be written at all counts as
// fitting; the save reports that failure.
bool check_recoverable(const PendingRequest& record);

// Deletes the stored question: the index first, so that it no longer loads even if some of its
// parts stay behind, then the parts. Nothing stored is no failure. The failures of
// load_recovery_index and "Could not clear recovery data".
Result<void> clear_pending_request(platform::CredentialStore& store);

}  // namespace kolva::store
