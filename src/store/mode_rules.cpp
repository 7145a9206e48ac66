#include "store/mode_rules.h"

#include <string_view>

#include "common/utf8.h"

namespace kolva::store {

namespace {

// A key is at least as long as its prefix, which the settings fix (nine characters for tokens,
// seven for MCP keys by default).
bool has_prefix(std::string_view key, std::string_view prefix) {
  return key.size() >= prefix.size() && key.substr(0, prefix.size()) == prefix;
}

}  // namespace

Result<void> apply_mode_rules(const config::Settings& settings, Config& config) {
  if (config.mode == "key" && has_prefix(config.token, settings.hosted_token_prefix)) {
    config.providerKey.clear();
    config.mcpKey.clear();
    return ok();
  }
  if (config.mode == "byok" && !config.providerKey.empty() &&
      has_prefix(config.mcpKey, settings.mcp_key_prefix) && !text_trim(config.model).empty()) {
    config.token.clear();
    return ok();
  }
  return ErrorText("Enter the credentials required for this connection mode");
}

}  // namespace kolva::store
