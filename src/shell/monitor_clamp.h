#pragma once
// Keeping a window rectangle inside a monitor's work area.

#include <cstdint>

#include "platform/window.h"

namespace kolva::shell {

// The top-left corner that keeps a window of the given size inside the work area: a window that
// fits is moved just far enough to lie wholly inside; on an axis where it is wider or taller than
// the area, its left or top edge goes on the area's and it overhangs the other side.
platform::PhysicalPosition clamp_to_monitor(std::int32_t x, std::int32_t y, std::uint32_t width,
                                            std::uint32_t height, const platform::WorkArea& area);

// True when the point lies in the work area; the right and bottom edges are outside.
bool work_area_contains(const platform::WorkArea& area, std::int32_t x, std::int32_t y);

}  // namespace kolva::shell
