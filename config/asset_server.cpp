/*
 * Answers web view requests from the embedded asset table. serve_asset tries candidate table paths
 * in turn and takes the first one the table returns bytes for. It types that file with
 * content_type_for and attaches the served policy only when the candidate is an HTML page.
 */
#include "config/asset_server.h"

#include <array>
#include <utility>

#include "config/application_config.h"

namespace kolva::config {

std::string content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kinds = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".jpg", "image/jpeg"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // Only a dot after the last slash starts an extension: "/app.min.js" gives ".js", while
  // "/v1.2/readme" has none and is sent as an octet stream. Matching is case-sensitive, so ".PNG"
  // is sent as an octet stream too.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    auto extension = path.substr(dot);
    for (const auto& [suffix, type] : kinds)
      if (extension == suffix) return std::string(type);
  }
  return "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(const AssetTable& assets, std::string_view policy,
                                       std::string_view path) {
  std::string base(path);
  // "/" + "/index.html" would give "//index.html"; a trailing slash names the folder itself.
  std::string folder = base.ends_with('/') ? base.substr(0, base.size() - 1) : base;
  // For "/about" the order is "/about", "/about.html", "/about/index.html", then "/index.html".
  // The type comes from the candidate that was found, so a fallback to the start page is served as
  // HTML with a policy.
  const std::string candidates[] = {base, base + ".html", folder + "/index.html",
                                    std::string(kStartPage)};
  for (const auto& candidate : candidates) {
    auto bytes = assets.get(candidate);
    if (!bytes) continue;
    ServedAsset served{candidate, std::move(*bytes), content_type_for(candidate), std::nullopt};
    if (candidate.ends_with(".html"))
      served.security_policy = served_security_policy(policy, assets.script_hashes(candidate));
    return served;
  }
  return std::nullopt;
}

}  // namespace kolva::config
