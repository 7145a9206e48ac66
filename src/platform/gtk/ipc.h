#pragma once
// The page's command interface: script messages with a reply from the page bridge, checked
// against the permission table, carried out by the window plugin or handed to the command
// handler, each answered exactly once; and the event channels whose messages reach the page as
// arguments of a page function.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/json.h"
#include "config/permissions.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/ui_queue.h"
#include "platform/shell.h"

namespace kolva::platform::gtk {

inline constexpr const char* kMessageHandlerName = "kolva";

// Everything a command needs from the shell, shared by every window.
struct IpcContext {
  const AllowedCommandTable* table = nullptr;
  CommandHandler* handler = nullptr;
  TaskPool* tasks = nullptr;
  std::shared_ptr<UiQueue> queue;
};

// Listens for the page bridge's messages of one window's web view. The window must outlive the
// content manager's signal connection (both end with the window).
void connect_ipc(WebKitUserContentManager* manager, std::shared_ptr<GtkShellWindow> window,
                 const IpcContext* context);

// One page message: {"cmd": name, "args": {...}} as JSON text. Returns the command name, or an
// error for a message that is no such object.
struct PageMessage {
  std::string name;
  JsonValue args;
};
Result<PageMessage> parse_page_message(std::string_view text);

// The reply text the bridge reads: {"ok": value} or {"error": text}.
std::string reply_text(const Result<JsonValue>& answer);

}  // namespace kolva::platform::gtk
