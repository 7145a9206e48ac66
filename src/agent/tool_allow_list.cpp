/*
 * Keeps only the MCP tools named in kAllowedTools and reshapes each into the model's definition
 * form, renaming inputSchema to input_schema and copying description and name.
 */
#include "agent/tool_allow_list.h"

#include <algorithm>
#include <string>

namespace kolva::agent {

namespace {

// A copy of the member, or null when it is absent.
JsonValue member_or_null(const JsonValue& object, const char* key) {
  auto found = object.find(key);
  // An absent member and an explicit null both give null in the definition.
  return found == object.end() ? JsonValue() : *found;
}

}  // namespace

bool is_allowed_tool(std::string_view name) {
  // An exact, case-sensitive match against the eight names.
  return std::find(kAllowedTools.begin(), kAllowedTools.end(), name) != kAllowedTools.end();
}

JsonValue allowed_tool_definitions(const JsonValue& tools) {
  JsonValue definitions = JsonValue::array();
  for (const auto& tool : tools) {
    // Entries that are not objects or lack a string name are dropped silently instead of failing
    // the whole list.
    if (!tool.is_object()) continue;
    auto name = tool.find("name");
    if (name == tool.end() || !name->is_string()) continue;
    if (!is_allowed_tool(name->get_ref<const std::string&>())) continue;
    definitions.push_back(JsonValue{
        {"description", member_or_null(tool, "description")},
        {"input_schema", member_or_null(tool, "inputSchema")},
        {"name", *name},
    });
  }
  return definitions;
}

}  // namespace kolva::agent
