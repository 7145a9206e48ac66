/*
 * Keeps outstanding geometry requests as a chain of states, before_ followed by each request, and
 * matches configure reports against that chain to decide which requests they settle.
 */
#include "platform/gtk/requested_geometry.h"

#include <algorithm>

namespace kolva::platform::gtk {

void RequestedGeometry::request_size(PhysicalSize size, const WindowGeometry& reported) {
  // Builds on the latest outstanding request, so a size request made after a position request
  // keeps the requested position rather than the reported one.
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
  // A first request equal to the reported state is dropped, and a later one equal to the last
  // request is dropped, so repeated requests never lengthen the chain.
  if (requests_.empty()) {
    if (wanted == reported) return;
    before_ = reported;
  } else if (wanted == requests_.back()) {
    return;
  }
  requests_.push_back(wanted);
}

const WindowGeometry& RequestedGeometry::state(std::size_t index) const {
  return index == 0 ? before_ : requests_[index - 1];
}

std::optional<WindowGeometry> RequestedGeometry::pending() const {
  if (requests_.empty()) return std::nullopt;
  return requests_.back();
}

void RequestedGeometry::reported(const WindowGeometry& geometry) {
  if (requests_.empty()) return;
  // Taken as the earliest state it can be: the window system reports them in order.
  for (std::size_t index = reached_; index <= requests_.size(); ++index) {
    if (state(index) == geometry) {
      if (index == requests_.size()) {
        clear();
      } else {
        reached_ = index;
      }
      return;
    }
  }
  // With that chain, (50,50) 800x600 mixes a requested position with the old size and keeps the
  // chain; (10,10) would clear it.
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
  reached_ = 0;
}

}  // namespace kolva::platform::gtk
