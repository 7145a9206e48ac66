#pragma once
// The events the shell reports to its window-event listeners, one call per event of every
// window. Only the close request is acted on by the program; the others exist so that a
// listener can be seen to ignore them.

namespace kolva::platform {

enum class WindowEvent {
  close_requested,  // the user or the page asked to close; the window closes after the listeners
  destroyed,
  resized,
  moved,
  focused,
  unfocused,
  scale_factor_changed,
  theme_changed,
  file_dropped,
};

}  // namespace kolva::platform
