#include "platform/gtk/gtk_window.h"

#include <algorithm>
#include <cmath>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include "platform/gtk/monitor_choice.h"

namespace kolva::platform::gtk {
namespace {

const ErrorText kWindowGone("The window no longer exists");

// How long the window system may take to confirm a move or resize before its own report is
// answered again. A window manager that keeps the old size without saying so would otherwise
// leave the requested size answered for ever; one that confirms does so within a few frames.
constexpr guint kConfirmationWaitMs = 1000;

// GDK works in logical (application) pixels; the back end's positions and sizes are physical.
std::int32_t to_physical(int logical, int scale) {
  return logical * scale;
}

// A monitor's rectangle as GDK gives it, in logical pixels of the monitor's scale, in physical
// pixels.
ScreenRectangle physical_rectangle(const GdkRectangle& area, GdkMonitor* monitor) {
  int scale = gdk_monitor_get_scale_factor(monitor);
  return ScreenRectangle{to_physical(area.x, scale), to_physical(area.y, scale),
                         static_cast<std::uint32_t>(to_physical(area.width, scale)),
                         static_cast<std::uint32_t>(to_physical(area.height, scale))};
}

ScreenRectangle monitor_geometry(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  return physical_rectangle(area, monitor);
}

WorkArea monitor_work_area(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  const ScreenRectangle physical = physical_rectangle(area, monitor);
  return WorkArea{physical.x, physical.y, physical.width, physical.height};
}

}  // namespace

GtkShellWindow::GtkShellWindow(const config::WindowDefinition& definition, WebKitWebView* view)
    : label_(definition.label), view_(view) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, definition.title.c_str());
  gtk_window_set_default_size(window, static_cast<gint>(definition.width),
                              static_cast<gint>(definition.height));
  if (definition.min_width > 0 || definition.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = static_cast<gint>(definition.min_width);
    hints.min_height = static_cast<gint>(definition.min_height);
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window, definition.resizable);
  gtk_window_set_decorated(window, definition.decorations);
  gtk_window_set_keep_above(window, definition.always_on_top);
  if (definition.visible_on_all_workspaces) gtk_window_stick(window);
  gtk_window_set_skip_taskbar_hint(window, definition.skip_taskbar);
  gtk_window_set_focus_on_map(window, definition.focus);
  if (definition.transparent) {
    // An RGBA visual lets a compositor show the desktop through the page's transparent parts.
    GdkScreen* screen = gtk_widget_get_screen(window_);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
      gtk_widget_set_visual(window_, visual);
    gtk_widget_set_app_paintable(window_, TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  // An undecorated window has no client-side frame, so GTK draws no shadow around it.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  drag_ = std::make_unique<MoveDrag>(GTK_WINDOW(window_), view_);
  tooltips_ = std::make_unique<PassThroughTooltips>(view_);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

GtkShellWindow::~GtkShellWindow() {
  stop_waiting();
  // While the view they follow still exists.
  drag_.reset();
  tooltips_.reset();
  if (window_) gtk_widget_destroy(window_);
}

// A load counts once it commits: until then the page's earlier document still runs (while it
// reloads) and what it asked for is still its own; after a crash no document runs in between.
void GtkShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) ++static_cast<GtkShellWindow*>(self)->page_load_;
}

void GtkShellWindow::forget_widgets() {
  stop_waiting();
  requested_.give_up();
  window_ = nullptr;
  drag_.reset();
  tooltips_.reset();
  view_ = nullptr;
}

void GtkShellWindow::show(const config::WindowDefinition& definition) {
  if (!window_) return;
  if (!definition.visible) return;
  gtk_widget_show_all(window_);
  if (definition.focus) gtk_window_present(GTK_WINDOW(window_));
}

void GtkShellWindow::request_close() {
  if (window_) gtk_window_close(GTK_WINDOW(window_));
}

Result<void> GtkShellWindow::start_dragging() {
  if (!window_ || !drag_) return kWindowGone;
  return drag_->start();
}

Result<GdkWindow*> GtkShellWindow::gdk_window() const {
  if (!window_) return kWindowGone;
  GdkWindow* window = gtk_widget_get_window(window_);
  if (!window) return ErrorText("The window is not shown yet");
  return window;
}

Result<std::vector<Monitor>> GtkShellWindow::available_monitors() {
  if (!window_) return kWindowGone;
  GdkDisplay* display = gtk_widget_get_display(window_);
  std::vector<Monitor> monitors;
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i)
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i))
      monitors.push_back(Monitor{monitor_work_area(monitor)});
  return monitors;
}

Result<std::optional<Monitor>> GtkShellWindow::current_monitor() {
  auto window = gdk_window();
  if (!window) return window.error();
  GdkMonitor* monitor = answered_monitor(*window);
  if (!monitor) return std::optional<Monitor>();
  return std::optional<Monitor>(Monitor{monitor_work_area(monitor)});
}

GdkMonitor* GtkShellWindow::answered_monitor(GdkWindow* window) const {
  // Found from the place the other reads answer, so that a layout made while a move is still on
  // its way keeps the window on the monitor it is going to.
  const WindowGeometry answered = answered_geometry(window);
  const FrameInsets frame = frame_insets(window);
  const ScreenRectangle inner{answered.position.x + frame.left, answered.position.y + frame.top,
                              answered.size.width, answered.size.height};
  GdkDisplay* display = gdk_window_get_display(window);
  std::vector<GdkMonitor*> monitors;
  std::vector<ScreenRectangle> geometries;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) {
      monitors.push_back(monitor);
      geometries.push_back(monitor_geometry(monitor));
    }
  }
  const auto index = monitor_at(inner, geometries);
  return index ? monitors[*index] : nullptr;
}

GdkMonitor* GtkShellWindow::monitor_now() const {
  auto window = gdk_window();
  return window ? answered_monitor(*window) : nullptr;
}

PhysicalPosition GtkShellWindow::reported_position(GdkWindow* window) const {
  GdkRectangle frame;
  gdk_window_get_frame_extents(window, &frame);
  return PhysicalPosition{to_physical(frame.x, scale()), to_physical(frame.y, scale())};
}

PhysicalSize GtkShellWindow::reported_size() const {
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  return PhysicalSize{static_cast<std::uint32_t>(to_physical(width, scale())),
                      static_cast<std::uint32_t>(to_physical(height, scale()))};
}

std::optional<WindowGeometry> GtkShellWindow::reported_geometry() const {
  auto window = gdk_window();
  if (!window) return std::nullopt;
  return WindowGeometry{reported_position(*window), reported_size()};
}

WindowGeometry GtkShellWindow::answered_geometry(GdkWindow* window) const {
  if (auto pending = requested_.pending()) return *pending;
  return WindowGeometry{reported_position(window), reported_size()};
}

FrameInsets GtkShellWindow::frame_insets(GdkWindow* window) const {
  // They are read from the window system in several steps, which the window manager's work on a
  // request can fall between; the frame stays the same meanwhile, so while a request is on its
  // way they are the ones read when it was made, with the window at rest.
  if (requested_.pending() && insets_at_rest_) return *insets_at_rest_;
  return read_frame_insets(window);
}

void GtkShellWindow::keep_insets_at_rest(GdkWindow* window) {
  if (!requested_.pending()) insets_at_rest_ = read_frame_insets(window);
}

FrameInsets GtkShellWindow::read_frame_insets(GdkWindow* window) const {
  GdkRectangle frame;
  gdk_window_get_frame_extents(window, &frame);
  int x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  const int s = scale();
  const int extra_width = std::max(0, frame.width - gdk_window_get_width(window));
  const int extra_height = std::max(0, frame.height - gdk_window_get_height(window));
  return FrameInsets{to_physical(x - frame.x, s), to_physical(y - frame.y, s),
                     static_cast<std::uint32_t>(to_physical(extra_width, s)),
                     static_cast<std::uint32_t>(to_physical(extra_height, s))};
}

bool GtkShellWindow::position_known() const {
  if (!window_) return false;
#ifdef GDK_WINDOWING_WAYLAND
  // A Wayland compositor keeps its windows' places to itself; GDK answers 0, 0 there.
  if (GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(window_))) return false;
#endif
  return true;
}

Result<PhysicalPosition> GtkShellWindow::outer_position() {
  auto window = gdk_window();
  if (!window) return window.error();
  return answered_geometry(*window).position;
}

Result<PhysicalSize> GtkShellWindow::inner_size() {
  if (!window_) return kWindowGone;
  if (auto pending = requested_.pending()) return pending->size;
  return reported_size();
}

Result<PhysicalSize> GtkShellWindow::outer_size() {
  auto window = gdk_window();
  if (!window) return window.error();
  const WindowGeometry answered = answered_geometry(*window);
  const FrameInsets frame = frame_insets(*window);
  return PhysicalSize{answered.size.width + frame.extra_width,
                      answered.size.height + frame.extra_height};
}

Result<PhysicalPosition> GtkShellWindow::inner_position() {
  auto window = gdk_window();
  if (!window) return window.error();
  const WindowGeometry answered = answered_geometry(*window);
  const FrameInsets frame = frame_insets(*window);
  return PhysicalPosition{answered.position.x + frame.left, answered.position.y + frame.top};
}

gboolean GtkShellWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* shell = static_cast<GtkShellWindow*>(self);
  if (!shell->window_ || !shell->requested_.pending()) return FALSE;
  // The size is the event's own; the position is the server's now, which is never older.
  GdkWindow* window = gtk_widget_get_window(shell->window_);
  if (!window) return FALSE;
  const int scale = shell->scale();
  shell->requested_.reported(
      WindowGeometry{shell->reported_position(window),
                     PhysicalSize{static_cast<std::uint32_t>(to_physical(event->width, scale)),
                                  static_cast<std::uint32_t>(to_physical(event->height, scale))}});
  if (!shell->requested_.pending()) shell->stop_waiting();
  return FALSE;  // GTK's own handling follows
}

void GtkShellWindow::await_confirmation() {
  stop_waiting();
  if (requested_.pending())
    confirmation_wait_ = g_timeout_add(kConfirmationWaitMs, on_confirmation_wait, this);
}

void GtkShellWindow::stop_waiting() {
  if (confirmation_wait_ != 0) g_source_remove(confirmation_wait_);
  confirmation_wait_ = 0;
}

gboolean GtkShellWindow::on_confirmation_wait(gpointer self) {
  auto* shell = static_cast<GtkShellWindow*>(self);
  shell->confirmation_wait_ = 0;
  shell->requested_.give_up();
  return G_SOURCE_REMOVE;
}

Result<double> GtkShellWindow::scale_factor() {
  if (!window_) return kWindowGone;
  return static_cast<double>(gtk_widget_get_scale_factor(window_));
}

Result<void> GtkShellWindow::set_size_logical(std::uint32_t width, std::uint32_t height) {
  if (!window_) return kWindowGone;
  // GTK sizes a window that the user may not resize to the larger of its default size and its
  // natural size (200 x 200 around a web view) and ignores a plain resize request, so the size
  // request and the default size carry the new size too.
  const auto w = static_cast<gint>(width);
  const auto h = static_cast<gint>(height);
  // The size GTK was last asked for, or the window's own before the first request.
  gint last_w = -1, last_h = -1;
  gtk_widget_get_size_request(window_, &last_w, &last_h);
  if (last_w < 0 || last_h < 0) gtk_window_get_size(GTK_WINDOW(window_), &last_w, &last_h);
  if (auto reported = reported_geometry()) {
    keep_insets_at_rest(gtk_widget_get_window(window_));
    requested_.request_size({static_cast<std::uint32_t>(to_physical(w, scale())),
                             static_cast<std::uint32_t>(to_physical(h, scale()))},
                            *reported);
    await_confirmation();
  }
  gtk_widget_set_size_request(window_, w, h);
  gtk_window_set_default_size(GTK_WINDOW(window_), w, h);
  gtk_window_resize(GTK_WINDOW(window_), w, h);
  // GTK sends a resize with its size hints only at its next layout but a move at once, and a
  // window manager places a move against the hints and size it knows when the move arrives
  // (metacity keeps that size on the screen). So a window that is to shrink gets its new hints
  // and size on their way now, before the move that follows: at the old place the new size lies
  // within the old window. One that grows moves first, and its old size at the new place lies
  // within the new window.
  if (w < last_w || h < last_h) send_resize_now();
  return ok();
}

void GtkShellWindow::send_resize_now() {
  if (!gtk_widget_get_mapped(window_)) return;  // GTK sizes a window when it maps it
  // GTK's layout first takes in a configure report that it has not laid out yet, if there is one,
  // and then leaves the request for the layout after: hence twice. Its size hints go out on the
  // first in any case.
  gtk_container_check_resize(GTK_CONTAINER(window_));
  gtk_container_check_resize(GTK_CONTAINER(window_));
}

Result<void> GtkShellWindow::set_position(PhysicalPosition position) {
  if (!window_) return kWindowGone;
  const auto x = static_cast<gint>(std::floor(position.x / double(scale())));
  const auto y = static_cast<gint>(std::floor(position.y / double(scale())));
  if (auto reported = reported_geometry()) {
    keep_insets_at_rest(gtk_widget_get_window(window_));
    // Where the window will stand: GDK places it on whole logical pixels.
    requested_.request_position({to_physical(x, scale()), to_physical(y, scale())}, *reported);
    await_confirmation();
  }
  gtk_window_move(GTK_WINDOW(window_), x, y);
  return ok();
}

Result<void> GtkShellWindow::focus() {
  if (!window_) return kWindowGone;
  gtk_window_present(GTK_WINDOW(window_));
  return ok();
}

}  // namespace kolva::platform::gtk
