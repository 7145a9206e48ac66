#pragma once
// The four window modes the page asks for with `set_expanded`, and the layout step that gives
// the window the mode's size while keeping its bottom edge, its horizontal centre and its
// monitor.

#include <cstdint>

#include "common/result.h"
#include "platform/window.h"

namespace kolva::shell {

struct WindowModes {
  bool expanded = false;     // the panel is open
  bool pair = false;         // both birds are shown
  bool hud = false;          // collapsed with the activity card or the settings popover
  bool preferences = false;  // the settings popover is open
};

struct LogicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const LogicalSize&) const = default;
};

// The window's size in logical pixels for a combination of modes.
LogicalSize window_mode_size(const WindowModes& modes);

// A logical length in physical pixels at the given scale, truncated toward zero and held to the
// unsigned 32-bit range (a negative or not-a-number product gives 0).
std::uint32_t physical_length(double scale, std::uint32_t logical);

// Resizes the window for the modes, keeping its bottom edge and centre, clamps it to its
// monitor's work area and focuses it when the panel opens. The first failing step's text is the
// answer; steps already done stay done.
Result<void> apply_window_layout(platform::Window& window, const WindowModes& modes);

}  // namespace kolva::shell
