#pragma once
// The connection modes' rules: which credentials each mode needs before it is saved, and which
// it leaves empty.

#include "common/result.h"
#include "config/settings.h"
#include "store/connection_record.h"

namespace kolva::store {

// Accepts mode "key" with a hosted-service token that begins with the token prefix (it empties
// the two bring-your-own-key fields), and mode "byok" with a provider key, an MCP key that
// begins with the MCP key prefix and a model name (it empties the token). Anything else:
// "Enter the credentials required for this connection mode".
Result<void> apply_mode_rules(const config::Settings& settings, Config& config);

}  // namespace kolva::store
