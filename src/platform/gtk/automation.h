#pragma once
// Driving the window from WebKitWebDriver, compiled in by the KOLVA_TEST_AUTOMATION build option
// only (off by default). When the driver starts the program it sets WebKit's own
// WEBKIT_INSPECTOR_SERVER variable; then automation is allowed, the window's view is created as
// controlled by automation, and the driver's session is handed that view.

#include <webkit2/webkit2.h>

#include <functional>

namespace kolva::platform::gtk {

// True in a test build started by the driver; always false otherwise.
bool automation_requested();

// Allows automation on the context; each session's request for a view gets `view()`.
void allow_automation(WebKitWebContext* context, std::function<WebKitWebView*()> view);

}  // namespace kolva::platform::gtk
