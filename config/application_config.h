#pragma once
// The compiled-in configuration of the application: its identity, the one window, the page's
// content security policy and the build settings. Nothing here can change without a new build.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "config/settings.h"

namespace kolva::config {

inline constexpr std::string_view kProductName = "Quorvantis";
inline constexpr std::string_view kIdentifier = "io.quorvantis.kolva";
inline constexpr std::string_view kPackageName = "quorvantis-kolva";

// The shell's IPC scheme and its local IPC origin, the only places the page may connect to.
inline constexpr std::string_view kIpcScheme = "kolva-ipc";
inline constexpr std::string_view kIpcOrigin = "kolva-ipc://localhost";

// The one window. Each field not set here keeps the shell's default.
struct WindowDefinition {
  std::string label = "main";
  std::string url = "index.html";  // the start page of the embedded assets
  std::string title;
  std::uint32_t width = 800;  // inner size, logical pixels
  std::uint32_t height = 600;
  std::uint32_t min_width = 0;  // 0: no minimum
  std::uint32_t min_height = 0;
  bool resizable = true;
  bool transparent = false;
  bool decorations = true;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool shadow = true;
  bool create = true;
  bool visible = true;
  bool focus = true;
  bool skip_taskbar = false;
  bool maximized = false;
  bool fullscreen = false;
  bool drag_drop_by_shell = true;  // the shell takes file drops; the page sees none
};

// The development server address (a build setting the released program never contacts).
struct DevelopmentAddress {
  std::string scheme = "http";
  std::string host = "127.0.0.1";
  std::uint16_t port = 1420;
  std::string path = "/";
  std::string text() const;
};

struct BuildSettings {
  DevelopmentAddress dev_address;
  std::string frontend_dist = "../dist";
  std::vector<std::string> bundle_icons;  // packaging inputs only, never read at run time
};

struct ApplicationConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowDefinition> windows;
  std::string security_policy;
  BuildSettings build;
};

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  bool operator==(const SemanticVersion&) const = default;
};

// What the shell reports about the program.
struct PackageIdentity {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// "MAJOR.MINOR.PATCH", each a decimal number without leading zeros.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

WindowDefinition main_window_definition();

// The four directives, in order, as compiled in.
std::string content_security_policy();

// The policy as served with an HTML page: script-src 'self' and the page's script hashes added.
std::string served_security_policy(std::string_view policy, const std::vector<std::string>& hashes);

ApplicationConfig application_config();

Result<PackageIdentity> package_identity();

}  // namespace kolva::config
