#pragma once
// The system credential store as the core sees it: entries addressed by a service name and an
// entry name, each holding one text. The four operations below are the only way in; backends
// (the system keyring, the in-memory store of the tests) implement CredentialStore.
//
// The errors of these operations are the client's own descriptions, for diagnosis only; the
// callers put their own user-facing texts in their place.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"

namespace kolva::platform {

// One entry holds at most this many UTF-16 code units of text.
inline constexpr std::size_t kMaxCredentialUtf16Units = 1280;

// What a backend implements. Each call is one access to the store.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // Checks that the two names can address an entry. Reads and writes nothing.
  virtual Result<void> open_entry(std::string_view service, std::string_view name) = 0;
  // The entry's text, std::nullopt when there is no such entry.
  virtual Result<std::optional<std::string>> read_entry(std::string_view service,
                                                        std::string_view name) = 0;
  // Creates the entry or replaces its text whole. The text is valid UTF-8 within the limit.
  virtual Result<void> write_entry(std::string_view service, std::string_view name,
                                   std::string_view text) = 0;
  // Removes the entry; false when there was no such entry.
  virtual Result<bool> remove_entry(std::string_view service, std::string_view name) = 0;
};

// A handle that addresses one entry of one store. Making it reads and writes nothing.
class CredentialEntry {
 public:
  CredentialEntry(CredentialStore& store, std::string service, std::string name)
      : store_(&store), service_(std::move(service)), name_(std::move(name)) {}

  CredentialStore& store() const { return *store_; }
  const std::string& service() const { return service_; }
  const std::string& name() const { return name_; }

 private:
  CredentialStore* store_;
  std::string service_;
  std::string name_;
};

// How a deletion ended when it did not fail.
enum class CredentialDeletion { removed, absent };

// A handle for the entry `name` under `service`; fails when the names cannot address an entry.
Result<CredentialEntry> credential_entry_new(CredentialStore& store, std::string_view service,
                                             std::string_view name);

// The entry's text, or std::nullopt for an absent entry (a result of its own, not a failure).
// Fails when the store cannot be read or the stored data is no valid text.
Result<std::optional<std::string>> credential_get_password(const CredentialEntry& entry);

// Creates the entry or replaces its text whole. A text that is no valid UTF-8 or has more than
// kMaxCredentialUtf16Units UTF-16 code units is refused before the store is touched.
Result<void> credential_set_password(const CredentialEntry& entry, std::string_view text);

// Removes the entry; an absent entry is told apart from a failure.
Result<CredentialDeletion> credential_delete(const CredentialEntry& entry);

}  // namespace kolva::platform
