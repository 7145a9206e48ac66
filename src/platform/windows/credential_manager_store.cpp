/*
 * Keeps each entry as one generic Windows credential. entry_names turns the service and entry name
 * into the UTF-16 target and user names and refuses names that cannot address a credential; then
 * each method makes one Credential Manager call with them. Text goes in and out as UTF-16 code
 * units through the strict converters, so a stored blob that is not whole, well-formed UTF-16 is
 * reported rather than altered. A missing credential is no error: reading gives an empty result
 * and removing gives false.
 */
#include "platform/windows/credential_manager_store.h"

#include <windows.h>
// after windows.h
#include <wincred.h>

#include <cstring>
#include <memory>

#include "platform/windows/wide_text.h"

namespace kolva::platform::windows {

namespace {

struct EntryNames {
  std::wstring target;
  std::wstring user;
};

// The names as the Credential Manager takes them, or a failure when they cannot address a
// credential (ill-formed UTF-8, a NUL, longer than the system allows).
Result<EntryNames> entry_names(std::string_view service, std::string_view name) {
  auto target = utf8_to_wide(credential_target_name(service, name));
  auto user = utf8_to_wide(name);
  if (!target || !user) return ErrorText("names must be UTF-8 text");
  // Checking the target is enough, since it holds both names.
  if (target->find(L'\0') != std::wstring::npos) return ErrorText("names must not hold NUL");
  // Both lengths are counted in UTF-16 code units.
  if (target->size() > CRED_MAX_GENERIC_TARGET_NAME_LENGTH ||
      user->size() > CRED_MAX_USERNAME_LENGTH) {
    return ErrorText("names are too long for the Credential Manager");
  }
  return EntryNames{std::move(*target), std::move(*user)};
}

ErrorText system_error(const char* what, DWORD code) {
  return ErrorText(std::string(what) + " failed with Windows error " + std::to_string(code));
}

// Frees the credential that CredReadW handed out.
struct CredentialDeleter {
  void operator()(CREDENTIALW* credential) const { CredFree(credential); }
};

// The stored blob as text: whole UTF-16 code units, and no unpaired surrogate.
Result<std::string> blob_text(const CREDENTIALW& credential) {
  const DWORD size = credential.CredentialBlobSize;
  // Text is written at two bytes per unit, so an odd size cannot be such text; "ab" is stored as 4
  // bytes and read back as 2 units.
  if (size % 2 != 0) return ErrorText("the stored data is no whole UTF-16 code units");
  std::wstring units(size / 2, L'\0');
  if (size > 0) std::memcpy(units.data(), credential.CredentialBlob, size);
  auto text = wide_to_utf8(units);
  if (!text) return ErrorText("the stored data is no valid UTF-16 text");
  return *text;
}

}  // namespace

std::string credential_target_name(std::string_view service, std::string_view name) {
  std::string target(name);
  target += '.';
  target += service;
  return target;
}

// Only checks that the names can address a credential; the store itself is not touched.
Result<void> CredentialManagerStore::open_entry(std::string_view service, std::string_view name) {
  auto names = entry_names(service, name);
  if (!names) return names.error();
  return ok();
}

Result<std::optional<std::string>> CredentialManagerStore::read_entry(std::string_view service,
                                                                      std::string_view name) {
  auto names = entry_names(service, name);
  if (!names) return names.error();
  CREDENTIALW* found = nullptr;
  if (!CredReadW(names->target.c_str(), CRED_TYPE_GENERIC, 0, &found)) {
    const DWORD code = GetLastError();
    // No credential under this target is an absent entry, not a failure.
    if (code == ERROR_NOT_FOUND) return std::optional<std::string>();
    return system_error("CredReadW", code);
  }
  // Owned from here, so CredFree runs on every return below, including when the blob is no text.
  std::unique_ptr<CREDENTIALW, CredentialDeleter> credential(found);
  auto text = blob_text(*credential);
  if (!text) return text.error();
  return std::optional<std::string>(std::move(*text));
}

Result<void> CredentialManagerStore::write_entry(std::string_view service, std::string_view name,
                                                 std::string_view text) {
  auto names = entry_names(service, name);
  if (!names) return names.error();
  auto units = utf8_to_wide(text);
  if (!units) return ErrorText("the text is no valid UTF-8");
  if (units->size() > kMaxCredentialUtf16Units) {
    return ErrorText("the text has more than 1280 UTF-16 code units");
  }
  // The blob is the units without a terminator, two bytes each, so "ab" gives a size of 4; empty
  // text is stored as a null blob of size 0.
  CREDENTIALW credential{};
  credential.Flags = 0;
  credential.Type = CRED_TYPE_GENERIC;
  // These point into locals that stay alive until CredWriteW returns.
  credential.TargetName = names->target.data();
  credential.CredentialBlobSize = static_cast<DWORD>(units->size() * sizeof(wchar_t));
  credential.CredentialBlob = units->empty() ? nullptr : reinterpret_cast<LPBYTE>(units->data());
  credential.Persist = CRED_PERSIST_ENTERPRISE;
  credential.AttributeCount = 0;
  credential.Attributes = nullptr;
  credential.TargetAlias = nullptr;
  credential.UserName = names->user.data();
  if (!CredWriteW(&credential, 0)) return system_error("CredWriteW", GetLastError());
  return ok();
}

Result<bool> CredentialManagerStore::remove_entry(std::string_view service, std::string_view name) {
  auto names = entry_names(service, name);
  if (!names) return names.error();
  if (!CredDeleteW(names->target.c_str(), CRED_TYPE_GENERIC, 0)) {
    const DWORD code = GetLastError();
    // False tells the caller there was nothing to remove.
    if (code == ERROR_NOT_FOUND) return false;
    return system_error("CredDeleteW", code);
  }
  return true;
}

}  // namespace kolva::platform::windows
