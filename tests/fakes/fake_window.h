#pragma once
// A window whose geometry is plain data: tests set the monitors, position, size and scale,
// make any operation fail, and read back what the code under test did to it.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/window.h"

namespace kolva::fakes {

class FakeWindow final : public platform::Window {
 public:
  enum class Operation {
    available_monitors,
    current_monitor,
    outer_position,
    inner_size,
    scale_factor,
    set_size,
    set_position,
    focus,
  };

  std::string window_label = "main";
  std::vector<platform::Monitor> monitors;
  // Index into `monitors` of the monitor the window is on; none when it is on no monitor.
  std::optional<std::size_t> current;
  platform::PhysicalPosition position;
  platform::PhysicalSize size{420, 680};
  double scale = 1.0;
  // False for a window whose position the window system never tells (a Wayland toplevel).
  bool position_reported = true;
  bool focused = false;
  std::set<Operation> failing;
  // The changes made, in order: "size 240x192" (logical), "position 1090,788", "focus".
  std::vector<std::string> changes;

  // One monitor whose work area is the given rectangle, with the window on it.
  static FakeWindow on_work_area(platform::WorkArea area);

  std::string label() const override { return window_label; }
  Result<std::vector<platform::Monitor>> available_monitors() override;
  Result<std::optional<platform::Monitor>> current_monitor() override;
  Result<platform::PhysicalPosition> outer_position() override;
  bool position_known() const override { return position_reported; }
  Result<platform::PhysicalSize> inner_size() override;
  Result<double> scale_factor() override;
  Result<void> set_size_logical(std::uint32_t width, std::uint32_t height) override;
  Result<void> set_position(platform::PhysicalPosition to) override;
  Result<void> focus() override;

 private:
  bool fails(Operation operation) const { return failing.contains(operation); }
};

}  // namespace kolva::fakes
