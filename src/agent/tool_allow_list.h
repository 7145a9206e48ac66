#pragma once
// The service's read-only tools that the model may be offered; any other tool the service lists
// is never shown to the model.

#include <array>
#include <string_view>

#include "common/json.h"

namespace kolva::agent {

inline constexpr std::array<std::string_view, 8> kAllowedTools = {
    "run_sql",
    "list_games",
    "get_game_brief",
    "list_playtest_jobs",
    "get_playtest_report",
    "get_starting_context",
    "search_studio_context",
    "list_playtest_findings",
};

bool is_allowed_tool(std::string_view name);

// One model tool definition ({description, input_schema, name}) for each entry of the MCP
// `tools` array whose `name` is an allowed name, in the service's order, duplicates kept; a
// missing description or input schema becomes null. `tools` must be an array.
JsonValue allowed_tool_definitions(const JsonValue& tools);

}  // namespace kolva::agent
