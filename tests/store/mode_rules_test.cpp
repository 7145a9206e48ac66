#include "store/mode_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "fakes/test_settings.h"

namespace kolva::store {
namespace {

constexpr char kRefused[] = "Enter the credentials required for this connection mode";

TEST(ModeRules, EachModeNeedsItsCredentialsAndEmptiesTheOthers) {
  struct Case {
    const char* name;
    Config config;
    const char* error;  // nullptr: accepted
    Config saved;
  };
  const Config all{"b", "d", "key", "qvt_test_abc", "sk-provider", "qv_mcp_key", "claude"};
  auto with = [&](const char* mode, std::string token, std::string mcp, std::string model) {
    Config c = all;
    c.mode = mode;
    c.token = std::move(token);
    c.mcpKey = std::move(mcp);
    c.model = std::move(model);
    return c;
  };
  const Case cases[] = {
      {"key mode keeps the token only", with("key", "qvt_test_abc", "qv_mcp_k", "m"), nullptr,
       Config{"b", "d", "key", "qvt_test_abc", "", "", "m"}},
      {"the bare prefix is a token", with("key", "qvt_test_", "", ""), nullptr,
       Config{"b", "d", "key", "qvt_test_", "", "", ""}},
      {"token without the prefix", with("key", "qvt_live_abc", "", ""), kRefused, {}},
      {"token shorter than the prefix", with("key", "qvt_tes", "", ""), kRefused, {}},
      {"byok keeps the keys and model", with("byok", "qvt_test_abc", "qv_mcp_", "claude"), nullptr,
       Config{"b", "d", "byok", "", "sk-provider", "qv_mcp_", "claude"}},
      {"byok without the MCP prefix", with("byok", "", "qv_mc", "claude"), kRefused, {}},
      {"byok with a blank model", with("byok", "", "qv_mcp_k", " \t"), kRefused, {}},
      {"byok without a provider key",
       Config{"b", "d", "byok", "", "", "qv_mcp_k", "claude"},
       kRefused,
       {}},
      {"sign-in is not saved by hand", with("signin", "qvt_test_abc", "", ""), kRefused, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Config config = c.config;
    auto accepted = apply_mode_rules(fakes::test_settings(), config);
    if (c.error) {
      ASSERT_FALSE(accepted);
      EXPECT_EQ(accepted.error().text(), c.error);
    } else {
      ASSERT_TRUE(accepted) << accepted.error().text();
      EXPECT_EQ(config, c.saved);
    }
  }
}

TEST(ModeRules, APrefixOfAnotherLengthSetsTheShortestKey) {
  config::Settings settings = fakes::test_settings();
  settings.hosted_token_prefix = "qk_";
  settings.mcp_key_prefix = "mcp-key-long_";
  Config token{"b", "d", "key", "qk_", "", "", ""};
  EXPECT_TRUE(apply_mode_rules(settings, token));
  Config mcp{"b", "d", "byok", "", "sk", "mcp-key-long", "m"};
  EXPECT_FALSE(apply_mode_rules(settings, mcp));
  mcp.mcpKey += "_";
  EXPECT_TRUE(apply_mode_rules(settings, mcp));
}

}  // namespace
}  // namespace kolva::store
