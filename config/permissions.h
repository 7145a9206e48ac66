#pragma once
// The shell commands the page may call: the permission manifests of the shell's built-in
// plugins, the application's grant, and the AllowedCommandTable that the grant resolves to.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "config/window_pattern.h"

namespace kolva::config {

// Allows or denies commands of one plugin; scopes and platform limits are not used.
struct Permission {
  std::string identifier;
  std::vector<std::string> allow;  // command names
  std::vector<std::string> deny;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::string plugin;  // "core", "core:app", ...
  PermissionSet default_set;
  std::map<std::string, Permission> permissions;
};

enum class ExecutionContext { local, remote };

struct ResolvedCommand {
  ExecutionContext context = ExecutionContext::local;
  std::vector<WindowPattern> windows;
  std::vector<WindowPattern> webviews;
};

struct AllowedCommandTable {
  // Keyed "plugin:" + plugin + "|" + command, in byte order.
  std::map<std::string, std::vector<ResolvedCommand>> allowed;
  std::map<std::string, std::vector<ResolvedCommand>> denied;
  bool has_app_manifest = false;
};

struct CommandPermissions {
  std::vector<PermissionManifest> manifests;
  AllowedCommandTable table;
};

// The manifests in plugin order and the resolved table of the application's grant.
Result<CommandPermissions> build_command_permissions();

// Where a call comes from: the page's content and the calling window and web view.
struct CallOrigin {
  ExecutionContext context = ExecutionContext::local;
  std::string window_label;
  std::string webview_label;
};

inline bool is_plugin_command(std::string_view name) {
  return name.starts_with("plugin:");
}

// Allowed when the table has the name with an entry for the caller's content and window (or web
// view); otherwise "Command " + name + " not allowed by ACL". Only for plugin commands.
Result<void> check_plugin_command(const AllowedCommandTable& table, std::string_view name,
                                  const CallOrigin& origin);

}  // namespace kolva::config
