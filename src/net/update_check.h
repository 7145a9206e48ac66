#pragma once
// check_updates: whether the maker's download site offers a release other than this one.

#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "config/settings.h"
#include "net/http.h"

namespace kolva::net {

// Where the release manifest lies on the maker's site.
inline constexpr std::string_view kReleaseManifestPath = "/downloads/kolva/latest.json";

// The UpdateStatus {"available", "current", "latest"}: available is true for any manifest
// version text other than exactly the built-in one (no ordering of versions).
// `site_origin` is the maker's site.
Result<JsonValue> check_updates(const HttpEnvironment& http, std::string_view site_origin);

}  // namespace kolva::net
