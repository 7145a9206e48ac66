/*
 * Tests how the GTK shell picks a rendering mode from the GL renderer string: is_software_renderer
 * classifies the string, choose_rendering turns it, or the lack of one, into a RenderingChoice,
 * and web_process_environment and describe turn that choice into variables for the web process and
 * a text. On a GPU every default is kept and no variable is set. With a software renderer, or no
 * renderer at all, painting moves to the CPU with one rasterizer thread and overflow layers turned
 * off.
 */
#include "platform/gtk/rendering_choice.h"

#include <gtest/gtest.h>

namespace kolva::platform::gtk {
namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

// One renderer string and whether it must be classed as software.
struct RendererCase {
  const char* renderer;
  bool software;
};

TEST(RenderingChoice, TellsSoftwareRenderersFromGpus) {
  // The cases show that matching ignores case ("LLVMPIPE"), that a virtual GPU such as virgl is
  // not software, and that an empty string is not software either.
  const RendererCase cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa DRI swrast", true},
      {"LLVMPIPE (LLVM 19.1.7, 128 bits)", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"virgl (Intel(R) Iris(R) Xe Graphics)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_software_renderer(c.renderer), c.software) << c.renderer;
}

TEST(RenderingChoice, KeepsWebKitsDefaultsOnAGpu) {
  const RenderingChoice choice = choose_rendering("Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
  EXPECT_FALSE(choice.software_gl);
  EXPECT_FALSE(choice.cpu_painting);
  EXPECT_FALSE(choice.rasterizer_threads.has_value());
  EXPECT_TRUE(choice.overflow_layers);
  // On a GPU the web process gets no extra environment at all.
  EXPECT_EQ(web_process_environment(choice), Variables{});
  EXPECT_EQ(describe(choice), "GPU: WebKit's composited defaults");
}

TEST(RenderingChoice, TakesTheCheapSoftwarePathWithSoftwareGlOrNoneAtAll) {
  const std::optional<std::string> renderers[] = {std::string("llvmpipe (LLVM 15.0.6, 256 bits)"),
                                                  std::nullopt};
  // A missing renderer (nullopt) takes the same software path as llvmpipe, unlike the empty string
  // above.
  for (const auto& renderer : renderers) {
    const RenderingChoice choice = choose_rendering(renderer);
    EXPECT_TRUE(choice.software_gl);
    EXPECT_TRUE(choice.cpu_painting);
    EXPECT_EQ(choice.rasterizer_threads, 1);
    EXPECT_FALSE(choice.overflow_layers);
    // One rasterizer thread shows up as LP_NUM_THREADS=1, and CPU painting as
    // WEBKIT_SKIA_ENABLE_CPU_RENDERING=1.
    EXPECT_EQ(web_process_environment(choice),
              (Variables{{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}, {"LP_NUM_THREADS", "1"}}));
  }
}

}  // namespace
}  // namespace kolva::platform::gtk
