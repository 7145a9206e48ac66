#pragma once
// The window position kept across runs: restored once at start (the shell's setup hook) and
// saved at every close request (the only window-event listener).

#include "common/result.h"
#include "platform/app_folder.h"
#include "platform/window.h"
#include "platform/window_event.h"

namespace kolva::shell {

// Moves the window `main` to the point saved at the last close when that point lies on a
// monitor's work area, clamped so the window fits there. A missing folder, window or file, a
// damaged file and a point on no monitor all succeed and leave the window alone; failing to list
// the monitors, read the window's size or move it is the error. `main` may be null.
Result<void> restore_window_position(const platform::AppFolder& folder, platform::Window* main);

// On a close request, writes the window's outer position to `position.json`, creating the folder
// first; a window whose position the window system never tells leaves the file as it was. Every
// failure is ignored: the close always goes on. Other events are ignored.
void save_window_position(const platform::AppFolder& folder, platform::Window& window,
                          platform::WindowEvent event);

}  // namespace kolva::shell
