#pragma once
// The credential store on Windows: the Credential Manager. Each entry is one generic credential
// whose target name is the entry name, "." and the service name and whose user name is the
// entry name; its blob is the text's UTF-16 little-endian code units without a terminator,
// written with enterprise persistence, no attributes and no target alias.

#include <string>

#include "platform/credential_store.h"

namespace kolva::platform::windows {

// "connection" under "io.quorvantis.kolva" is "connection.io.quorvantis.kolva".
std::string credential_target_name(std::string_view service, std::string_view name);

class CredentialManagerStore final : public CredentialStore {
 public:
  Result<void> open_entry(std::string_view service, std::string_view name) override;
  Result<std::optional<std::string>> read_entry(std::string_view service,
                                                std::string_view name) override;
  Result<void> write_entry(std::string_view service, std::string_view name,
                           std::string_view text) override;
  Result<bool> remove_entry(std::string_view service, std::string_view name) override;
};

}  // namespace kolva::platform::windows
