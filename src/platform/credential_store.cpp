/*
 * Wraps the backend calls of CredentialStore with the checks the core needs. Names must be
 * nonempty and accepted by the backend before a handle is made. Text is checked as UTF-8 both when
 * written and when read back, and an absent entry comes back as a value, not an error.
 */
#include "platform/credential_store.h"

#include "common/utf8.h"

namespace kolva::platform {

Result<CredentialEntry> credential_entry_new(CredentialStore& store, std::string_view service,
                                             std::string_view name) {
  if (service.empty() || name.empty()) {
    return ErrorText("an entry needs a service name and an entry name");
  }
  if (auto opened = store.open_entry(service, name); !opened) {
    return opened.error();
  }
  return CredentialEntry(store, std::string(service), std::string(name));
}

Result<std::optional<std::string>> credential_get_password(const CredentialEntry& entry) {
  auto text = entry.store().read_entry(entry.service(), entry.name());
  // utf16_length fails on bytes that are no valid UTF-8, so a stored entry with such bytes becomes
  // an error; a failed read or an absent entry passes through unchanged.
  if (text && text->has_value() && !utf16_length(**text)) {
    return ErrorText("the stored data is no valid text");
  }
  return text;
}

Result<void> credential_set_password(const CredentialEntry& entry, std::string_view text) {
  const auto units = utf16_length(text);
  if (!units) {
    return ErrorText("the text is no valid UTF-8");
  }
  // The limit counts UTF-16 units, so a character outside the basic plane takes two of the 1280.
  if (*units > kMaxCredentialUtf16Units) {
    return ErrorText("the text has more than 1280 UTF-16 code units");
  }
  return entry.store().write_entry(entry.service(), entry.name(), text);
}

Result<CredentialDeletion> credential_delete(const CredentialEntry& entry) {
  auto removed = entry.store().remove_entry(entry.service(), entry.name());
  if (!removed) {
    return removed.error();
  }
  return *removed ? CredentialDeletion::removed : CredentialDeletion::absent;
}

}  // namespace kolva::platform
