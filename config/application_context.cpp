/*
 * Assembles the ApplicationContext in a fixed order: compiled-in config, default window icon,
 * package identity, then command permissions. Only the last two can fail start-up, and their error
 * is returned as is.
 */
#include "config/application_context.h"

namespace kolva::config {

std::optional<platform::RgbaImage> load_default_window_icon(const platform::AppIconSource& icons) {
  auto size = icons.system_icon_size();
  // Each dimension falls back on its own: a reported size of 0 by 48 loads a 32 by 48 icon.
  int width = size.width > 0 ? size.width : 32;
  int height = size.height > 0 ? size.height : 32;
  auto icon = icons.load_app_icon(width, height);
  if (!icon) return std::nullopt;
  return std::move(*icon);
}

Result<ApplicationContext> build_application_context(AssetTable assets,
                                                     const platform::AppIconSource& icons) {
  ApplicationConfig config = application_config();
  auto icon = load_default_window_icon(icons);
  auto package = package_identity();
  if (!package) return package.error();
  auto permissions = build_command_permissions();
  if (!permissions) return permissions.error();
  return ApplicationContext{std::move(config), std::move(assets), std::move(icon),
                            std::move(*package), std::move(*permissions)};
}

}  // namespace kolva::config
