#pragma once
// How the page is drawn, chosen from the GL renderer the machine offers. Composited drawing is
// the only one that draws the transparent window correctly; on a GPU WebKit's defaults serve
// it best, while with GL in software (Mesa's llvmpipe or softpipe, or no GL at all) every
// composited frame is rasterized on the CPU, so the shell takes the settings that make a frame
// change cheapest there.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kolva::platform::gtk {

struct RenderingChoice {
  bool software_gl = false;
  // Skia paints the page's layers on the CPU instead of through GL.
  bool cpu_painting = false;
  // How many threads the software rasterizer runs (none: its own default, one a core).
  std::optional<int> rasterizer_threads;
  // Scrolled areas get a compositing layer of their own.
  bool overflow_layers = true;
};

// Mesa's software renderers name themselves in GL_RENDERER ("llvmpipe (LLVM 15.0.6, 256 bits)",
// "softpipe", "Software Rasterizer" of swrast).
bool is_software_renderer(std::string_view renderer);

// The renderer text EGL reported, or none when no GL context could be made.
RenderingChoice choose_rendering(const std::optional<std::string>& renderer);

// The variables the web process must start with for the choice (the UI process sets them in
// its own environment before the first web process is spawned, which inherits them).
std::vector<std::pair<std::string, std::string>> web_process_environment(
    const RenderingChoice& choice);

// One line for the figures: "software GL: CPU painting, 1 rasterizer thread, ...".
std::string describe(const RenderingChoice& choice);

}  // namespace kolva::platform::gtk
