/*
 * Builds the program's fixed configuration from its constants: the main window, the content
 * security policy, the application config and the package identity. The version text is parsed
 * strictly as three dot-separated decimals. served_security_policy extends the base policy with
 * script hashes when a page is served.
 */
#include "config/application_config.h"

#include <charconv>

namespace kolva::config {

std::string DevelopmentAddress::text() const {
  return scheme + "://" + host + ":" + std::to_string(port) + path;
}

namespace {

// A decimal number without a leading zero.
bool parse_version_number(std::string_view digits, std::uint64_t& number) {
  // "0" is accepted and "01" refused.
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return false;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // from_chars refuses signs and values beyond 64 bits, and the end check refuses trailing
  // characters, as in "1a".
  return error == std::errc() && end == digits.data() + digits.size();
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  std::uint64_t numbers[3] = {};
  std::string_view rest = text;
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = i < 2 ? rest.find('.') : rest.size();
    if (dot == std::string_view::npos || !parse_version_number(rest.substr(0, dot), numbers[i]))
      return ErrorText("invalid version \"" + std::string(text) + "\"");
    rest.remove_prefix(i < 2 ? dot + 1 : dot);
  }
  return SemanticVersion{numbers[0], numbers[1], numbers[2]};
}

WindowDefinition main_window_definition() {
  WindowDefinition window;
  window.title = std::string(kProductName);
  window.width = 420;
  window.height = 680;
  window.min_width = 170;
  window.min_height = 180;
  window.resizable = false;
  window.transparent = true;
  window.decorations = false;
  window.always_on_top = true;
  window.visible_on_all_workspaces = true;
  window.shadow = false;
  return window;
}

std::string content_security_policy() {
  // The base policy has no script-src, and served_security_policy appends one; connect-src allows
  // only the IPC scheme and origin.
  return "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
         "connect-src " +
         std::string(kIpcScheme) + ": " + std::string(kIpcOrigin);
}

std::string served_security_policy(std::string_view policy,
                                   const std::vector<std::string>& hashes) {
  std::string served(policy);
  // A policy P with hashes h1 and h2 becomes "P; script-src 'self' h1 h2". With no hashes, only
  // 'self' is allowed.
  served += "; script-src 'self'";
  for (const auto& hash : hashes) served += " " + hash;
  return served;
}

ApplicationConfig application_config() {
  ApplicationConfig config;
  config.product_name = std::string(kProductName);
  config.version = std::string(kVersionText);
  config.identifier = std::string(kIdentifier);
  config.windows.push_back(main_window_definition());
  config.security_policy = content_security_policy();
  config.build.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                               "icons/icon.icns", "icons/icon.ico"};
  return config;
}

Result<PackageIdentity> package_identity() {
  auto version = parse_semantic_version(kVersionText);
  // A version text that does not parse makes the whole identity fail with the parser's error.
  if (!version) return version.error();
  return PackageIdentity{std::string(kProductName), *version, "", "", std::string(kPackageName)};
}

}  // namespace kolva::config
