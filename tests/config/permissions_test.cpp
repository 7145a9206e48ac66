/*
 * Tests the command permissions built from the plugin manifests: the allowed-command table, the
 * manifests themselves, the ACL check on a call, and window-label globs. permissions() builds the
 * set once and every test reads that copy. The table maps keys of the form
 * "plugin:<name>|<command>" to grant entries. check_plugin_command looks a command up there
 * against the caller's context and window label.
 */
#include "config/permissions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kolva::config {
namespace {

const CommandPermissions& permissions() {
  // The static is built on first use and dereferences the builder's result directly, so these
  // tests rely on building succeeding.
  static const CommandPermissions built = *build_command_permissions();
  return built;
}

std::vector<std::string> keys_with_prefix(const std::string& prefix) {
  std::vector<std::string> keys;
  // The table is walked in key order and the prefix is cut off, so the result lists bare command
  // names in the table's order.
  for (const auto& [key, entries] : permissions().table.allowed)
    if (key.starts_with(prefix)) keys.push_back(key.substr(prefix.size()));
  return keys;
}

TEST(AllowedCommandTable, HoldsTheGrantsNinetyFourKeysInByteOrder) {
  // The lists are written in byte order to match that walk; their counts of 8, 4, 5, 22, 8, 1, 12,
  // 4 and 30 add up to 94.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "shell_version", "supports_multiple_windows", "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name",
        "available_monitors",
        "close",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "scene_identifier",
        "start_dragging",
        "theme",
        "title"}},
  };
  std::size_t total = 0;
  for (const auto& [plugin, commands] : expected) {
    SCOPED_TRACE(plugin);
    EXPECT_EQ(keys_with_prefix("plugin:" + plugin + "|"), commands);
    total += commands.size();
  }
  EXPECT_EQ(total, 94u);
  ASSERT_EQ(permissions().table.allowed.size(), 94u);

  std::string previous;
  // previous starts empty and each key must be strictly greater than the last. Each key has
  // exactly one grant: local content, the single window glob "main", and no webview patterns.
  for (const auto& [key, entries] : permissions().table.allowed) {
    SCOPED_TRACE(key);
    EXPECT_LT(previous, key);
    previous = key;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].context, ExecutionContext::local);
    ASSERT_EQ(entries[0].windows.size(), 1u);
    EXPECT_EQ(entries[0].windows[0].glob(), "main");
    EXPECT_TRUE(entries[0].webviews.empty());
  }
  // Nothing is denied, and the table records no app manifest.
  EXPECT_TRUE(permissions().table.denied.empty());
  EXPECT_FALSE(permissions().table.has_app_manifest);
}

TEST(PermissionManifests, OutlineOfEachPlugin) {
  struct Case {
    const char* plugin;
    std::size_t commands;
    std::size_t in_default;
  };
  const Case cases[] = {{"core:app", 16, 8},   {"core:event", 4, 4},    {"core:image", 5, 5},
                        {"core:menu", 22, 22}, {"core:path", 8, 8},     {"core:resources", 1, 1},
                        {"core:tray", 12, 12}, {"core:webview", 18, 4}, {"core:window", 79, 28}};
  const auto& manifests = permissions().manifests;
  // There are ten manifests. The "core" manifest comes first, with no permissions of its own and a
  // default set naming each plugin's default. One manifest per plugin follows in the order of
  // cases, which the loop relies on through manifests[i + 1].
  ASSERT_EQ(manifests.size(), 10u);
  EXPECT_EQ(manifests[0].plugin, "core");
  EXPECT_TRUE(manifests[0].permissions.empty());
  EXPECT_EQ(manifests[0].default_set.permissions,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const auto& manifest = manifests[i + 1];
    SCOPED_TRACE(c.plugin);
    EXPECT_EQ(manifest.plugin, c.plugin);
    EXPECT_EQ(manifest.default_set.identifier, "default");
    EXPECT_EQ(manifest.default_set.description, "");
    // Each plugin holds twice as many permissions as commands, matching one allow- and one deny-
    // entry per command as the start-dragging pair below shows. Its default set names only allow-
    // entries.
    EXPECT_EQ(manifest.permissions.size(), 2 * c.commands);
    EXPECT_EQ(manifest.default_set.permissions.size(), c.in_default);
    for (const auto& id : manifest.default_set.permissions) EXPECT_TRUE(id.starts_with("allow-"));
  }
  // manifests.back() is core:window, the last row of cases.
  const auto& window = manifests.back().permissions;
  EXPECT_EQ(window.at("allow-start-dragging").allow, std::vector<std::string>{"start_dragging"});
  EXPECT_EQ(window.at("deny-start-dragging").deny, std::vector<std::string>{"start_dragging"});
}

TEST(AclCheck, AllowsTheTableForLocalContentOfMainOnly) {
  struct Case {
    const char* name;
    const char* command;
    ExecutionContext context;
    const char* window;
    bool allowed;
  };
  // A call is allowed only for a listed key, local content and a window label matching "main"
  // whole. A longer label, remote content or a change of case is refused with the text "Command
  // <name> not allowed by ACL".
  const Case cases[] = {
      {"close from main", "plugin:window|close", ExecutionContext::local, "main", true},
      {"dragging from main", "plugin:window|start_dragging", ExecutionContext::local, "main", true},
      {"a default read", "plugin:window|inner_size", ExecutionContext::local, "main", true},
      {"outside the table", "plugin:window|set_size", ExecutionContext::local, "main", false},
      {"unknown plugin", "plugin:shell|execute", ExecutionContext::local, "main", false},
      {"another window", "plugin:window|close", ExecutionContext::local, "second", false},
      {"a longer label", "plugin:window|close", ExecutionContext::local, "main2", false},
      {"remote content", "plugin:window|close", ExecutionContext::remote, "main", false},
      {"case matters", "plugin:window|Close", ExecutionContext::local, "main", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = check_plugin_command(permissions().table, c.command,
                                       CallOrigin{c.context, c.window, c.window});
    EXPECT_EQ(bool(result), c.allowed);
    if (!c.allowed) {
      EXPECT_EQ(result.error().text(), std::string("Command ") + c.command + " not allowed by ACL");
    }
  }
}

TEST(AclCheck, ApplicationCommandsAreNotPluginCommands) {
  // A plugin command needs the exact "plugin:" prefix, so a bare "plugin", "plugins:" or an empty
  // name is treated as an application command.
  for (const char* name : {"settings", "hosted_chat", "plugin", "plugins:window|close", ""})
    EXPECT_FALSE(is_plugin_command(name)) << name;
  EXPECT_TRUE(is_plugin_command("plugin:window|close"));
}

TEST(WindowPattern, MatchesGlobs) {
  struct Case {
    const char* glob;
    const char* label;
    bool matches;
  };
  // "*" matches any run of characters, even an empty one, and "?" matches one character. The whole
  // label must match, so "m*n*x" accepts "mainx" but not "main", which lacks the final x.
  const Case cases[] = {{"main", "main", true}, {"main", "mai", false},   {"main", "xmain", false},
                        {"m*", "main", true},   {"*n", "main", true},     {"m?in", "main", true},
                        {"*", "", true},        {"m*n*x", "mainx", true}, {"m*n*x", "main", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.glob) + " ~ " + c.label);
    EXPECT_EQ(WindowPattern::compile(c.glob)->matches(c.label), c.matches);
  }
  // An empty glob fails to compile.
  EXPECT_FALSE(WindowPattern::compile(""));
}

}  // namespace
}  // namespace kolva::config
