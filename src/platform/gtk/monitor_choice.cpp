/*
 * Picks the monitor for a window rectangle in two passes. First, the largest shared area wins. If
 * every area is zero, the monitor at the smallest summed axis distance from the window's centre
 * wins. In both passes only a strictly better value replaces the choice, so the earlier index
 * keeps ties. All arithmetic is 64-bit, so coordinate sums and area products of the 32-bit fields
 * cannot overflow.
 */
#include "platform/gtk/monitor_choice.h"

#include <algorithm>

namespace kolva::platform::gtk {
namespace {

std::int64_t overlap(std::int64_t start_a, std::int64_t length_a, std::int64_t start_b,
                     std::int64_t length_b) {
  // Disjoint spans give a negative length, clamped to 0: [0,100) and [150,200) give 100 − 150 =
  // −50, so 0.
  return std::max<std::int64_t>(
      0, std::min(start_a + length_a, start_b + length_b) - std::max(start_a, start_b));
}

std::int64_t shared_area(const ScreenRectangle& a, const ScreenRectangle& b) {
  return overlap(a.x, a.width, b.x, b.width) * overlap(a.y, a.height, b.y, b.height);
}

// How far a point is from a rectangle along one axis: 0 inside, the right and bottom edges
// excluded.
std::int64_t axis_distance(std::int64_t point, std::int64_t start, std::int64_t length) {
  if (point < start) return start - point;
  // The +1 counts the excluded edge: for a monitor at x 0, width 100, the point 100 is at distance
  // 1.
  if (point >= start + length) return point - (start + length) + 1;
  return 0;
}

std::optional<std::size_t> nearest_to_centre(const ScreenRectangle& window,
                                             const std::vector<ScreenRectangle>& monitors) {
  // Integer halving: width 101 at x 0 gives centre 50.
  const std::int64_t cx = std::int64_t{window.x} + window.width / 2;
  const std::int64_t cy = std::int64_t{window.y} + window.height / 2;
  std::optional<std::size_t> nearest;
  std::int64_t nearest_distance = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto& m = monitors[i];
    const std::int64_t distance =
        axis_distance(cx, m.x, m.width) + axis_distance(cy, m.y, m.height);
    if (!nearest || distance < nearest_distance) {
      nearest = i;
      nearest_distance = distance;
    }
  }
  return nearest;
}

}  // namespace

std::optional<std::size_t> monitor_at(const ScreenRectangle& window,
                                      const std::vector<ScreenRectangle>& monitors) {
  std::optional<std::size_t> best;
  std::int64_t best_area = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const std::int64_t area = shared_area(window, monitors[i]);
    // Since best_area starts at 0, a monitor sharing nothing never becomes best here.
    if (area > best_area) {
      best = i;
      best_area = area;
    }
  }
  if (best) return best;
  return nearest_to_centre(window, monitors);
}

}  // namespace kolva::platform::gtk
