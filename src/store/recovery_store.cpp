/*
 * Keeps at most one pending request in the platform credential store, split across part entries
 * and found through an index entry. Every public operation first loads and validates the index.
 * Loads then read the parts in order and join them. Saves write a fresh set under a new uuid
 * generation before switching the index, and clears remove the index before the parts. Credential
 * failures are mapped to fixed messages, and part deletions during cleanup ignore their own
 * failures.
 */
#include "store/recovery_store.h"

#include <string>
#include <vector>

#include "common/utf8.h"
#include "platform/uuid.h"
#include "store/credential_service.h"

namespace kolva::store {

namespace {

constexpr char kUnavailable[] = "Recovery store unavailable";

Result<platform::CredentialEntry> open_entry(platform::CredentialStore& store,
                                             std::string_view name) {
  auto entry = platform::credential_entry_new(store, kCredentialService, name);
  // Any failure to open an entry, whatever its cause, becomes this one message.
  if (!entry) return ErrorText(kUnavailable);
  return entry;
}

Result<platform::CredentialEntry> pending_request_entry(platform::CredentialStore& store) {
  return open_entry(store, "pending-request");
}

Result<platform::CredentialEntry> recovery_part_entry(platform::CredentialStore& store,
                                                      std::string_view generation,
                                                      std::uint64_t n) {
  // E.g. generation "g1" and n 3 give the entry name "recovery-g1-3".
  return open_entry(store, "recovery-" + std::string(generation) + "-" + std::to_string(n));
}

// Deletes the parts the index names, ignoring every failure; never touches the index entry.
void delete_recovery_parts(platform::CredentialStore& store, const RecoveryIndex& index) {
  for (std::uint64_t n = 0; n < index.parts; ++n) {
    auto entry = recovery_part_entry(store, index.generation, n);
    // An entry that cannot be opened is skipped, so the remaining parts are still tried.
    if (!entry) continue;
    (void)platform::credential_delete(*entry);
  }
}

// A longer record could be written but never read back: the readers refuse its index, and
// every later load and save would fail until the entries were removed by hand.
bool parts_fit(const std::vector<std::string_view>& parts) {
  return parts.size() <= kMaxRecoveryParts;
}

// Writes every part under `generation`, in increasing order. On a write failure the whole new
// set is deleted again; on an open failure the parts already written stay (nothing reads them).
Result<void> write_parts(platform::CredentialStore& store, const RecoveryIndex& index,
                         const std::vector<std::string_view>& parts) {
  for (std::uint64_t n = 0; n < parts.size(); ++n) {
    auto entry = recovery_part_entry(store, index.generation, n);
    if (!entry) return entry.error();
    if (!platform::credential_set_password(*entry, parts[n])) {
      // The index passed in carries the full part count, so this also tries entries not yet
      // written; their delete failures are ignored.
      delete_recovery_parts(store, index);
      return ErrorText("Could not save request for recovery");
    }
  }
  return ok();
}

}  // namespace

Result<std::optional<RecoveryIndex>> load_recovery_index(platform::CredentialStore& store) {
  auto entry = pending_request_entry(store);
  if (!entry) return entry.error();
  auto text = platform::credential_get_password(*entry);
  if (!text) return ErrorText("Could not read request recovery data");
  // An empty optional means no index is stored, which is a success with std::nullopt.
  if (!text->has_value()) return std::optional<RecoveryIndex>();
  auto index = parse_recovery_index_json(**text);
  // A parse failure and an index that breaks the validity rules give the same message.
  if (!index || !recovery_index_is_valid(*index)) return ErrorText("Recovery index is invalid");
  return std::optional<RecoveryIndex>(std::move(*index));
}

Result<std::optional<PendingRequest>> load_pending_request(platform::CredentialStore& store) {
  auto index = load_recovery_index(store);
  if (!index) return index.error();
  if (!index->has_value()) return std::optional<PendingRequest>();
  std::string text;
  // The validated index bounds this loop to at most 256 entries. Parts are joined in increasing n,
  // the order in which save cut and wrote them.
  for (std::uint64_t n = 0; n < (*index)->parts; ++n) {
    auto entry = recovery_part_entry(store, (*index)->generation, n);
    if (!entry) return entry.error();
    auto part = platform::credential_get_password(*entry);
    // A read error and a missing part give the same message, which warns the user not to resend.
    if (!part || !part->has_value()) {
      return ErrorText("Recovery data is incomplete; do not resend an uncertain paid question");
    }
    text += **part;
  }
  auto record = parse_pending_request_json(text);
  if (!record) return ErrorText("Recovery data is invalid");
  return std::optional<PendingRequest>(std::move(*record));
}

Result<void> save_pending_request(platform::CredentialStore& store, const PendingRequest& record) {
  // The old index is loaded first so that its parts can be deleted at the end; an unreadable or
  // invalid old index stops the save before anything is written.
  auto old_index = load_recovery_index(store);
  if (!old_index) return old_index.error();

  auto text = pending_request_to_json(record);
  if (!text) return ErrorText("Could not encode recovery");
  auto parts = split_scalars(*text, kRecoveryPartCharacters);
  if (!parts) return ErrorText("Could not encode recovery");
  // The size limit is checked before any write, so an overlong record leaves the store untouched.
  if (!parts_fit(*parts)) return ErrorText("Could not save request for recovery");

  // A fresh generation keeps the new parts from overwriting the parts the current index names,
  // which is what lets a failed save leave the old record loadable.
  const RecoveryIndex new_index{platform::uuid_v4(), parts->size()};
  if (auto written = write_parts(store, new_index, *parts); !written) return written.error();

  auto index_entry = pending_request_entry(store);
  if (!index_entry) return index_entry.error();
  auto index_text = recovery_index_to_json(new_index);
  if (!index_text) return ErrorText("Invalid recovery index");
  if (!platform::credential_set_password(*index_entry, *index_text)) {
    // The new parts are deleted before the failure is reported, so the failed save does not leave
    // its set behind.
    delete_recovery_parts(store, new_index);
    return ErrorText("Could not save recovery index");
  }
  // From here on the new record is the stored one; the old parts are only left-overs.
  if (*old_index) delete_recovery_parts(store, **old_index);
  return ok();
}

bool check_recoverable(const PendingRequest& record) {
  auto text = pending_request_to_json(record);
  if (!text) return true;
  auto parts = split_scalars(*text, kRecoveryPartCharacters);
  // Uses the same encoding and split as save_pending_request, so a true result for an encodable
  // record means the save's size check will pass.
  return !parts || parts_fit(*parts);
}

Result<void> clear_pending_request(platform::CredentialStore& store) {
  auto index = load_recovery_index(store);
  if (!index) return index.error();
  if (!*index) return ok();
  auto entry = pending_request_entry(store);
  if (!entry) return entry.error();
  auto deleted = platform::credential_delete(*entry);
  // Any result other than CredentialDeletion::removed fails here, and the function returns before
  // the parts are touched.
  if (!deleted || *deleted != platform::CredentialDeletion::removed) {
    return ErrorText("Could not clear recovery data");
  }
  // Part deletions ignore failures, so a clear can succeed with parts left behind that no index
  // names.
  delete_recovery_parts(store, **index);
  return ok();
}

}  // namespace kolva::store
