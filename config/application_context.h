#pragma once
// The one value that start-up builds and hands whole to the shell.

#include <optional>

#include "config/application_config.h"
#include "config/asset_table.h"
#include "config/permissions.h"
#include "platform/app_icon.h"

namespace kolva::config {

struct ApplicationContext {
  ApplicationConfig config;
  AssetTable assets;
  std::optional<platform::RgbaImage> default_window_icon;
  PackageIdentity package;
  CommandPermissions permissions;
};

// Assembles the context from the compiled-in constants and the asset table. Its only contact
// with the system is loading the default window icon, which may fail without failing start-up.
Result<ApplicationContext> build_application_context(AssetTable assets,
                                                     const platform::AppIconSource& icons);

// The default window icon at the system's icon size, 32 for a dimension it does not report.
std::optional<platform::RgbaImage> load_default_window_icon(const platform::AppIconSource& icons);

}  // namespace kolva::config
