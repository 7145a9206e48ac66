/*
 * Fetches the release manifest from the given site with one GET, reads its "version" text and
 * compares it with the built-in version, giving back a JSON status object; a failure at any step
 * ends the check with an error.
 */
#include "net/update_check.h"

#include <string>

namespace kolva::net {

Result<JsonValue> check_updates(const HttpEnvironment& http, std::string_view site_origin) {
  auto client = make_http_client(http);
  if (!client) return client.error();
  auto request = http_request(std::move(*client), "GET",
                              std::string(site_origin) + std::string(kReleaseManifestPath));
  auto response = send_checked(std::move(request));
  if (!response) return response.error();

  auto manifest = http_response_json(**response);
  if (!manifest) return ErrorText("Could not read release information");
  const JsonValue* version = json_get(*manifest, "version");
  if (!version || !version->is_string()) return ErrorText("Missing release version");

  const std::string& latest = version->get_ref<const std::string&>();
  JsonValue status = JsonValue::object();
  // A plain text comparison: a manifest "1.2" against a built-in "1.10" counts as available, and
  // so would an older release.
  status["available"] = latest != config::kVersionText;
  status["current"] = std::string(config::kVersionText);
  status["latest"] = latest;
  return status;
}

}  // namespace kolva::net
