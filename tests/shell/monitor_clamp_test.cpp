/*
 * Table-driven tests for two functions. clamp_to_monitor moves a window's top-left corner so the
 * whole window fits inside a work area. work_area_contains tests a point against the area's
 * half-open bounds. Each row runs under SCOPED_TRACE with its name, so a failure names the row.
 */
#include "shell/monitor_clamp.h"

#include <gtest/gtest.h>

#include <limits>

namespace kolva::shell {
namespace {

using platform::PhysicalPosition;
using platform::WorkArea;

TEST(ClampToMonitor, KeepsTheWindowInsideTheWorkArea) {
  const WorkArea screen{0, 0, 1920, 1040};
  // A work area with a negative origin, so clamping is checked where both bounds lie below zero.
  const WorkArea left_of_primary{-1280, -200, 1280, 1000};
  struct Case {
    const char* name;
    PhysicalPosition at;
    std::uint32_t width, height;
    WorkArea area;
    PhysicalPosition expected;
  } cases[] = {
      {"inside stays", {100, 100}, 420, 680, screen, {100, 100}},
      {"past the right edge", {1919, 0}, 420, 680, screen, {1500, 0}},
      {"past the bottom edge", {0, 900}, 420, 680, screen, {0, 360}},
      {"left of and above the area", {-50, -20}, 420, 680, screen, {0, 0}},
      {"exactly fitting", {1500, 360}, 420, 680, screen, {1500, 360}},
      {"negative area, inside", {-1000, -150}, 240, 192, left_of_primary, {-1000, -150}},
      {"negative area, overhanging", {-100, 700}, 420, 680, left_of_primary, {-420, 120}},
      {"wider than the area", {500, 100}, 3000, 680, screen, {0, 100}},
      {"taller than the area", {100, 800}, 420, 1200, screen, {100, 0}},
      {"larger, left of the area", {-100, -100}, 3000, 1200, screen, {0, 0}},
      {"larger, offset area", {900, 900}, 3000, 1200, {1920, 40, 1280, 984}, {1920, 40}},
      {"as wide as the area", {7, 0}, 1920, 192, screen, {0, 0}},
      {"zero-sized area", {5, 5}, 10, 10, {30, 40, 0, 0}, {30, 40}},
  };
  // Worked row "negative area, overhanging": the area spans x -1280..0 and y -200..800, so a 420 x
  // 680 window can sit no further right than 0 - 420 = -420 and no lower than 800 - 680 = 120. A
  // window larger than the area goes to the area's left or top edge.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clamp_to_monitor(c.at.x, c.at.y, c.width, c.height, c.area), c.expected);
  }
}

// The right and bottom edges are outside the area, and an area of width 0 contains nothing. In the
// last row, x plus width passes the int32 maximum, yet the point at that maximum must still count
// as inside.
TEST(WorkAreaContains, ExcludesTheRightAndBottomEdges) {
  const WorkArea screen{0, 0, 1920, 1040};
  struct Case {
    const char* name;
    WorkArea area;
    PhysicalPosition point;
    bool inside;
  } cases[] = {
      {"top-left corner", screen, {0, 0}, true},
      {"last column", screen, {1919, 0}, true},
      {"right edge", screen, {1920, 0}, false},
      {"last row", screen, {0, 1039}, true},
      {"bottom edge", screen, {0, 1040}, false},
      {"left of it", screen, {-1, 10}, false},
      {"negative area", {-1280, -200, 1280, 1000}, {-1280, -200}, true},
      {"empty area", {0, 0, 0, 0}, {0, 0}, false},
      {"area at the end of the range",
       {std::numeric_limits<std::int32_t>::max() - 9, 0, 100, 100},
       {std::numeric_limits<std::int32_t>::max(), 0},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(work_area_contains(c.area, c.point.x, c.point.y), c.inside);
  }
}

}  // namespace
}  // namespace kolva::shell
