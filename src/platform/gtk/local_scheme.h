#pragma once
// The application's local origin: a custom URI scheme whose requests are answered from the
// embedded asset table, and the IPC scheme named by the page's policy, which answers nothing.

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "config/asset_table.h"

namespace kolva::platform::gtk {

inline constexpr std::string_view kLocalScheme = "kolva";
inline constexpr std::string_view kLocalOrigin = "kolva://localhost";

// True for an address on the application's local origin.
bool is_local_uri(std::string_view uri);

// The address of the window's start page ("index.html") on the local origin.
std::string local_uri(std::string_view page);

struct LocalContent {
  const config::AssetTable* assets = nullptr;
  std::string policy;  // the compiled policy; the hashes are added per page
};

// Registers both schemes on the context. `content` must outlive the context.
void register_local_schemes(WebKitWebContext* context, const LocalContent* content);

}  // namespace kolva::platform::gtk
