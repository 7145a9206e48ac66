/*
 * Builds the address and failure text for each browser-opening command, then opens it. Website and
 * downloads append fixed paths to the given site origin; the dashboard address is built from the
 * saved connection.
 */
#include "shell/open_commands.h"

#include "store/connection_store.h"
#include "store/origin_rule.h"

namespace kolva::shell {

Result<PageToOpen> website_page(std::string_view site_origin) {
  return PageToOpen{std::string(site_origin) + "/", "Could not open website"};
}

Result<PageToOpen> downloads_page(std::string_view site_origin) {
  return PageToOpen{std::string(site_origin) + "/kolva/", "Could not open downloads"};
}

Result<PageToOpen> dashboard_page(platform::CredentialStore& credentials) {
  auto config = store::load_connection(credentials);
  if (!config) return config.error();
  auto origin = store::validate_origin(config->dashboard);
  if (!origin) return origin.error();
  return PageToOpen{*origin + "/settings/desktop", "Could not open browser"};
}

Result<JsonValue> open_page(platform::UrlOpener& opener, const PageToOpen& page) {
  if (!opener.open_url(page.address)) return ErrorText(page.failure);
  return JsonValue(nullptr);
}

}  // namespace kolva::shell
