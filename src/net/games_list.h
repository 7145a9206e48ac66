#pragma once
// games: the studio's games as the service lists them, for the page's game selector.

#include "common/json.h"
#include "common/result.h"
#include "net/http.h"
#include "platform/credential_store.h"

namespace kolva::net {

inline constexpr const char* kGamesPath = "/api/v1/desktop/games";

// The service's reply unchanged, or {"games": []} for a bring-your-own-key connection, for
// which nothing is sent.
Result<JsonValue> games(const HttpEnvironment& http, platform::CredentialStore& credentials);

}  // namespace kolva::net
