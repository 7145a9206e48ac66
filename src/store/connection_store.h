#pragma once
// The saved connection: one Config, kept as its text form in the credential-store entry
// `connection`. Nothing is kept in memory; every load reads the entry afresh.

#include "common/result.h"
#include "platform/credential_store.h"
#include "store/connection_record.h"

namespace kolva::store {

// The handle of the entry `connection`; "Credential store unavailable" when it cannot be
// opened.
Result<platform::CredentialEntry> connection_entry(platform::CredentialStore& store);

// The saved record: "Credential store unavailable", "Connect your kolva first" (no record, or
// it cannot be read) or "Saved connection is invalid" (it breaks the reading rules).
Result<Config> load_connection(platform::CredentialStore& store);

// Replaces the saved record whole. Checks nothing of its contents: "Credential store
// unavailable", "Invalid settings" (it cannot be written as JSON) or "Could not save to the
// credential store" (the store refuses it, also when it is longer than one entry holds).
Result<void> store_connection(platform::CredentialStore& store, const Config& config);

}  // namespace kolva::store
