/*
 * Tests for saving the window's position at close and restoring it at the next start.
 * MemoryAppFolder keeps files in a map and has switches for each failure, and FakeWindow lists
 * monitors. Restore parses the saved pair and picks the first monitor whose work area contains the
 * point. It then moves the window there, clamped like the layout. Unreadable text or a point on no
 * monitor leaves the shell's placement. Save writes the outer position only on a close request,
 * creating the folder first.
 */
#include "shell/window_position.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/fake_window.h"
#include "fakes/memory_app_folder.h"
#include "fakes/temporary_folder.h"
#include "platform/linux/linux_app_folder.h"
#include "shell/window_layout.h"

namespace kolva::shell {
namespace {

using fakes::FakeWindow;
using fakes::MemoryAppFolder;
using fakes::TemporaryFolder;
using platform::PhysicalPosition;
using platform::WindowEvent;
using platform::WorkArea;

// The single monitor's work area in most rows.
const WorkArea kScreen{0, 0, 1920, 1040};
// Where the fake shell put the window before the hook ran.
const PhysicalPosition kShellPlaced{750, 180};

// One monitor per area, with the first as current, and the window at the expanded 420 x 680 where
// the shell put it.
FakeWindow window_at_start(std::vector<WorkArea> areas) {
  FakeWindow window;
  for (const auto& area : areas) window.monitors.push_back({area});
  window.current = 0;
  window.position = kShellPlaced;
  window.size = {420, 680};
  return window;
}

// Worked row "first monitor in the list wins": the small area 1280 x 700 contains (1000, 300).
// Clamping there gives 1280 - 420 = 860 and 700 - 680 = 20. The right and bottom edges belong to
// no monitor, just as in work_area_contains, so those points fall back to kShellPlaced.
TEST(RestoreWindowPosition, MovesToASavedPointOnAMonitor) {
  const WorkArea left_of_primary{-1280, -200, 1280, 1000};
  const WorkArea mirrored_small{0, 0, 1280, 700};
  struct Case {
    const char* name;
    std::string saved;
    std::vector<WorkArea> areas;
    PhysicalPosition expected;
  } cases[] = {
      {"inside", "[1000,300]", {kScreen}, {1000, 300}},
      {"last column, clamped", "[1919,0]", {kScreen}, {1500, 0}},
      {"right edge is on no monitor", "[1920,0]", {kScreen}, kShellPlaced},
      {"bottom edge is on no monitor", "[0,1040]", {kScreen}, kShellPlaced},
      {"far away", "[-5000,-5000]", {kScreen}, kShellPlaced},
      {"negative, on the left monitor", "[-1280,-200]", {kScreen, left_of_primary}, {-1280, -200}},
      {"negative, clamped", "[-100,700]", {kScreen, left_of_primary}, {-420, 120}},
      {"first monitor in the list wins", "[1000,300]", {mirrored_small, kScreen}, {860, 20}},
      {"blanks accepted", " [ 1000 ,\n300 ]\r\n", {kScreen}, {1000, 300}},
      {"damaged", "[1000,300", {kScreen}, kShellPlaced},
      {"three numbers", "[1,2,3]", {kScreen}, kShellPlaced},
      {"object", R"({"x":1000,"y":300})", {kScreen}, kShellPlaced},
      {"empty", "", {kScreen}, kShellPlaced},
      {"byte order mark", "\xEF\xBB\xBF[1000,300]", {kScreen}, kShellPlaced},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryAppFolder folder;
    // The saved text goes under the folder's position file name, exactly as written.
    folder.files[folder.position_file()] = c.saved;
    auto window = window_at_start(c.areas);
    ASSERT_TRUE(restore_window_position(folder, &window).has_value());
    EXPECT_EQ(window.position, c.expected);
  }
}

// The point (100, 100) lies on the monitor, but a 2000 x 1200 window is larger than 1366 x 600 on
// both axes, so it goes to the area's top-left.
TEST(RestoreWindowPosition, PutsAnOversizedWindowAtTheTopLeft) {
  MemoryAppFolder folder;
  folder.files[folder.position_file()] = "[100,100]";
  auto window = window_at_start({{0, 0, 1366, 600}});
  window.size = {2000, 1200};
  ASSERT_TRUE(restore_window_position(folder, &window).has_value());
  EXPECT_EQ(window.position, (PhysicalPosition{0, 0}));
}

// A missing folder, missing file or failed read is a normal start, not an error.
TEST(RestoreWindowPosition, NothingToRestoreSucceedsWithoutTouchingTheWindow) {
  struct Case {
    const char* name;
    bool resolvable;
    bool has_file;
    bool read_fails;
  } cases[] = {
      {"no folder", false, true, false},
      {"no file (first start)", true, false, false},
      {"unreadable file", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryAppFolder folder;
    folder.resolvable = c.resolvable;
    folder.read_fails = c.read_fails;
    if (c.has_file) folder.files[folder.position_file()] = "[1000,300]";
    auto window = window_at_start({kScreen});
    // Nothing may be asked of the window either: a monitor failure would be an error.
    window.failing = {FakeWindow::Operation::available_monitors};
    // Any monitor query would fail and turn into an error, so success with no changes shows the
    // window was never touched.
    ASSERT_TRUE(restore_window_position(folder, &window).has_value());
    EXPECT_TRUE(window.changes.empty());
  }
  MemoryAppFolder folder;
  folder.files[folder.position_file()] = "[1000,300]";
  // A null window succeeds even with a valid file saved.
  EXPECT_TRUE(restore_window_position(folder, nullptr).has_value());
}

// Once a valid point is read, errors from the window are returned with the window's own text, and
// the shell's placement stays.
TEST(RestoreWindowPosition, WindowFailuresAreTheHooksErrorUnchanged) {
  using Op = FakeWindow::Operation;
  struct Case {
    Op failing;
    const char* text;
  } cases[] = {
      {Op::available_monitors, "fake window: available_monitors failed"},
      {Op::inner_size, "fake window: inner_size failed"},
      {Op::set_position, "fake window: set_position failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MemoryAppFolder folder;
    folder.files[folder.position_file()] = "[1000,300]";
    auto window = window_at_start({kScreen});
    window.failing = {c.failing};
    const auto result = restore_window_position(folder, &window);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(), c.text);
    EXPECT_EQ(window.position, kShellPlaced);
  }
}

// None of the eight other events writes a file or even creates the folder.
TEST(SaveWindowPosition, WritesThePositionAtACloseRequestOnly) {
  MemoryAppFolder folder;
  auto window = window_at_start({kScreen});
  window.position = {120, -40};
  for (const auto event :
       {WindowEvent::destroyed, WindowEvent::resized, WindowEvent::moved, WindowEvent::focused,
        WindowEvent::unfocused, WindowEvent::scale_factor_changed, WindowEvent::theme_changed,
        WindowEvent::file_dropped}) {
    save_window_position(folder, window, event);
  }
  EXPECT_TRUE(folder.files.empty());
  EXPECT_TRUE(folder.folders.empty());

  save_window_position(folder, window, WindowEvent::close_requested);
  // The folder exists before the file is written into it.
  EXPECT_TRUE(folder.folders.contains(folder.directory));
  EXPECT_EQ(folder.files[folder.position_file()], "[120,-40]");
}

// Each row breaks one step, and the file written before, "[1,2]", must survive. position_reported
// false stands for a window system that never told the window its position.
TEST(SaveWindowPosition, FailuresLeaveThePreviousFileAlone) {
  struct Case {
    const char* name;
    bool resolvable = true;
    bool position_fails = false;
    bool position_unknown = false;
    bool make_directories_fails = false;
    bool write_fails = false;
  } cases[] = {
      {.name = "no folder", .resolvable = false},
      {.name = "position unreadable", .position_fails = true},
      {.name = "position never told by the window system", .position_unknown = true},
      {.name = "folder cannot be made", .make_directories_fails = true},
      {.name = "write fails", .write_fails = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryAppFolder folder;
    folder.folders.insert(folder.directory);
    folder.files[folder.position_file()] = "[1,2]";
    folder.resolvable = c.resolvable;
    folder.make_directories_fails = c.make_directories_fails;
    folder.write_fails = c.write_fails;
    auto window = window_at_start({kScreen});
    if (c.position_fails) window.failing = {FakeWindow::Operation::outer_position};
    window.position_reported = !c.position_unknown;
    save_window_position(folder, window, WindowEvent::close_requested);
    EXPECT_EQ(folder.files[folder.position_file()], "[1,2]");
  }
}

// Worked chain: (1000, 300) fits the 420 x 680 window, so the restore keeps it. Expanding keeps
// the same size and place. Collapsing to 240 x 192 keeps the middle 1210 and bottom 980, giving
// (1090, 788).
TEST(WindowPosition, ComesBackAtTheNextStartThenFollowsTheModes) {
  MemoryAppFolder folder;
  // Closed while collapsed, at (1000, 300).
  auto closing = window_at_start({kScreen});
  closing.position = {1000, 300};
  closing.size = {240, 192};
  save_window_position(folder, closing, WindowEvent::close_requested);

  // The next start: the shell creates the window at its configured 420 x 680.
  auto window = window_at_start({kScreen});
  ASSERT_TRUE(restore_window_position(folder, &window).has_value());
  EXPECT_EQ(window.position, (PhysicalPosition{1000, 300}));
  // The page first asks for the expanded mode, which keeps the place and focuses.
  ASSERT_TRUE(apply_window_layout(window, {.expanded = true}).has_value());
  EXPECT_EQ(window.position, (PhysicalPosition{1000, 300}));
  EXPECT_TRUE(window.focused);
  // One bird without card.
  ASSERT_TRUE(apply_window_layout(window, {}).has_value());
  EXPECT_EQ(window.position, (PhysicalPosition{1090, 788}));
}

// Saving does not check the monitors. The check happens at restore, where (5000, -3000) lies on
// none of them.
TEST(WindowPosition, APointOnNoMonitorIsSavedAndIgnoredAtTheNextStart) {
  MemoryAppFolder folder;
  auto closing = window_at_start({kScreen});
  closing.position = {5000, -3000};
  save_window_position(folder, closing, WindowEvent::close_requested);
  EXPECT_EQ(folder.files[folder.position_file()], "[5000,-3000]");

  auto window = window_at_start({kScreen});
  ASSERT_TRUE(restore_window_position(folder, &window).has_value());
  EXPECT_EQ(window.position, kShellPlaced);
}

// The real Linux folder, rooted in a temporary config home. A restore with no file must not create
// any directory.
TEST(WindowPosition, FirstCloseCreatesTheFolderAndTheFile) {
  TemporaryFolder home;
  const auto config_home = home.path() / "config";
  const platform::linux::LinuxAppFolder folder("io.quorvantis.kolva", config_home.string(), "");

  auto window = window_at_start({kScreen});
  ASSERT_TRUE(restore_window_position(folder, &window).has_value());
  EXPECT_EQ(window.position, kShellPlaced);
  EXPECT_FALSE(std::filesystem::exists(config_home));

  window.position = {-700, 42};
  save_window_position(folder, window, WindowEvent::close_requested);
  // The file sits in the application's subfolder under the config home, named position.json.
  std::ifstream file(config_home / "io.quorvantis.kolva" / "position.json", std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  EXPECT_EQ(content.str(), "[-700,42]");

  // (-700, 42) lies on the left monitor and a 420 x 680 window fits there, since the limits are
  // -420 and 1024 - 680 = 344, so no clamping moves it.
  auto next = window_at_start({{-1280, 0, 1280, 1024}, kScreen});
  ASSERT_TRUE(restore_window_position(folder, &next).has_value());
  EXPECT_EQ(next.position, (PhysicalPosition{-700, 42}));
}

}  // namespace
}  // namespace kolva::shell
