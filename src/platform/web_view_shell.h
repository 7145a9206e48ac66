#pragma once
// The desktop web-view shell as the program sees it: a builder that takes exactly three hooks,
// a build step that takes the application context, and a run step that never returns. The
// backend (GTK and WebKitGTK here) lives behind this interface.

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "bridge/call.h"
#include "common/result.h"
#include "platform/window.h"
#include "platform/window_event.h"

namespace kolva::config {
struct ApplicationContext;
}

namespace kolva::platform {

class ShellApp;

// Called once on the UI thread after the window "main" has been created; an error ends the
// program with exit status 101.
using SetupHook = std::function<Result<void>(ShellApp&)>;
// Called on the UI thread for every event of every window. After a close request the window is
// closed.
using WindowEventListener = std::function<void(Window&, WindowEvent)>;
// Called on the UI thread for every application command the page sends. Returns false when it
// does not take the name (the shell then answers "Command NAME not found"); when it takes the
// call it answers through the call's responder, now or later from any thread.
using CommandHandler = std::function<bool(bridge::Call&)>;

struct ShellBuilder {
  SetupHook setup;
  std::vector<WindowEventListener> window_event_listeners;
  CommandHandler command_handler;

  ShellBuilder& setup_hook(SetupHook hook) {
    setup = std::move(hook);
    return *this;
  }
  ShellBuilder& on_window_event(WindowEventListener listener) {
    window_event_listeners.push_back(std::move(listener));
    return *this;
  }
  ShellBuilder& invoke_handler(CommandHandler handler) {
    command_handler = std::move(handler);
    return *this;
  }
};

class ShellApp {
 public:
  virtual ~ShellApp() = default;
  // The window with this label once the event loop has created it, else null.
  virtual Window* window(std::string_view label) = 0;
  // Runs the event loop on the calling thread (the UI thread from then on) and ends the
  // process: status 0 once no window is left, 101 when the window cannot be created or the
  // setup hook fails (its text on standard error).
  [[noreturn]] virtual void run() = 0;
};

// The backend's build step: opens the display, creates the event loop and the web-view runtime
// and takes the context. Fails with the backend's description.
Result<std::unique_ptr<ShellApp>> build_shell(ShellBuilder builder,
                                              config::ApplicationContext context);

}  // namespace kolva::platform
