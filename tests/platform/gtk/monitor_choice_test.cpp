// The monitor a window rectangle is on: the one holding most of it, else the nearest one.

#include "platform/gtk/monitor_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kolva::platform::gtk {
namespace {

// A 1920 x 1080 monitor with a second one to its right and a third to the left of the first.
const ScreenRectangle kPrimary{0, 0, 1920, 1080};
const ScreenRectangle kRight{1920, 0, 1920, 1080};
const ScreenRectangle kLeft{-1280, 0, 1280, 1024};

TEST(MonitorChoice, TheMonitorWithMostOfTheWindowElseTheNearestToItsCentre) {
  struct Case {
    const char* name;
    ScreenRectangle window;
    std::vector<ScreenRectangle> monitors;
    std::optional<std::size_t> expected;
  } cases[] = {
      {"wholly on the second monitor", {2500, 300, 420, 680}, {kPrimary, kRight}, 1},
      {"across the edge, more on the first", {1700, 300, 420, 680}, {kPrimary, kRight}, 0},
      {"across the edge, more on the second", {1820, 300, 240, 192}, {kPrimary, kRight}, 1},
      {"half on each: the first of equals", {1800, 300, 240, 192}, {kRight, kPrimary}, 0},
      {"at negative coordinates, on the monitor left of the first",
       {-600, 100, 420, 680},
       {kPrimary, kRight, kLeft},
       2},
      {"on no monitor, right of the second", {5000, -3000, 420, 680}, {kPrimary, kRight}, 1},
      {"on no monitor, above and left of the first", {-900, -900, 240, 192}, {kRight, kPrimary}, 1},
      {"touching the right edge only, on no monitor", {3840, 0, 240, 192}, {kPrimary, kRight}, 1},
      {"no monitor at all", {0, 0, 420, 680}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(monitor_at(c.window, c.monitors), c.expected);
  }
}

}  // namespace
}  // namespace kolva::platform::gtk
