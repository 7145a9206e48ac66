#pragma once
// Runs the real GTK shell inside the test process: the test's steps run in the setup hook, with
// the page loaded, and talk to the page through WebKit's JavaScript calls.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "config/application_context.h"
#include "platform/gtk/gtk_shell_app.h"

namespace kolva::platform::gtk {

// Iterates the main loop until `done` or the timeout; false on the timeout.
bool spin_until(const std::function<bool()>& done, int timeout_ms = 20000);

// Runs an async function body in the page and gives its result as JSON text, or "error: " and
// the message when it throws. Only for short calls: WebKit answers such calls one at a time.
std::string page_call(WebKitWebView* view, const std::string& body);

// Runs an async function body in the page and waits for it while the page goes on receiving
// other calls. Gives {"ok": result} or {"rejected": reason}, parsed; {"rejected": "timed out"}
// when it has not ended within the time limit.
JsonValue page_run(WebKitWebView* view, const std::string& body, int timeout_ms = 60000);

struct ShellRun {
  platform::CommandHandler handler = [](bridge::Call&) { return false; };
  // The test's steps; the window is closed after them unless they closed it.
  std::function<void(platform::gtk::GtkShellApp&, platform::gtk::GtkShellWindow&)> steps;
  Result<void> setup_result = ok();
  std::vector<platform::WindowEvent> events;  // what the listener saw
};

// Builds the shell on the given assets, runs it until its loop ends and gives the exit status.
int run_shell(config::AssetTable assets, ShellRun& run);

}  // namespace kolva::platform::gtk
