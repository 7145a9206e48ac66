/*
 * Finds which OpenGL renderer would draw by making a throwaway OpenGL ES 2 context on EGL and
 * reading its GL_RENDERER text. query_gl_renderer first asks the GDK display's own EGL display
 * (X11 or Wayland), which stays initialized. If that answer is missing or is a software renderer
 * and a DRM render node exists, it also asks Mesa's surfaceless platform and prefers that answer.
 * ask wraps initialization, termination and thread release around renderer_of, which makes a
 * context current, reads the text, unbinds it and destroys it.
 */
#include "platform/gtk/gl_renderer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <glib.h>

#include <cstring>
#include <filesystem>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include "platform/gtk/rendering_choice.h"

#ifndef EGL_PLATFORM_SURFACELESS_MESA
// Defined here so the surfaceless platform can still be asked when the EGL headers do not declare
// it.
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

namespace kolva::platform::gtk {
namespace {

constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER
using GetString = const unsigned char* (*)(unsigned);

// Matches only whole space-separated names. In "EGL_A_x EGL_A", the first hit of "EGL_A" is
// rejected because '_' follows it; the search resumes past it and the second hit matches. A null
// list gives false.
bool has_extension(const char* list, const char* name) {
  if (!list) return false;
  const std::size_t length = std::strlen(name);
  for (const char* at = std::strstr(list, name); at; at = std::strstr(at + length, name))
    if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
  return false;
}

EGLDisplay platform_display(EGLenum platform, void* native) {
  // Client extensions are read on EGL_NO_DISPLAY; the platform-display entry point is only looked
  // up when EGL_EXT_platform_base is listed.
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!has_extension(client, "EGL_EXT_platform_base")) return EGL_NO_DISPLAY;
  auto get = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  return get ? get(platform, native, nullptr) : EGL_NO_DISPLAY;
}

// A back end that is not compiled in, or any other display type, yields EGL_NO_DISPLAY, which ask
// turns into no answer.
EGLDisplay display_of(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display))
    return platform_display(EGL_PLATFORM_X11_KHR, gdk_x11_display_get_xdisplay(display));
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display))
    return platform_display(EGL_PLATFORM_WAYLAND_KHR, gdk_wayland_display_get_wl_display(display));
#endif
  return EGL_NO_DISPLAY;
}

// A context with no surface where EGL allows it, else on a 1 x 1 pbuffer.
std::optional<std::string> renderer_of(EGLDisplay display) {
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return std::nullopt;
  const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                      EGL_OPENGL_ES2_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // Both extensions are needed because the context is then made with no config, so no pbuffer
  // config is chosen and no surface is made.
  const bool surfaceless = has_extension(extensions, "EGL_KHR_surfaceless_context") &&
                           has_extension(extensions, "EGL_KHR_no_config_context");
  if (!surfaceless &&
      (!eglChooseConfig(display, config_attributes, &config, 1, &count) || count == 0))
    return std::nullopt;
  const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, surfaceless ? EGL_NO_CONFIG_KHR : config,
                                        EGL_NO_CONTEXT, context_attributes);
  if (context == EGL_NO_CONTEXT) return std::nullopt;
  EGLSurface surface = EGL_NO_SURFACE;
  if (!surfaceless) {
    const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, size);
  }
  std::optional<std::string> renderer;
  // Fetched through EGL, so the program need not link a GL library for this one call.
  auto get_string = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
  if ((surfaceless || surface != EGL_NO_SURFACE) && get_string &&
      eglMakeCurrent(display, surface, surface, context)) {
    if (const unsigned char* text = get_string(kGlRenderer))
      renderer = reinterpret_cast<const char*>(text);
    // Unbinds the context before it is destroyed below.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
  eglDestroyContext(display, context);
  return renderer;
}

// WebKit's UI process initializes the display's own EGL as well, so that one is left
// initialized (terminating it would unload the driver only for WebKit to load it again); any
// other is terminated.
std::optional<std::string> ask(EGLDisplay display, bool keep_initialized) {
  if (display == EGL_NO_DISPLAY) return std::nullopt;
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) return std::nullopt;
  auto renderer = renderer_of(display);
  if (!keep_initialized) eglTerminate(display);
  // Releases this thread's EGL state, including the API bound in renderer_of, on success and on
  // failure alike.
  eglReleaseThread();
  return renderer;
}

bool has_render_node() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
    if (entry.path().filename().string().starts_with("renderD")) return true;
  return false;
}

}  // namespace

std::optional<std::string> query_gl_renderer(GdkDisplay* display) {
  auto renderer = ask(display_of(display), true);
  // A hardware renderer on the display itself is final; no other device is asked.
  if (renderer && !is_software_renderer(*renderer)) return renderer;
  if (!has_render_node()) return renderer;
  auto device = ask(platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY), false);
  // If the surfaceless platform gives nothing, the display's software answer is kept, or none if
  // it had none.
  return device ? device : renderer;
}

}  // namespace kolva::platform::gtk
