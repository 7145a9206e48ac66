/*
 * Opens the web context to WebKit automation only in builds with KOLVA_TEST_AUTOMATION; in other
 * builds automation_requested is false and allow_automation does nothing.
 */
#include "platform/gtk/automation.h"

#include <cstdlib>

namespace kolva::platform::gtk {

#ifdef KOLVA_TEST_AUTOMATION
namespace {

using ViewSource = std::function<WebKitWebView*()>;

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return (*static_cast<ViewSource*>(data))();
}

// Each session gets the application name, and its create-web-view requests are answered by the
// stored view source; data is the heap ViewSource owned by the context's connection.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "kolva");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

// Automation counts as requested whenever WEBKIT_INSPECTOR_SERVER is set, whatever its value.
bool automation_requested() {
  return std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
}

void allow_automation(WebKitWebContext* context, std::function<WebKitWebView*()> view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  // The view source lives on the heap so it outlives this call; the destroy notify deletes it when
  // the handler is disconnected.
  g_signal_connect_data(
      context, "automation-started", G_CALLBACK(on_automation_started),
      new ViewSource(std::move(view)),
      [](gpointer data, GClosure*) { delete static_cast<ViewSource*>(data); }, GConnectFlags(0));
}

#else

bool automation_requested() {
  return false;
}

void allow_automation(WebKitWebContext*, std::function<WebKitWebView*()>) {}

#endif

}  // namespace kolva::platform::gtk
