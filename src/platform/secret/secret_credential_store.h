#pragma once
// The credential store on Linux: the Secret Service (GNOME Keyring, KWallet and others) through
// libsecret. Each entry is one item in the default collection whose attributes are the service
// name and the entry name; the item's secret is the entry's text. Calls block until the
// service answers.

#include <memory>

#include "platform/credential_store.h"

namespace kolva::platform::secret {

class SecretCredentialStore final : public CredentialStore {
 public:
  SecretCredentialStore();
  ~SecretCredentialStore() override;
  SecretCredentialStore(const SecretCredentialStore&) = delete;
  SecretCredentialStore& operator=(const SecretCredentialStore&) = delete;

  Result<void> open_entry(std::string_view service, std::string_view name) override;
  Result<std::optional<std::string>> read_entry(std::string_view service,
                                                std::string_view name) override;
  Result<void> write_entry(std::string_view service, std::string_view name,
                           std::string_view text) override;
  Result<bool> remove_entry(std::string_view service, std::string_view name) override;

 private:
  struct Schema;
  std::unique_ptr<Schema> schema_;
};

}  // namespace kolva::platform::secret
