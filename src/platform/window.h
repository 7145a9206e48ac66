#pragma once
// The shell's window operations that the back end's geometry code uses. Positions and sizes
// read here are physical pixels; set_size takes logical pixels (the shell scales them).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace kolva::platform {

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

// The part of a monitor left to application windows, in physical pixels.
struct WorkArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const WorkArea&) const = default;
};

struct Monitor {
  WorkArea work_area;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
  virtual Result<std::vector<Monitor>> available_monitors() = 0;
  virtual Result<std::optional<Monitor>> current_monitor() = 0;
  virtual Result<PhysicalPosition> outer_position() = 0;
  // Whether the window system tells the window where it stands. A Wayland compositor does not:
  // there outer_position answers the top-left the window is laid out from, not a place.
  virtual bool position_known() const = 0;
  virtual Result<PhysicalSize> inner_size() = 0;
  virtual Result<double> scale_factor() = 0;
  virtual Result<void> set_size_logical(std::uint32_t width, std::uint32_t height) = 0;
  virtual Result<void> set_position(PhysicalPosition position) = 0;
  virtual Result<void> focus() = 0;
};

}  // namespace kolva::platform
