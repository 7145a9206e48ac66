#pragma once
// Which monitor a window is on, found from a window rectangle rather than from the window system,
// so that a window asked to move is placed by where it is going, not by where it still stands.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kolva::platform::gtk {

struct ScreenRectangle {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The index of the monitor holding the largest part of the window (the first of equals), or,
// when the window lies on none, of the monitor nearest to the window's centre; none when there is
// no monitor. The same choice GDK makes for a window it has placed.
std::optional<std::size_t> monitor_at(const ScreenRectangle& window,
                                      const std::vector<ScreenRectangle>& monitors);

}  // namespace kolva::platform::gtk
