/*
 * Builds the shell's permission manifests from a fixed command list, resolves the application's
 * grant through them, and checks plugin calls against the result. Each built-in plugin's manifest
 * gets an allow- and a deny- permission per command, plus a default set of its default commands;
 * the core manifest's default set names every plugin's default set. build_command_permissions
 * resolves three permission ids into (plugin, command) pairs and keys each one in the allowed
 * table, for local content and window "main" only. check_plugin_command reads only that table, so
 * it needs the table that build_command_permissions returned.
 */
#include "config/permissions.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace kolva::config {
namespace {

// One built-in plugin of the shell: its commands and those its default set allows.
struct PluginCommands {
  // The full plugin name, with the "core:" prefix that manifests and permission ids use.
  std::string_view plugin;
  // Commands whose allow- permission goes into the plugin's default set; the others still get
  // permissions but are reached only when granted by id.
  std::initializer_list<std::string_view> defaults;
  std::initializer_list<std::string_view> others;
};

// The shell's built-in plugins in manifest order (after "core").
const std::array<PluginCommands, 9>& plugin_commands() {
  // Built on first call; build_command_permissions turns each entry into one manifest, in this
  // order.
  static const std::array<PluginCommands, 9> plugins = {{
      {"core:app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "shell_version", "supports_multiple_windows", "version"},
       {"data_store_identifiers", "default_window_icon", "exit", "hide", "remove_data_store",
        "set_dock_visibility", "set_theme", "show"}},
      {"core:event", {"emit", "emit_to", "listen", "unlisten"}, {}},
      {"core:image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}},
      {"core:menu",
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
        "text"},
       {}},
      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"},
       {}},
      {"core:resources", {"close"}, {}},
      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"},
       {}},
      {"core:webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"},
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
        "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus",
        "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
        "webview_hide", "webview_show"}},
      {"core:window",
       {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
        "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
        "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
        "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
        "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
        "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
        "scale_factor",       "scene_identifier",   "theme",           "title"},
       {"center",
        "close",
        "create",
        "destroy",
        "hide",
        "maximize",
        "minimize",
        "request_user_attention",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_traffic_light_position",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "toggle_maximize",
        "unmaximize",
        "unminimize"}},
  }};
  return plugins;
}

// "start_dragging" -> "start-dragging".
std::string permission_suffix(std::string_view command) {
  std::string suffix(command);
  std::replace(suffix.begin(), suffix.end(), '_', '-');
  return suffix;
}

// For "core:window" with default "title" and other "close", this gives allow-title, deny-title,
// allow-close and deny-close, with a default set of just "allow-title".
PermissionManifest plugin_manifest(const PluginCommands& plugin) {
  PermissionManifest manifest;
  manifest.plugin = std::string(plugin.plugin);
  // resolve_permission treats a last segment equal to this identifier as the whole set.
  manifest.default_set.identifier = "default";
  // Only allow- identifiers enter the default set, unqualified; resolve_permission prefixes them
  // with this manifest's plugin.
  auto add = [&](std::string_view command, bool in_default) {
    std::string suffix = permission_suffix(command);
    Permission allow{"allow-" + suffix, {std::string(command)}, {}};
    Permission deny{"deny-" + suffix, {}, {std::string(command)}};
    if (in_default) manifest.default_set.permissions.push_back(allow.identifier);
    manifest.permissions.emplace(allow.identifier, std::move(allow));
    manifest.permissions.emplace(deny.identifier, std::move(deny));
  };
  for (auto command : plugin.defaults) add(command, true);
  for (auto command : plugin.others) add(command, false);
  return manifest;
}

// The core manifest has no commands of its own, only a default set that names each plugin's
// default set by full id, so "core:default" expands to every plugin default.
PermissionManifest core_manifest() {
  PermissionManifest core;
  core.plugin = "core";
  core.default_set.identifier = "default";
  core.default_set.permissions = {
      "core:path:default",      "core:event:default", "core:window:default",
      "core:webview:default",   "core:app:default",   "core:image:default",
      "core:resources:default", "core:menu:default",  "core:tray:default"};
  return core;
}

// Exact match on the full plugin name; null when no manifest has it, which resolve_permission
// reports as an unknown permission.
const PermissionManifest* find_manifest(const std::vector<PermissionManifest>& manifests,
                                        std::string_view plugin) {
  for (const auto& manifest : manifests)
    if (manifest.plugin == plugin) return &manifest;
  return nullptr;
}

// Resolves "core:window:allow-close" or "core:window:default" (or "core:default") into the
// commands it allows, appending them as (plugin, command) pairs.
Result<void> resolve_permission(const std::vector<PermissionManifest>& manifests,
                                std::string_view id,
                                std::vector<std::pair<std::string, std::string>>& out) {
  // Splits at the last colon because plugin names contain colons: "core:window:allow-close" gives
  // plugin "core:window" and name "allow-close", and "core:default" gives "core" and "default".
  auto colon = id.rfind(':');
  if (colon == std::string_view::npos) return ErrorText("unknown permission " + std::string(id));
  std::string_view plugin = id.substr(0, colon), name = id.substr(colon + 1);
  const PermissionManifest* manifest = find_manifest(manifests, plugin);
  if (!manifest) return ErrorText("unknown permission " + std::string(id));
  // A set name expands member by member, recursing. "core:default" reaches "core:path:default",
  // whose member "allow-basename" is qualified as "core:path:allow-basename" and yields the pair
  // ("core:path", "basename").
  if (name == manifest->default_set.identifier) {
    for (const auto& member : manifest->default_set.permissions) {
      std::string qualified =
          member.find(':') == std::string::npos ? manifest->plugin + ":" + member : member;
      // The first failing member stops the expansion; pairs already appended stay in out.
      if (auto r = resolve_permission(manifests, qualified, out); !r) return r;
    }
    return ok();
  }
  auto permission = manifest->permissions.find(std::string(name));
  if (permission == manifest->permissions.end())
    return ErrorText("unknown permission " + std::string(id));
  // Only the allow list is appended, so a deny- permission resolves without error to no pairs.
  for (const auto& command : permission->second.allow) out.emplace_back(manifest->plugin, command);
  return ok();
}

}  // namespace

Result<CommandPermissions> build_command_permissions() {
  CommandPermissions permissions;
  // Core goes first, then the plugins in plugin_commands order; every manifest must be present
  // before the grant is resolved.
  permissions.manifests.push_back(core_manifest());
  for (const auto& plugin : plugin_commands())
    permissions.manifests.push_back(plugin_manifest(plugin));

  // The application's grant: every plugin's default set, plus closing and dragging its window;
  // for the window "main" and the application's own content only.
  std::vector<std::pair<std::string, std::string>> granted;
  // Any unknown id fails the whole build rather than granting less.
  for (std::string_view id :
       {"core:default", "core:window:allow-close", "core:window:allow-start-dragging"})
    if (auto r = resolve_permission(permissions.manifests, id, granted); !r) return r.error();

  // Compiled once and copied into every entry; compile fails only on an empty glob.
  auto window = WindowPattern::compile("main");
  if (!window) return window.error();
  for (const auto& [plugin, command] : granted) {
    // Drops the "core:" prefix: ("core:window", "close") becomes "plugin:window|close", the name
    // check_plugin_command looks up.
    std::string key = "plugin:" + plugin.substr(plugin.find(':') + 1) + "|" + command;
    auto& entries = permissions.table.allowed[key];
    // A command reached more than once keeps a single entry. Each entry allows local content in
    // windows matching "main" and lists no web views.
    if (entries.empty()) entries.push_back({ExecutionContext::local, {*window}, {}});
  }
  return permissions;
}

Result<void> check_plugin_command(const AllowedCommandTable& table, std::string_view name,
                                  const CallOrigin& origin) {
  // The name must be the full table key, such as "plugin:window|close"; a missing key falls
  // through to the refusal.
  auto found = table.allowed.find(std::string(name));
  if (found != table.allowed.end()) {
    for (const auto& entry : found->second) {
      // The context must match exactly; the table built here holds only local entries, so a remote
      // call is refused.
      if (entry.context != origin.context) continue;
      auto matches = [](const std::vector<WindowPattern>& patterns, std::string_view label) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&](const WindowPattern& p) { return p.matches(label); });
      };
      // Either label is enough: a matching window or a matching web view allows the call. With the
      // built table, window "main" passes and "settings" does not.
      if (matches(entry.windows, origin.window_label) ||
          matches(entry.webviews, origin.webview_label))
        return ok();
    }
  }
  return ErrorText("Command " + std::string(name) + " not allowed by ACL");
}

}  // namespace kolva::config
