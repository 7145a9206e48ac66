#pragma once
// Looks at top-level X windows through a connection of its own, as an outside program would:
// where a window is and how large, found by its title, and a close request sent to it.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "fakes/temporary_folder.h"

typedef struct _GdkWindow GdkWindow;
typedef struct _XDisplay Display;

namespace kolva::real_window {

// An X window's id (the X headers' macros are kept out of the tests).
using XWindowId = unsigned long;

// The X window under a GDK window.
XWindowId x_window_of(GdkWindow* window);

struct XGeometry {
  int x = 0;  // top-left corner relative to the root window
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  bool operator==(const XGeometry&) const = default;
};

// An X server (Xvfb) of the test's own, so that no other test's window is taken for ours.
class PrivateDisplay {
 public:
  // `screen` as Xvfb takes it, "1920x1080x24". With `outlive_clients` false the server ends
  // when its last client disconnects instead of with this object.
  explicit PrivateDisplay(const std::string& screen = "1920x1080x24", bool outlive_clients = true);
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  // ":N", or empty when the server could not be started.
  const std::string& name() const { return name_; }

 private:
  int pid_ = -1;
  bool outlive_clients_ = true;
  std::string name_;
};

// An X display with two monitors side by side, each 1920 x 1080 from (0, 0) and (1920, 0), and no
// window manager: Xwayland on weston with two outputs, which weston shows as windows on an Xvfb
// of its own. The servers end when this process ends, after its connections have closed.
class TwoMonitorDisplay {
 public:
  TwoMonitorDisplay();
  TwoMonitorDisplay(const TwoMonitorDisplay&) = delete;
  TwoMonitorDisplay& operator=(const TwoMonitorDisplay&) = delete;
  // ":N", or empty when a server could not be started.
  const std::string& name() const { return name_; }

 private:
  PrivateDisplay host_{"1920x1080x24", /*outlive_clients=*/false};
  fakes::TemporaryFolder runtime_;
  std::string name_;
};

// A window manager (such as openbox or metacity) run on a display until this object ends, with
// its settings' defaults and no session manager, whatever the desktop the tests run from.
class WindowManager {
 public:
  WindowManager(const std::string& program, const std::string& display_name);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  // True once the window manager has announced itself on the root window (and still runs).
  bool managing();

 private:
  int pid_ = -1;
  std::string display_name_;
};

class XProbe {
 public:
  // The display named, or $DISPLAY when the name is empty.
  explicit XProbe(const std::string& display_name = {});
  ~XProbe();
  XProbe(const XProbe&) = delete;
  XProbe& operator=(const XProbe&) = delete;

  bool connected() const { return display_ != nullptr; }
  std::optional<XGeometry> geometry(XWindowId window);
  // The geometry of the window's outermost ancestor below the root: the frame a reparenting
  // window manager put around it, or the window itself when there is none.
  std::optional<XGeometry> frame_geometry(XWindowId window);
  // Whether a window manager has announced itself (EWMH's supporting-window check).
  bool window_manager_running();
  // The name the window manager announced on its supporting window (_NET_WM_NAME), or none.
  std::optional<std::string> window_manager_name();
  // The first mapped child of the root window with this title, or the first such child of a
  // frame a window manager put around it.
  std::optional<XWindowId> find_mapped(const std::string& title);
  // The WM_DELETE_WINDOW message a window manager sends when the user closes a window.
  bool send_close_request(XWindowId window);
  // Moves the window as a window manager or `xdotool windowmove` would.
  void move(XWindowId window, int x, int y);
  // Whether anything has been drawn in the window: it is no longer one colour throughout.
  bool drawn_in(XWindowId window);
  // The size of the root window (the whole screen).
  XGeometry screen();
  // The pointer as a hand moves it and presses its buttons (through XTest), in root
  // coordinates; each returns once the X server has taken the request.
  void move_pointer(int x, int y);
  void press_button(unsigned button);
  void release_button(unsigned button);

 private:
  std::optional<XWindowId> find_mapped_under(XWindowId parent, const std::string& title);
  Display* display_ = nullptr;
};

// Calls `step` (which may run an event loop) until `done` holds or the time is up.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit,
                const std::function<void()>& step = {});

}  // namespace kolva::real_window
