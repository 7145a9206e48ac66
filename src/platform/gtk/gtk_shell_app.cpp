#include "platform/gtk/gtk_shell_app.h"

#include <unistd.h>

#include <cstdio>

#include "platform/gtk/automation.h"
#include "platform/gtk/web_process_restarts.h"
#include "platform/gtk/web_view.h"

namespace kolva::platform::gtk {
namespace {

struct WindowSignals {
  GtkShellApp* app;
  GtkShellWindow* window;
};

}  // namespace

// The web process behind one window's page: what loads the page again when it ends.
struct GtkShellApp::PageProcess {
  GtkShellApp* app;
  GtkShellWindow* window;
  std::string start_uri;
  WebProcessRestarts restarts;
};

GtkShellApp::GtkShellApp(ShellBuilder builder, config::ApplicationContext context)
    : builder_(std::move(builder)), context_(std::move(context)), queue_(UiQueue::create()) {
  content_ = LocalContent{&context_.assets, context_.config.security_policy};
  ipc_ = IpcContext{&context_.permissions.table, &builder_.command_handler, queue_};
  rendering_ = prepare_rendering(gdk_display_get_default());
  web_context_ = create_web_context(context_.config.identifier);
  register_local_schemes(web_context_, &content_);
  if (automation_requested())
    allow_automation(web_context_, [this]() -> WebKitWebView* {
      auto* main = gtk_window("main");
      return main ? main->web_view() : nullptr;
    });
}

GtkShellApp::~GtkShellApp() {
  queue_->close();
  for (auto& window : windows_) {
    if (!window->alive()) continue;
    GtkWidget* widget = GTK_WIDGET(window->gtk_window());
    window->forget_widgets();
    gtk_widget_destroy(widget);
  }
  if (loop_) g_main_loop_unref(loop_);
  g_object_unref(web_context_);
}

Window* GtkShellApp::window(std::string_view label) {
  return gtk_window(label);
}

GtkShellWindow* GtkShellApp::gtk_window(std::string_view label) {
  for (auto& window : windows_)
    if (window->label() == label && window->alive()) return window.get();
  return nullptr;
}

void GtkShellApp::run() {
  int status = run_event_loop();
  std::fflush(stdout);
  std::fflush(stderr);
  // Network tasks still running are abandoned with the process.
  _exit(status);
}

int GtkShellApp::run_event_loop() {
  loop_ = g_main_loop_new(nullptr, FALSE);
  // The windows are created once the loop runs, then the setup hook is called.
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer self) -> gboolean {
        static_cast<GtkShellApp*>(self)->start();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_main_loop_run(loop_);
  return exit_status_;
}

void GtkShellApp::start() {
  if (auto created = create_windows(); !created) {
    stop_with_notice("Could not create the window: " + created.error().text());
    return;
  }
  if (builder_.setup) {
    if (auto setup = builder_.setup(*this); !setup) {
      stop_with_notice("Could not set up the window: " + setup.error().text());
      return;
    }
  }
  if (open_windows_ == 0) g_main_loop_quit(loop_);
}

void GtkShellApp::stop_with_notice(const std::string& notice) {
  std::fprintf(stderr, "%s\n", notice.c_str());
  exit_status_ = 101;
  g_main_loop_quit(loop_);
}

Result<void> GtkShellApp::create_windows() {
  for (const auto& definition : context_.config.windows) {
    if (!definition.create) continue;
    auto window = create_window(definition);
    if (!window) return ErrorText("the window " + definition.label + " could not be made");
  }
  return ok();
}

std::shared_ptr<GtkShellWindow> GtkShellApp::create_window(
    const config::WindowDefinition& definition) {
  WebKitWebView* view = create_web_view(web_context_, rendering_);
  auto window = std::make_shared<GtkShellWindow>(definition, view);
  if (context_.default_window_icon)
    set_window_icon(window->gtk_window(), *context_.default_window_icon);
  connect_ipc(webkit_web_view_get_user_content_manager(view), window, &ipc_);
  g_signal_connect_data(
      view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
      new PageProcess{this, window.get(), local_uri(definition.url), WebProcessRestarts()},
      [](gpointer data, GClosure*) { delete static_cast<PageProcess*>(data); }, GConnectFlags(0));
  auto* signals = new WindowSignals{this, window.get()};
  g_signal_connect(window->gtk_window(), "delete-event", G_CALLBACK(on_delete), signals);
  g_signal_connect_data(
      window->gtk_window(), "destroy", G_CALLBACK(on_destroy), signals,
      [](gpointer data, GClosure*) { delete static_cast<WindowSignals*>(data); }, GConnectFlags(0));
  windows_.push_back(window);
  ++open_windows_;
  webkit_web_view_load_uri(view, local_uri(definition.url).c_str());
  window->show(definition);
  return window;
}

gboolean GtkShellApp::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* signals = static_cast<WindowSignals*>(data);
  for (auto& listener : signals->app->builder_.window_event_listeners)
    listener(*signals->window, WindowEvent::close_requested);
  return FALSE;  // no listener prevents the close
}

void GtkShellApp::on_destroy(GtkWidget*, gpointer data) {
  auto* signals = static_cast<WindowSignals*>(data);
  signals->app->window_destroyed(*signals->window);
}

void GtkShellApp::window_destroyed(GtkShellWindow& window) {
  if (!window.alive()) return;
  window.forget_widgets();
  for (auto& listener : builder_.window_event_listeners) listener(window, WindowEvent::destroyed);
  if (--open_windows_ == 0 && loop_) g_main_loop_quit(loop_);
}

void GtkShellApp::on_web_process_terminated(WebKitWebView*,
                                            WebKitWebProcessTerminationReason reason,
                                            gpointer data) {
  auto* page = static_cast<PageProcess*>(data);
  page->app->web_process_ended(*page, reason);
}

// A web process that ends for any reason but the program's own (its window closed, the shell
// ending it or shutting down) is replaced: the start page loads again in the same window, which
// keeps its place, its size and its stay on top, and the page's own start brings the user back
// to what is stored. A crash loop ends the program instead.
void GtkShellApp::web_process_ended(PageProcess& page, WebKitWebProcessTerminationReason reason) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !page.window->alive()) return;
  if (!loop_ || !g_main_loop_is_running(loop_)) return;
  if (!page.restarts.restart_after_end(WebProcessRestarts::Clock::now())) {
    stop_with_notice(crash_loop_notice(kCrashLoop));
    return;
  }
  webkit_web_view_load_uri(page.window->web_view(), page.start_uri.c_str());
}

Result<std::unique_ptr<GtkShellApp>> build_gtk_shell(ShellBuilder builder,
                                                     config::ApplicationContext context) {
  // The window places itself (the saved position, the birds' point kept across the modes), and
  // only X11 lets a program do that: a Wayland compositor places its windows itself. So X11 comes
  // first, through XWayland on a Wayland session, and Wayland only where no X display opens. A
  // GDK_BACKEND of the user's still decides the order, and no variable is set that the programs
  // the shell starts would inherit.
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(nullptr, nullptr)) return ErrorText("cannot open the display");
  return std::make_unique<GtkShellApp>(std::move(builder), std::move(context));
}

}  // namespace kolva::platform::gtk

namespace kolva::platform {

Result<std::unique_ptr<ShellApp>> build_shell(ShellBuilder builder,
                                              config::ApplicationContext context) {
  auto app = gtk::build_gtk_shell(std::move(builder), std::move(context));
  if (!app) return app.error();
  return std::unique_ptr<ShellApp>(std::move(*app));
}

}  // namespace kolva::platform
