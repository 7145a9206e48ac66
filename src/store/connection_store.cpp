/*
 * Loads and saves the Config record in one credential-store entry under the program's service
 * name. Each call opens the entry again; reader and writer messages are replaced by fixed texts
 * shown to the user.
 */
#include "store/connection_store.h"

#include "store/credential_service.h"

namespace kolva::store {

Result<platform::CredentialEntry> connection_entry(platform::CredentialStore& store) {
  auto entry = platform::credential_entry_new(store, kCredentialService, "connection");
  // Every way of failing to open the entry gives this one text.
  if (!entry) return ErrorText("Credential store unavailable");
  return entry;
}

Result<Config> load_connection(platform::CredentialStore& store) {
  auto entry = connection_entry(store);
  if (!entry) return entry.error();
  auto text = platform::credential_get_password(*entry);
  // A failed read and an absent record give the same text.
  if (!text || !text->has_value()) return ErrorText("Connect your kolva first");
  auto config = parse_config_json(**text);
  if (!config) return ErrorText("Saved connection is invalid");
  return config;
}

Result<void> store_connection(platform::CredentialStore& store, const Config& config) {
  auto entry = connection_entry(store);
  if (!entry) return entry.error();
  auto text = config_to_json(config);
  // The writer's own message is dropped.
  if (!text) return ErrorText("Invalid settings");
  if (!platform::credential_set_password(*entry, *text)) {
    return ErrorText("Could not save to the credential store");
  }
  return ok();
}

}  // namespace kolva::store
