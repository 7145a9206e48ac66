// Which rendering configuration the program chooses on this display, found the way the program
// finds it (bench/program_figures.py prints it beside the figures).
//
// Prints one line: the GL renderer, then the configuration.

#include <gtk/gtk.h>

#include <cstdio>

#include "platform/gtk/gl_renderer.h"
#include "platform/gtk/rendering_choice.h"

int main() {
  using namespace kolva::platform::gtk;
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const auto renderer = query_gl_renderer(gdk_display_get_default());
  std::printf("%s (GL renderer: %s)\n", describe(choose_rendering(renderer)).c_str(),
              renderer ? renderer->c_str() : "none");
  return 0;
}
