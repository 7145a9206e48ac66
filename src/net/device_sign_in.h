#pragma once
// Device sign-in: begin_login asks the service for a device token and a short code, stores the
// connection with that token at once and opens the dashboard's approval page for the code;
// poll_login asks, with the stored token, whether the user has approved it yet. The stored
// connection is the only link between the two.

#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "net/http.h"
#include "platform/credential_store.h"
#include "platform/url_opener.h"

namespace kolva::net {

inline constexpr const char* kDevicePath = "/api/v1/desktop/device";
inline constexpr const char* kApprovalPath = "/settings/desktop?code=";
// The code's lifetime that the page is told; the reply is not consulted for it.
inline constexpr int kLoginCodeLifetimeSeconds = 600;

// The LoginCode {"browserOpened", "code", "expiresIn"}. `base` and `dashboard` are the page's
// texts, both checked by the origin rule first; the service's token must start with
// `token_prefix`, and `opener` shows the approval page.
Result<JsonValue> begin_login(const HttpEnvironment& http, platform::CredentialStore& credentials,
                              platform::UrlOpener& opener, std::string_view token_prefix,
                              std::string_view base, std::string_view dashboard);

// true once the service reports the stored token's sign-in as "active", else false.
Result<JsonValue> poll_login(const HttpEnvironment& http, platform::CredentialStore& credentials);

}  // namespace kolva::net
