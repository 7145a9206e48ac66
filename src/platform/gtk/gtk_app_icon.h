#pragma once
// The application icon compiled into the program (a GResource), decoded with gdk-pixbuf.

#include "platform/app_icon.h"

namespace kolva::platform::gtk {

class GtkAppIconSource final : public AppIconSource {
 public:
  // The X11 and Wayland desktops have no system icon size for a window icon: none is reported.
  IconSize system_icon_size() const override { return {0, 0}; }
  Result<RgbaImage> load_app_icon(int width, int height) const override;
};

}  // namespace kolva::platform::gtk
