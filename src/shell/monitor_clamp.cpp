#include "shell/monitor_clamp.h"

namespace kolva::shell {
namespace {

// Signed 32-bit sums wrap as the window system's coordinates do.
std::int32_t wrap_i32(std::int64_t value) {
  return static_cast<std::int32_t>(value);
}

// The largest coordinate an edge may take so that `length` still ends inside the area.
std::int32_t max_start(std::int32_t start, std::uint32_t area_length, std::uint32_t length) {
  const std::uint32_t room = area_length >= length ? area_length - length : 0;
  return wrap_i32(std::int64_t{start} + room);
}

std::int32_t clamp_axis(std::int32_t value, std::int32_t low, std::int32_t high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

}  // namespace

platform::PhysicalPosition clamp_to_monitor(std::int32_t x, std::int32_t y, std::uint32_t width,
                                            std::uint32_t height, const platform::WorkArea& area) {
  const std::int32_t max_x = max_start(area.x, area.width, width);
  const std::int32_t max_y = max_start(area.y, area.height, height);
  return {clamp_axis(x, area.x, max_x), clamp_axis(y, area.y, max_y)};
}

bool work_area_contains(const platform::WorkArea& area, std::int32_t x, std::int32_t y) {
  // Compared in 64 bits so that an area reaching the end of the coordinate range keeps its
  // points.
  return area.x <= x && std::int64_t{x} < std::int64_t{area.x} + area.width && area.y <= y &&
         std::int64_t{y} < std::int64_t{area.y} + area.height;
}

}  // namespace kolva::shell
