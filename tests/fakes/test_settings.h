#pragma once
// Build settings for tests that run commands: the maker's and provider's addresses on names
// that never resolve, and the token prefixes the tests' records use.

#include "config/settings.h"

namespace kolva::fakes {

inline config::Settings test_settings() {
  config::Settings settings;
  settings.site_origin = "https://maker.test";
  settings.hosted_token_prefix = "qvt_test_";
  settings.mcp_key_prefix = "qv_mcp_";
  settings.provider_api_url = "https://provider.test";
  return settings;
}

}  // namespace kolva::fakes
