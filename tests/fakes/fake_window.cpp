/*
 * The fake window keeps its state in plain fields. Each getter first checks whether its operation
 * is in `failing`; if so it returns an error text naming that operation, and otherwise it returns
 * the field. Each setter fails the same way, or else updates its field and appends one line to
 * `changes`, so a test can read back both the final geometry and the order of the calls.
 */
#include "fakes/fake_window.h"

#include <cmath>

namespace kolva::fakes {
namespace {

ErrorText failure(const char* operation) {
  return ErrorText(std::string("fake window: ") + operation + " failed");
}

}  // namespace

// `current` is set to 0 so that `current_monitor` returns this one monitor, not an empty optional.
FakeWindow FakeWindow::on_work_area(platform::WorkArea area) {
  FakeWindow window;
  window.monitors = {platform::Monitor{area}};
  window.current = 0;
  return window;
}

Result<std::vector<platform::Monitor>> FakeWindow::available_monitors() {
  if (fails(Operation::available_monitors)) return failure("available_monitors");
  return monitors;
}

Result<std::optional<platform::Monitor>> FakeWindow::current_monitor() {
  if (fails(Operation::current_monitor)) return failure("current_monitor");
  // An unset index and an index past the end both give an empty optional rather than an error. A
  // test can therefore put the window on no monitor by resetting `current` or by emptying
  // `monitors`.
  if (!current || *current >= monitors.size()) return std::optional<platform::Monitor>();
  return std::optional<platform::Monitor>(monitors[*current]);
}

Result<platform::PhysicalPosition> FakeWindow::outer_position() {
  if (fails(Operation::outer_position)) return failure("outer_position");
  return position;
}

Result<platform::PhysicalSize> FakeWindow::inner_size() {
  if (fails(Operation::inner_size)) return failure("inner_size");
  return size;
}

Result<double> FakeWindow::scale_factor() {
  if (fails(Operation::scale_factor)) return failure("scale_factor");
  return scale;
}

Result<void> FakeWindow::set_size_logical(std::uint32_t width, std::uint32_t height) {
  if (fails(Operation::set_size)) return failure("set_size");
  // Like a shell that truncates when it scales.
  size = {static_cast<std::uint32_t>(std::trunc(width * scale)),
          static_cast<std::uint32_t>(std::trunc(height * scale))};
  // The record keeps the logical numbers that were asked for, not the stored physical size. For
  // example, 241x100 at scale 1.25 is stored as 301x125 but recorded as "size 241x100".
  changes.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
  return ok();
}

Result<void> FakeWindow::set_position(platform::PhysicalPosition to) {
  if (fails(Operation::set_position)) return failure("set_position");
  position = to;
  changes.push_back("position " + std::to_string(to.x) + "," + std::to_string(to.y));
  return ok();
}

Result<void> FakeWindow::focus() {
  if (fails(Operation::focus)) return failure("focus");
  focused = true;
  changes.push_back("focus");
  return ok();
}

}  // namespace kolva::fakes
