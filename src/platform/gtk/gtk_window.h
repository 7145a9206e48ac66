#pragma once
// The shell's window: a GTK window holding one WebKit web view, created from its definition,
// with the geometry operations the back end uses.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "config/application_config.h"
#include "platform/gtk/move_drag.h"
#include "platform/gtk/pass_through_tooltips.h"
#include "platform/gtk/requested_geometry.h"
#include "platform/window.h"

namespace kolva::platform::gtk {

// The frame a window manager puts around the window, in physical pixels: where the inner window
// lies from the outer top-left, and how much the frame adds to the inner size.
struct FrameInsets {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::uint32_t extra_width = 0;
  std::uint32_t extra_height = 0;
};

class GtkShellWindow final : public Window {
 public:
  // Creates the window (not yet shown) around a web view made by the caller.
  GtkShellWindow(const config::WindowDefinition& definition, WebKitWebView* view);
  ~GtkShellWindow() override;
  GtkShellWindow(const GtkShellWindow&) = delete;
  GtkShellWindow& operator=(const GtkShellWindow&) = delete;

  std::string label() const override { return label_; }
  Result<std::vector<Monitor>> available_monitors() override;
  Result<std::optional<Monitor>> current_monitor() override;
  Result<PhysicalPosition> outer_position() override;
  bool position_known() const override;
  Result<PhysicalSize> inner_size() override;
  Result<double> scale_factor() override;
  // The frame's outer size and the inner window's top-left, answered from the same state as
  // outer_position and inner_size.
  Result<PhysicalSize> outer_size();
  Result<PhysicalPosition> inner_position();
  // The monitor current_monitor answers, or null (also before the window is shown).
  GdkMonitor* monitor_now() const;
  Result<void> set_size_logical(std::uint32_t width, std::uint32_t height) override;
  Result<void> set_position(PhysicalPosition position) override;
  Result<void> focus() override;

  // Shows the window (and focuses it when the definition asks for it).
  void show(const config::WindowDefinition& definition);
  // Asks to close, as the system's close button does: the close request goes to the listeners.
  void request_close();
  // Starts the native move drag from the press that is still held; with none held, does
  // nothing. Fails only when there is no window to move.
  Result<void> start_dragging();

  // Cleared when GTK destroys the window; every operation then fails.
  bool alive() const { return window_ != nullptr; }
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  WebKitWebView* web_view() const { return view_; }
  void forget_widgets();

  // UI thread. Counts the documents of the page: it changes when a new load of the page
  // commits, so what an earlier document asked for can be told from what the page now asks.
  std::uint64_t page_load() const { return page_load_; }

 private:
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_confirmation_wait(gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  Result<GdkWindow*> gdk_window() const;
  int scale() const { return gtk_widget_get_scale_factor(window_); }
  // What the window system reports now: its outer position and its inner size.
  std::optional<WindowGeometry> reported_geometry() const;
  // What every geometry read answers: the latest request the window system has not confirmed
  // yet, else what it reports. Reads answered from one state agree with each other.
  WindowGeometry answered_geometry(GdkWindow* window) const;
  FrameInsets frame_insets(GdkWindow* window) const;
  FrameInsets read_frame_insets(GdkWindow* window) const;
  // Before a request: keeps the frame insets of the window at rest (see frame_insets).
  void keep_insets_at_rest(GdkWindow* window);
  GdkMonitor* answered_monitor(GdkWindow* window) const;
  PhysicalPosition reported_position(GdkWindow* window) const;
  PhysicalSize reported_size() const;
  // Starts (again) the wait for the window system to confirm the latest request.
  void await_confirmation();
  void stop_waiting();
  // Sends GTK's size hints and resize for the size request now rather than at its next layout.
  void send_resize_now();

  std::string label_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<MoveDrag> drag_;
  std::unique_ptr<PassThroughTooltips> tooltips_;
  RequestedGeometry requested_;
  std::optional<FrameInsets> insets_at_rest_;  // see frame_insets
  guint confirmation_wait_ = 0;                // the timeout source, or 0
  std::uint64_t page_load_ = 0;
};

}  // namespace kolva::platform::gtk
