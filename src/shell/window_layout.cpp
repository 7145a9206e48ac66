/*
 * Computes the window's size for the requested modes and moves it so its bottom edge and
 * horizontal centre stay put. It reads position, size, scale and monitor before changing anything.
 * Only then does it size, move and, for the panel, focus the window.
 */
#include "shell/window_layout.h"

#include <cmath>
#include <limits>

#include "shell/monitor_clamp.h"

namespace kolva::shell {
namespace {

// Keeps the low 32 bits, so a result out of range wraps instead of saturating.
std::int32_t wrap_i32(std::int64_t value) {
  return static_cast<std::int32_t>(value);
}

// New left edge: the old centre kept, rounding the half difference toward zero.
std::int32_t centred_x(std::int32_t x0, std::uint32_t w0, std::uint32_t width) {
  const std::int32_t difference = wrap_i32(std::int64_t{w0} - std::int64_t{width});
  // From 240 to 420 wide at x0 100: difference -180, half -90, new x 10; a difference of -181 also
  // halves to -90.
  return wrap_i32(std::int64_t{x0} + difference / 2);
}

// New top edge: the old bottom edge kept.
std::int32_t bottom_kept_y(std::int32_t y0, std::uint32_t h0, std::uint32_t height) {
  // At y0 500, growing from 192 to 680 tall gives a new top of 12.
  return wrap_i32(std::int64_t{y0} + std::int64_t{h0} - std::int64_t{height});
}

}  // namespace

LogicalSize window_mode_size(const WindowModes& modes) {
  // Expanded overrides the other three flags; otherwise the preferences height wins over the HUD
  // height.
  if (modes.expanded) return {420, 680};
  const std::uint32_t width = modes.pair ? 300 : 240;
  if (modes.preferences) return {width, 450};
  if (modes.hud) return {width, 290};
  return {width, 192};
}

std::uint32_t physical_length(double scale, std::uint32_t logical) {
  // For example scale 1.5 and 192 logical gives 288; scale 1.25 and 241 gives 301.25, truncated to
  // 301.
  const double product = std::trunc(scale * logical);
  if (!(product > 0)) return 0;  // also not-a-number
  constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
  if (product >= kMax) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(product);
}

Result<void> apply_window_layout(platform::Window& window, const WindowModes& modes) {
  const auto position = window.outer_position();
  if (!position) return ErrorText("Could not position Quorvantis");
  const auto size = window.inner_size();
  if (!size) return ErrorText("Could not size Quorvantis");
  const auto scale = window.scale_factor();
  if (!scale) return ErrorText("Could not read display scale");
  const LogicalSize logical = window_mode_size(modes);
  const auto monitor = window.current_monitor();
  if (!monitor) return ErrorText("Could not read display");

  // The target is computed in physical pixels, matching the outer position and inner size read
  // above.
  const std::uint32_t pw = physical_length(*scale, logical.width);
  const std::uint32_t ph = physical_length(*scale, logical.height);
  platform::PhysicalPosition target{centred_x(position->x, size->width, pw),
                                    bottom_kept_y(position->y, size->height, ph)};
  // Without a known monitor the computed point is used unclamped.
  if (monitor->has_value()) {
    target = clamp_to_monitor(target.x, target.y, pw, ph, (*monitor)->work_area);
  }

  if (!window.set_size_logical(logical.width, logical.height)) {
    return ErrorText("Could not size Quorvantis");
  }
  if (!window.set_position(target)) return ErrorText("Could not position Quorvantis");
  if (modes.expanded && !window.focus()) return ErrorText("Could not focus Quorvantis");
  return ok();
}

}  // namespace kolva::shell
