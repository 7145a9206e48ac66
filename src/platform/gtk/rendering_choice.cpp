/*
 * Turns the GL renderer string into a RenderingChoice, then turns that choice into the web
 * process's environment variables and a one-line description. Matching ignores case and looks for
 * a known name anywhere in the text. A missing renderer counts as software GL.
 */
#include "platform/gtk/rendering_choice.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kolva::platform::gtk {
namespace {

// ASCII lower-casing: each char goes through unsigned char because std::tolower is undefined for
// negative values other than EOF.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

// Any listed name anywhere in the lowered text matches, so both "llvmpipe (LLVM 15.0.6, 256 bits)"
// and "Software Rasterizer" count.
bool is_software_renderer(std::string_view renderer) {
  static constexpr std::array<std::string_view, 4> kSoftware{"llvmpipe", "softpipe",
                                                             "software rasterizer", "swrast"};
  const std::string text = lower(renderer);
  return std::any_of(kSoftware.begin(), kSoftware.end(),
                     [&](std::string_view name) { return text.find(name) != std::string::npos; });
}

RenderingChoice choose_rendering(const std::optional<std::string>& renderer) {
  RenderingChoice choice;
  // No renderer text (no GL context could be made) is treated as software GL; on a GPU every other
  // field keeps its default.
  choice.software_gl = !renderer || is_software_renderer(*renderer);
  if (!choice.software_gl) return choice;
  choice.cpu_painting = true;
  choice.rasterizer_threads = 1;
  choice.overflow_layers = false;
  return choice;
}

std::vector<std::pair<std::string, std::string>> web_process_environment(
    const RenderingChoice& choice) {
  std::vector<std::pair<std::string, std::string>> variables;
  // A GPU choice yields an empty list, since cpu_painting is false and rasterizer_threads is empty
  // there.
  if (choice.cpu_painting) variables.emplace_back("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1");
  if (choice.rasterizer_threads)
    variables.emplace_back("LP_NUM_THREADS", std::to_string(*choice.rasterizer_threads));
  return variables;
}

std::string describe(const RenderingChoice& choice) {
  if (!choice.software_gl) return "GPU: WebKit's composited defaults";
  std::string text = "software GL: composited";
  if (choice.cpu_painting) text += ", Skia painting on the CPU";
  if (choice.rasterizer_threads)
    text += ", " + std::to_string(*choice.rasterizer_threads) + " rasterizer thread" +
            (*choice.rasterizer_threads == 1 ? "" : "s");
  if (!choice.overflow_layers) text += ", no layers of their own for scrolled areas";
  return text;
}

}  // namespace kolva::platform::gtk
