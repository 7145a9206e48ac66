#pragma once
// The web-view runtime: one WebKit context with the application's own data folders, and web
// views that stay on the local origin.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/app_icon.h"
#include "platform/gtk/rendering_choice.h"

namespace kolva::platform::gtk {

// Chooses how the page is drawn on this display and sets what the web process must inherit
// for it; called once, before the first web context is made.
RenderingChoice prepare_rendering(GdkDisplay* display);

// The web view's settings for the choice: always composited, and with software GL no layers
// of their own for scrolled areas.
void configure_rendering(WebKitSettings* settings, const RenderingChoice& choice);

// WebKit's data, the page's local storage among it, lives in the user's data folder and its
// caches in the user's cache folder ($XDG_DATA_HOME and $XDG_CACHE_HOME), each in a folder
// named after the application identifier that WebKit makes at the first start.
WebKitWebContext* create_web_context(const std::string& identifier);

// A web view that never leaves the local origin: navigation elsewhere and new windows are
// refused and dropped files have no effect; developer tools and the context menu only in a
// debug build.
WebKitWebView* create_web_view(WebKitWebContext* context, const RenderingChoice& choice);

void set_window_icon(GtkWindow* window, const RgbaImage& icon);

}  // namespace kolva::platform::gtk
