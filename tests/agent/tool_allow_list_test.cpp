/*
 * Checks allowed_tool_definitions, which turns a server's tools/list array into the tool
 * definitions offered to the model, keeping only tools whose names appear in kAllowedTools.
 */
#include "agent/tool_allow_list.h"

#include <gtest/gtest.h>

namespace kolva::agent {
namespace {

JsonValue parsed(const char* text) {
  return *json_parse(text);
}

TEST(AllowedToolDefinitions, OffersOnlyTheEightNamesInTheServicesOrder) {
  struct Case {
    const char* name;
    const char* tools;
    const char* definitions;
  } cases[] = {
      {"none listed", "[]", "[]"},
      {"none allowed",
       R"([{"name":"delete_game"},{"name":"RUN_SQL"},{"name":"run_sql "},{"name":7},{},3])", "[]"},
      {"copies description and schema",
       R"([{"name":"run_sql","description":"SQL","inputSchema":{"type":"object"},"title":"x"}])",
       R"([{"description":"SQL","input_schema":{"type":"object"},"name":"run_sql"}])"},
      {"missing description and schema are null", R"([{"name":"list_games"}])",
       R"([{"description":null,"input_schema":null,"name":"list_games"}])"},
      {"order of the service and duplicates kept",
       R"([{"name":"list_playtest_findings"},{"name":"other"},{"name":"get_game_brief"},)"
       R"({"name":"list_playtest_findings","description":"again"}])",
       R"([{"description":null,"input_schema":null,"name":"list_playtest_findings"},)"
       R"({"description":null,"input_schema":null,"name":"get_game_brief"},)"
       R"({"description":"again","input_schema":null,"name":"list_playtest_findings"}])"},
  };
  // Names match only as exact strings, so a different case, a trailing space, a non-string name or
  // a non-object drops out. description and inputSchema are copied, as null when missing, into
  // description and input_schema; other members such as title are dropped. The server's order and
  // any duplicates survive.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(allowed_tool_definitions(parsed(c.tools)), parsed(c.definitions));
  }
}

TEST(AllowedToolDefinitions, EveryAllowedNamePasses) {
  JsonValue tools = JsonValue::array();
  // Builds one bare tool for each allowed name, in the allow list's own order.
  for (auto name : kAllowedTools) tools.push_back({{"name", std::string(name)}});
  auto definitions = allowed_tool_definitions(tools);
  // All eight names pass, and the list starts with run_sql and ends with list_playtest_findings.
  ASSERT_EQ(definitions.size(), 8u);
  EXPECT_EQ(definitions[7]["name"], "list_playtest_findings");
  EXPECT_EQ(*dump_compact(definitions[0]),
            R"({"description":null,"input_schema":null,"name":"run_sql"})");
}

}  // namespace
}  // namespace kolva::agent
