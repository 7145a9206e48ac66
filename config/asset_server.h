#pragma once
// How the shell answers a request of the web view for the application's local origin: the file
// found by the lookup order, its content type, and the policy sent with an HTML page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_table.h"

namespace kolva::config {

struct ServedAsset {
  std::string path;  // the table path that was served
  std::vector<std::uint8_t> bytes;
  std::string content_type;
  std::optional<std::string> security_policy;  // only with an HTML page
};

inline constexpr std::string_view kStartPage = "/index.html";

// The content type for a path by its extension.
std::string content_type_for(std::string_view path);

// Looks up the path exactly, then with ".html", then with "/index.html", then the start page;
// none only when even the start page is missing. HTML pages get the policy extended by their
// script hashes.
std::optional<ServedAsset> serve_asset(const AssetTable& assets, std::string_view policy,
                                       std::string_view path);

}  // namespace kolva::config
