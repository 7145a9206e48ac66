#pragma once
// The page's command interface: script messages with a reply from the page bridge, checked
// against the permission table, carried out by the window plugin or handed to the command
// handler, each answered exactly once; and the event channels whose messages reach the page as
// arguments of a page function.

#include <webkit2/webkit2.h>

#include <memory>

#include "config/permissions.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/ui_queue.h"
#include "platform/web_view_shell.h"

namespace kolva::platform::gtk {

inline constexpr const char* kMessageHandlerName = "kolva";

// Everything a command needs from the shell, shared by every window.
struct IpcContext {
  const config::AllowedCommandTable* table = nullptr;
  CommandHandler* handler = nullptr;
  std::shared_ptr<UiQueue> queue;
};

// Listens for the page bridge's messages of one window's web view. The window must outlive the
// content manager's signal connection (both end with the window).
void connect_ipc(WebKitUserContentManager* manager, std::shared_ptr<GtkShellWindow> window,
                 const IpcContext* context);

}  // namespace kolva::platform::gtk
