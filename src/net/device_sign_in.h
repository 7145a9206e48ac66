#pragma once
// Device sign-in: begin_login asks the service for a device token and a short code, stores the
// connection with that token at once and opens the dashboard's approval page for the code;
// poll_login asks, with the stored token, whether the user has approved it yet. The stored
// connection is the only link between the two.

#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "net/net_services.h"

namespace kolva::net {

inline constexpr const char* kDevicePath = "/api/v1/desktop/device";
inline constexpr const char* kApprovalPath = "/settings/desktop?code=";
// The code's lifetime that the page is told; the reply is not consulted for it.
inline constexpr int kLoginCodeLifetimeSeconds = 600;

// The LoginCode {"browserOpened", "code", "expiresIn"}. The arguments are the page's `base` and
// `dashboard` texts, both checked by the origin rule first.
Result<JsonValue> begin_login(const NetServices& services, std::string_view base,
                              std::string_view dashboard);

// true once the service reports the stored token's sign-in as "active", else false.
Result<JsonValue> poll_login(const NetServices& services);

}  // namespace kolva::net
