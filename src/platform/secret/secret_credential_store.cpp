#include "platform/secret/secret_credential_store.h"

#include <libsecret/secret.h>

#include <string>

#include "common/utf8.h"

namespace kolva::platform::secret {

namespace {

constexpr char kSchemaName[] = "io.quorvantis.kolva.Credential";
constexpr char kServiceAttribute[] = "service";
constexpr char kEntryAttribute[] = "account";

// Takes ownership of a GError and turns it into the client's own error.
ErrorText take_error(GError* error, const char* what) {
  std::string text = std::string(what) + ": " + (error ? error->message : "unknown error");
  if (error) g_error_free(error);
  return ErrorText(std::move(text));
}

// libsecret keeps one connection to the Secret Service for the whole process,
// bound to the daemon that first answered and to the session opened there. Once
// that daemon has gone (ended, or started again), every call on that connection
// would fail although a new daemon may serve the same keyring. So a failed call
// drops the connection and is made once more on a fresh one; `call` takes the
// GError slot and gives the call's result.
template <typename Call>
auto reconnecting(Call call, GError** error) {
  auto result = call(error);
  if (!*error) return result;
  g_clear_error(error);
  secret_service_disconnect();
  return call(error);
}

}  // namespace

struct SecretCredentialStore::Schema {
  SecretSchema value{};
};

SecretCredentialStore::SecretCredentialStore() : schema_(std::make_unique<Schema>()) {
  SecretSchema& schema = schema_->value;
  schema.name = kSchemaName;
  schema.flags = SECRET_SCHEMA_NONE;
  schema.attributes[0] = {kServiceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
  schema.attributes[1] = {kEntryAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
}

SecretCredentialStore::~SecretCredentialStore() = default;

Result<void> SecretCredentialStore::open_entry(std::string_view service, std::string_view name) {
  // Attribute values travel over D-Bus as strings: they must be UTF-8 without
  // NUL.
  for (std::string_view part : {service, name}) {
    if (!utf16_length(part) || part.find('\0') != std::string_view::npos) {
      return ErrorText("names must be UTF-8 text without NUL");
    }
  }
  return ok();
}

Result<std::optional<std::string>> SecretCredentialStore::read_entry(std::string_view service,
                                                                     std::string_view name) {
  const std::string service_text(service);
  const std::string name_text(name);
  GError* error = nullptr;
  SecretValue* value = reconnecting(
      [&](GError** failure) {
        return secret_password_lookup_binary_sync(&schema_->value, nullptr, failure,
                                                  kServiceAttribute, service_text.c_str(),
                                                  kEntryAttribute, name_text.c_str(), nullptr);
      },
      &error);
  if (error) return take_error(error, "Secret Service lookup failed");
  if (!value) return std::optional<std::string>();
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::string text(bytes, length);
  secret_value_unref(value);
  return std::optional<std::string>(std::move(text));
}

Result<void> SecretCredentialStore::write_entry(std::string_view service, std::string_view name,
                                                std::string_view text) {
  const std::string service_text(service);
  const std::string name_text(name);
  const std::string label = service_text + " " + name_text;
  SecretValue* value =
      secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain");
  GError* error = nullptr;
  const gboolean stored = reconnecting(
      [&](GError** failure) {
        return secret_password_store_binary_sync(
            &schema_->value, SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, failure,
            kServiceAttribute, service_text.c_str(), kEntryAttribute, name_text.c_str(), nullptr);
      },
      &error);
  secret_value_unref(value);
  if (error || !stored) return take_error(error, "Secret Service store failed");
  return ok();
}

Result<bool> SecretCredentialStore::remove_entry(std::string_view service, std::string_view name) {
  const std::string service_text(service);
  const std::string name_text(name);
  GError* error = nullptr;
  const gboolean removed = reconnecting(
      [&](GError** failure) {
        return secret_password_clear_sync(&schema_->value, nullptr, failure, kServiceAttribute,
                                          service_text.c_str(), kEntryAttribute, name_text.c_str(),
                                          nullptr);
      },
      &error);
  if (error) return take_error(error, "Secret Service delete failed");
  return removed != FALSE;
}

}  // namespace kolva::platform::secret
