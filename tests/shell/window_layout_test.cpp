/*
 * Tests for the window layout. window_mode_size maps the page's mode flags to a logical size, and
 * physical_length scales it to pixels. apply_window_layout resizes a FakeWindow, which records
 * every change as text in changes and can be told to fail named operations. The new position keeps
 * the old bottom edge and horizontal middle, then is clamped to the current monitor's work area.
 * Focus is requested only in expanded mode, and any failure stops the sequence and leaves earlier
 * changes applied.
 */
#include "shell/window_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fakes/fake_window.h"

namespace kolva::shell {
namespace {

using fakes::FakeWindow;
using platform::PhysicalPosition;
using platform::PhysicalSize;
using Strings = std::vector<std::string>;

// The work area every FakeWindow here reports, unless a test gives its own.
const platform::WorkArea kScreen{0, 0, 1920, 1040};

// Expanded always gives 420 x 680. Otherwise pair picks the width (300, or 240 without it), and
// the height is 450 with preferences, else 290 with hud, else 192.
TEST(WindowModeSize, ExpandedBeatsEverythingAndPreferencesBeatHud) {
  struct Case {
    WindowModes modes;
    LogicalSize expected;
  } cases[] = {
      {{.expanded = false, .pair = true, .hud = false, .preferences = true}, {300, 450}},
      {{.expanded = false, .pair = true, .hud = true, .preferences = true}, {300, 450}},
      {{.expanded = false, .pair = true, .hud = true, .preferences = false}, {300, 290}},
      {{.expanded = false, .pair = true, .hud = false, .preferences = false}, {300, 192}},
      {{.expanded = false, .pair = false, .hud = false, .preferences = true}, {240, 450}},
      {{.expanded = false, .pair = false, .hud = true, .preferences = true}, {240, 450}},
      {{.expanded = false, .pair = false, .hud = true, .preferences = false}, {240, 290}},
      {{.expanded = false, .pair = false, .hud = false, .preferences = false}, {240, 192}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pair " << c.modes.pair << " hud " << c.modes.hud
                                    << " preferences " << c.modes.preferences);
    EXPECT_EQ(window_mode_size(c.modes), c.expected);
    WindowModes expanded = c.modes;
    expanded.expanded = true;
    EXPECT_EQ(window_mode_size(expanded), (LogicalSize{420, 680}));
  }
}

// The product of scale and length is cut toward zero: 1.25 x 194 = 242.5 gives 242, and 1.75 x 193
// = 337.75 gives 337. A negative or NaN scale gives 0, and a product past the uint32 range holds
// at its maximum.
TEST(PhysicalLength, TruncatesAndHoldsToTheUnsignedRange) {
  struct Case {
    double scale;
    std::uint32_t logical;
    std::uint32_t expected;
  } cases[] = {
      {1.0, 420, 420},
      {1.5, 240, 360},
      {1.25, 193, 241},
      // Fractions of one half and more: truncated, not rounded.
      {1.25, 194, 242},
      {1.5, 193, 289},
      {1.75, 193, 337},
      {2.0, 0, 0},
      {-1.0, 420, 0},
      {std::nan(""), 420, 0},
      {1e10, 680, std::numeric_limits<std::uint32_t>::max()},
      {std::numeric_limits<double>::infinity(), 1, std::numeric_limits<std::uint32_t>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " x " << c.logical);
    EXPECT_EQ(physical_length(c.scale, c.logical), c.expected);
  }
}

// Worked row: collapsing to 300 x 192 puts the top at 980 - 192 = 788 and the left at 1210 - 150 =
// 1060. A 240-wide window goes to 1210 - 120 = 1090, and a 450-high one to 980 - 450 = 530.
TEST(ApplyWindowLayout, SizesForEveryModeKeepingBottomEdgeAndCentre) {
  // The expanded window at (1000, 300) on a 1920 x 1040 work area at scale 1: its bottom edge
  // is at 980 and its middle at 1210.
  struct Case {
    WindowModes modes;
    Strings changes;
  } cases[] = {
      {{.expanded = true, .pair = false, .hud = false, .preferences = false},
       {"size 420x680", "position 1000,300", "focus"}},
      {{.expanded = true, .pair = true, .hud = true, .preferences = true},
       {"size 420x680", "position 1000,300", "focus"}},
      {{.expanded = false, .pair = true, .hud = true, .preferences = true},
       {"size 300x450", "position 1060,530"}},
      {{.expanded = false, .pair = true, .hud = true, .preferences = false},
       {"size 300x290", "position 1060,690"}},
      {{.expanded = false, .pair = true, .hud = false, .preferences = false},
       {"size 300x192", "position 1060,788"}},
      {{.expanded = false, .pair = false, .hud = false, .preferences = true},
       {"size 240x450", "position 1090,530"}},
      {{.expanded = false, .pair = false, .hud = true, .preferences = false},
       {"size 240x290", "position 1090,690"}},
      {{.expanded = false, .pair = false, .hud = false, .preferences = false},
       {"size 240x192", "position 1090,788"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.changes.front());
    auto window = FakeWindow::on_work_area(kScreen);
    window.position = {1000, 300};
    window.size = {420, 680};
    ASSERT_TRUE(apply_window_layout(window, c.modes).has_value());
    EXPECT_EQ(window.changes, c.changes);
    // The bottom edge stays at 980 in every mode, including expanded, which keeps the place
    // unchanged.
    EXPECT_EQ(window.position.y + static_cast<std::int32_t>(window.size.height), 980);
    // Only expanded mode asks for focus.
    EXPECT_EQ(window.focused, c.modes.expanded);
  }
}

TEST(ApplyWindowLayout, WorksInPhysicalPixelsAtTheWindowsScale) {
  // 630 x 1020 physical at (100, 100) collapses to 360 x 288: bottom edge 1120, middle 415.
  auto window = FakeWindow::on_work_area({0, 0, 2560, 1400});
  window.scale = 1.5;
  window.position = {100, 100};
  window.size = {630, 1020};
  // Empty modes mean the collapsed 240 x 192 logical, which is 360 x 288 at scale 1.5. So x = 415
  // - 180 = 235 and y = 1120 - 288 = 832.
  ASSERT_TRUE(apply_window_layout(window, {}).has_value());
  EXPECT_EQ(window.position, (PhysicalPosition{235, 832}));
  EXPECT_EQ(window.size, (PhysicalSize{360, 288}));
}

// Half of an odd width change is cut toward zero in both directions, so the window moves by 90 or
// 89 rather than 90.5 or 89.5.
TEST(ApplyWindowLayout, OddDifferencesRoundTowardZero) {
  struct Case {
    const char* name;
    std::uint32_t width_before;
    WindowModes modes;
    std::int32_t x_after;
  } cases[] = {
      // Shrinking by 181: half a pixel left of the old middle (100 + 90).
      {"shrinking", 421, {}, 190},
      // Growing by 179: half a pixel right of the old middle (100 - 89).
      {"growing", 241, {.expanded = true}, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = FakeWindow::on_work_area(kScreen);
    window.position = {100, 700};
    window.size = {c.width_before, 192};
    // The height stays 192 in both rows, so only x is checked.
    ASSERT_TRUE(apply_window_layout(window, c.modes).has_value());
    EXPECT_EQ(window.position.x, c.x_after);
  }
}

// Clamping uses the window's current monitor alone. Worked row "expanding at the top": 240 x 192
// at (100, 100) has its middle at 220 and bottom at 292. Expanded to 420 x 680, it goes to (10,
// -388), and the clamp lifts y to 0. "Collapsing past the right edge": the window lands at x 1690,
// and 1690 + 240 passes 1920, so x becomes 1680.
TEST(ApplyWindowLayout, ClampsToTheCurrentMonitorOnly) {
  struct Case {
    const char* name;
    platform::WorkArea area;
    bool on_monitor;
    PhysicalPosition before;
    PhysicalSize size_before;
    WindowModes modes;
    PhysicalPosition after;
    // Rows that leave the scale out run at scale 1.
    double scale = 1.0;
  } cases[] = {
      // Expanding near the top would push the window above the area.
      {"expanding at the top", kScreen, true, {100, 100}, {240, 192}, {.expanded = true}, {10, 0}},
      // A work area lower than the expanded window: top edge on the area's, overhanging below.
      {"area lower than the window",
       {0, 0, 1366, 600},
       true,
       {500, 400},
       {240, 192},
       {.expanded = true},
       {410, 0}},
      {"collapsing past the right edge", kScreen, true, {1600, 300}, {420, 680}, {}, {1680, 788}},
      {"no monitor: not clamped",
       kScreen,
       false,
       {100, 100},
       {240, 192},
       {.expanded = true},
       {10, -388}},
      // At scale 2 the expanded window is 840 x 1360 physical: the clamp keeps all of it inside,
      // where its logical 420 x 680 would let it overhang the right or bottom edge.
      {"expanding at the right edge, scale 2",
       {0, 0, 3840, 2160},
       true,
       {3360, 1000},
       {480, 384},
       {.expanded = true},
       {3000, 24},
       2.0},
      {"expanding over the bottom edge, scale 2",
       {0, 0, 3840, 2160},
       true,
       {1000, 1900},
       {480, 384},
       {.expanded = true},
       {820, 800},
       2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = FakeWindow::on_work_area(c.area);
    // Without a current monitor, the unclamped position (10, -388) stands.
    if (!c.on_monitor) window.current.reset();
    window.scale = c.scale;
    window.position = c.before;
    window.size = c.size_before;
    ASSERT_TRUE(apply_window_layout(window, c.modes).has_value());
    // At scale 2, 480 x 384 at (3360, 1000) expands to 840 x 1360 at x 3180. That passes 3840, so
    // x becomes 3000 and y = 1384 - 1360 = 24. In the next row, y = 2284 - 1360 = 924 overhangs
    // 2160, so y becomes 800.
    EXPECT_EQ(window.position, c.after);
  }
}

// Each failing read maps to its own user text and leaves changes empty. A failed set_size changes
// nothing, a failed set_position keeps the new size, and a failed focus keeps both. Position 910,0
// is the middle 1120 minus 210, with y clamped up from 492 - 680.
TEST(ApplyWindowLayout, FirstFailingStepDecidesAndEarlierStepsStay) {
  using Op = FakeWindow::Operation;
  struct Case {
    Op failing;
    WindowModes modes;
    const char* text;
    Strings changes;
  } cases[] = {
      {Op::outer_position, {.expanded = true}, "Could not position Quorvantis", {}},
      {Op::inner_size, {.expanded = true}, "Could not size Quorvantis", {}},
      {Op::scale_factor, {.expanded = true}, "Could not read display scale", {}},
      {Op::current_monitor, {.expanded = true}, "Could not read display", {}},
      {Op::set_size, {.expanded = true}, "Could not size Quorvantis", {}},
      {Op::set_position, {.expanded = true}, "Could not position Quorvantis", {"size 420x680"}},
      {Op::focus,
       {.expanded = true},
       "Could not focus Quorvantis",
       {"size 420x680", "position 910,0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto window = FakeWindow::on_work_area(kScreen);
    window.position = {1000, 300};
    window.size = {240, 192};
    window.failing = {c.failing};
    const auto result = apply_window_layout(window, c.modes);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(), c.text);
    EXPECT_EQ(window.changes, c.changes);
  }
}

// Focus is set to fail, yet collapsing succeeds, which shows apply_window_layout never calls it
// outside expanded mode.
TEST(ApplyWindowLayout, CollapsingNeverTouchesTheFocus) {
  auto window = FakeWindow::on_work_area(kScreen);
  window.position = {1000, 300};
  window.failing = {FakeWindow::Operation::focus};
  ASSERT_TRUE(apply_window_layout(window, {.pair = true}).has_value());
  EXPECT_EQ(window.changes, (Strings{"size 300x192", "position 1060,788"}));
}

}  // namespace
}  // namespace kolva::shell
