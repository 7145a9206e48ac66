#pragma once
// Which OpenGL renderer would draw the page: asked of EGL in the UI process, before the web
// process starts.

#include <gdk/gdk.h>

#include <optional>
#include <string>

namespace kolva::platform::gtk {

// The GL_RENDERER text of a context on the display's EGL, for example "llvmpipe (LLVM 15.0.6,
// 256 bits)". When that one is a software renderer but the machine has a DRM render node, the
// renderer of the device WebKit's web process falls back to is asked as well, since it may be
// a GPU the display server itself does not use (a virtual or remote display). None when no GL
// context can be made at all.
std::optional<std::string> query_gl_renderer(GdkDisplay* display);

}  // namespace kolva::platform::gtk
