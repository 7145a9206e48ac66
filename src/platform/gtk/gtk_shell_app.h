#pragma once
// The shell application on GTK 3 and WebKitGTK 4.1: the event loop, the web-view runtime with
// the application's local origin, the window from its definition and the three hooks.

#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>
#include <vector>

#include "config/application_context.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/ipc.h"
#include "platform/gtk/local_scheme.h"
#include "platform/gtk/rendering_choice.h"
#include "platform/gtk/ui_queue.h"
#include "platform/web_view_shell.h"

namespace kolva::platform::gtk {

class GtkShellApp final : public ShellApp {
 public:
  GtkShellApp(ShellBuilder builder, config::ApplicationContext context);
  ~GtkShellApp() override;
  GtkShellApp(const GtkShellApp&) = delete;
  GtkShellApp& operator=(const GtkShellApp&) = delete;

  Window* window(std::string_view label) override;
  [[noreturn]] void run() override;

  // Runs the event loop until no window is left or start-up fails; gives the exit status.
  int run_event_loop();
  GtkShellWindow* gtk_window(std::string_view label);

 private:
  Result<void> create_windows();
  void start();
  std::shared_ptr<GtkShellWindow> create_window(const config::WindowDefinition& definition);
  void window_destroyed(GtkShellWindow& window);
  struct PageProcess;
  void web_process_ended(PageProcess& page, WebKitWebProcessTerminationReason reason);
  // Ends the event loop with exit status 101 after writing the notice to standard error.
  void stop_with_notice(const std::string& notice);

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
  static void on_destroy(GtkWidget*, gpointer data);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer data);

  ShellBuilder builder_;
  config::ApplicationContext context_;
  std::shared_ptr<UiQueue> queue_;
  LocalContent content_;
  IpcContext ipc_;
  RenderingChoice rendering_;
  WebKitWebContext* web_context_ = nullptr;
  std::vector<std::shared_ptr<GtkShellWindow>> windows_;
  int open_windows_ = 0;
  int exit_status_ = 0;
  GMainLoop* loop_ = nullptr;
};

// Opens the display and builds the application; the failure text names what went wrong.
Result<std::unique_ptr<GtkShellApp>> build_gtk_shell(ShellBuilder builder,
                                                     config::ApplicationContext context);

}  // namespace kolva::platform::gtk
