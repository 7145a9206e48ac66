#pragma once
// The geometry the window was last asked to take, kept until the window system confirms it.
//
// A window system applies a move or resize some time after it is asked, and reports each change
// with a configure event. Code that asks for a size and then, before the report, reads the size
// back must get what it asked for, or two layouts in quick succession compute the second place
// from half-applied state. So the requests are answered until a report settles them:
// - a report of exactly the latest request confirms it, unless the window also stood just so
//   earlier on the way (before the first request, or asked by an earlier one) and no later state
//   has been reported since: the report may then be of that earlier state, and shows only that
//   the window got that far;
// - a report made only of values seen before or asked for since (the window system catching up
//   with older requests, possibly mixing an older size with a newer position) changes nothing;
// - any other report (the user dragged the window, the window manager chose another size) is
//   the window's real state, and it wins;
// - a request the window system never confirms (a window manager that quietly keeps the old
//   size) is given up when the caller says the wait is over.

#include <optional>
#include <vector>

#include "platform/window.h"

namespace kolva::platform::gtk {

struct WindowGeometry {
  PhysicalPosition position;  // outer top-left
  PhysicalSize size;          // inner size
  bool operator==(const WindowGeometry&) const = default;
};

class RequestedGeometry {
 public:
  // A request to take `size` or to move to `position`; `reported` is the window system's current
  // state, which a first request starts from. A request that changes nothing is not kept.
  void request_size(PhysicalSize size, const WindowGeometry& reported);
  void request_position(PhysicalPosition position, const WindowGeometry& reported);

  // The latest request while the window system has not settled it.
  std::optional<WindowGeometry> pending() const;

  // A configure report of the window system.
  void reported(const WindowGeometry& geometry);

  // The window system has had its time: from now on its reports are answered.
  void give_up() { clear(); }

 private:
  void request(const WindowGeometry& wanted, const WindowGeometry& reported);
  // The states the window goes through: 0 is the state before the first request, n the n-th
  // request.
  const WindowGeometry& state(std::size_t index) const;
  bool known_position(PhysicalPosition position) const;
  bool known_size(PhysicalSize size) const;
  void clear();

  // The window system's state when the first request still outstanding was made.
  WindowGeometry before_;
  // Every request since then that changed what was asked, oldest first.
  std::vector<WindowGeometry> requests_;
  // The latest state a report has shown exactly; no report is of a state before it.
  std::size_t reached_ = 0;
};

}  // namespace kolva::platform::gtk
