#include "platform/gtk/requested_geometry.h"

#include <algorithm>

namespace kolva::platform::gtk {

void RequestedGeometry::request_size(PhysicalSize size, const WindowGeometry& reported) {
  WindowGeometry wanted = pending().value_or(reported);
  wanted.size = size;
  request(wanted, reported);
}

void RequestedGeometry::request_position(PhysicalPosition position,
                                         const WindowGeometry& reported) {
  WindowGeometry wanted = pending().value_or(reported);
  wanted.position = position;
  request(wanted, reported);
}

void RequestedGeometry::request(const WindowGeometry& wanted, const WindowGeometry& reported) {
  if (requests_.empty()) {
    if (wanted == reported) return;
    before_ = reported;
  }
  requests_.push_back(wanted);
}

std::optional<WindowGeometry> RequestedGeometry::pending() const {
  if (requests_.empty()) return std::nullopt;
  return requests_.back();
}

void RequestedGeometry::reported(const WindowGeometry& geometry) {
  if (requests_.empty()) return;
  if (geometry == requests_.back()) {
    clear();
    return;
  }
  const bool catching_up = known_position(geometry.position) && known_size(geometry.size);
  if (!catching_up) clear();
}

bool RequestedGeometry::known_position(PhysicalPosition position) const {
  return position == before_.position ||
         std::any_of(requests_.begin(), requests_.end(),
                     [&](const WindowGeometry& r) { return r.position == position; });
}

bool RequestedGeometry::known_size(PhysicalSize size) const {
  return size == before_.size ||
         std::any_of(requests_.begin(), requests_.end(),
                     [&](const WindowGeometry& r) { return r.size == size; });
}

void RequestedGeometry::clear() {
  requests_.clear();
}

}  // namespace kolva::platform::gtk
