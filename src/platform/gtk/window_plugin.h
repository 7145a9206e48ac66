#pragma once
// The shell's window plugin as far as the permission table lets the page call it: closing and
// dragging the page's own window and the commands that read the window's state. The table's
// other plugin commands are answered with an error saying this shell does not provide them.

#include <string_view>

#include "bridge/call.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/ui_queue.h"

namespace kolva::platform::gtk {

// UI thread. `name` is an allowed "plugin:" command.
void run_plugin_command(GtkShellWindow& window, std::string_view name, bridge::Responder responder,
                        UiQueue& queue);

}  // namespace kolva::platform::gtk
