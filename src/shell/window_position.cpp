/*
 * Restores the window's saved position at start and saves it on close, through the app's config
 * folder and `position.json`. Restoring reads the file, finds the monitor holding the point, then
 * clamps it for the window's current size. Saving writes the outer position as a compact integer
 * pair.
 */
#include "shell/window_position.h"

#include <optional>
#include <vector>

#include "shell/monitor_clamp.h"
#include "shell/position_file.h"

namespace kolva::shell {
namespace {

// The point saved at the last close, or none when there is no readable, well-formed file.
std::optional<platform::PhysicalPosition> saved_position(const platform::AppFolder& folder) {
  // A missing folder, unreadable file or malformed contents all give no point.
  const auto directory = folder.config_directory();
  if (!directory) return std::nullopt;
  const auto bytes = folder.file_read(*directory / kPositionFileName);
  if (!bytes) return std::nullopt;
  const auto point = json_parse_int_pair(*bytes);
  if (!point) return std::nullopt;
  return *point;
}

// The first monitor, in the order listed, whose work area contains the point; the pointer refers
// into `monitors`.
const platform::Monitor* monitor_holding(const std::vector<platform::Monitor>& monitors,
                                         platform::PhysicalPosition point) {
  for (const auto& monitor : monitors) {
    if (work_area_contains(monitor.work_area, point.x, point.y)) return &monitor;
  }
  return nullptr;
}

}  // namespace

Result<void> restore_window_position(const platform::AppFolder& folder, platform::Window* main) {
  if (main == nullptr) return ok();
  const auto point = saved_position(folder);
  if (!point) return ok();
  const auto monitors = main->available_monitors();
  if (!monitors) return monitors.error();
  // `monitors` lives to the end of the function, so the pointer stays valid while it is used.
  const platform::Monitor* monitor = monitor_holding(*monitors, *point);
  if (monitor == nullptr) return ok();
  const auto size = main->inner_size();
  if (!size) return size.error();
  // The clamp uses the window's current size, not its size at the last close.
  const auto target =
      clamp_to_monitor(point->x, point->y, size->width, size->height, monitor->work_area);
  return main->set_position(target);
}

void save_window_position(const platform::AppFolder& folder, platform::Window& window,
                          platform::WindowEvent event) {
  if (event != platform::WindowEvent::close_requested) return;
  const auto directory = folder.config_directory();
  // A window whose position was never reported keeps the previous file.
  if (!directory || !window.position_known()) return;
  const auto position = window.outer_position();
  if (!position) return;
  // The folder may not exist on a first run, so it is created before the write.
  if (!folder.make_directories(*directory)) return;
  // A failed write is ignored: nothing must keep the window from closing.
  (void)folder.file_write(*directory / kPositionFileName, format_int_pair(*position));
}

}  // namespace kolva::shell
