/*
 * Answers the page's window plugin commands for one shell window. run_plugin_command strips the
 * "plugin:window|" prefix and handles close, start_dragging and get_all_windows itself. Every
 * other command is looked up in a static table of read-only lambdas, each given a Reader built for
 * that call. A window that is no longer alive, or a command found nowhere, is rejected with an
 * error text.
 */
#include "platform/gtk/window_plugin.h"

#include <functional>
#include <map>
#include <string>

namespace kolva::platform::gtk {
namespace {

JsonValue position_json(int x, int y) {
  return JsonValue{{"x", x}, {"y", y}};
}
JsonValue size_json(int width, int height) {
  return JsonValue{{"height", height}, {"width", width}};
}

// GDK gives monitor geometry in logical units; each figure is multiplied by the monitor's scale,
// so a 1920x1080 monitor at scale 2 reports 3840x2160.
JsonValue monitor_json(GdkMonitor* monitor) {
  GdkRectangle geometry, work_area;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work_area);
  int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return JsonValue{
      {"name", model ? JsonValue(model) : JsonValue(nullptr)},
      {"position", position_json(geometry.x * scale, geometry.y * scale)},
      {"scaleFactor", scale},
      {"size", size_json(geometry.width * scale, geometry.height * scale)},
      {"workArea",
       {{"position", position_json(work_area.x * scale, work_area.y * scale)},
        {"size", size_json(work_area.width * scale, work_area.height * scale)}}},
  };
}

struct Reader {
  GtkShellWindow* shell;  // answers the geometry it was last asked for until it is confirmed
  GtkWindow* window;
  GdkWindow* gdk;  // null before the window is shown
  int scale;

  // Without a GdkWindow no state flags are set, so the always-on-top, maximized, minimized and
  // fullscreen queries all answer false.
  GdkWindowState state() const { return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0); }
};

using ReadCommand = std::function<JsonValue(const Reader&)>;

// The window plugin's commands that only read the window's state.
const std::map<std::string, ReadCommand, std::less<>>& read_commands() {
  // Built once on first use; the transparent comparator std::less<> lets find() take the
  // string_view command without building a string.
  static const std::map<std::string, ReadCommand, std::less<>> commands = {
      {"title",
       [](const Reader& r) {
         const char* title = gtk_window_get_title(r.window);
         return JsonValue(title ? title : "");
       }},
      {"scale_factor", [](const Reader& r) { return JsonValue(double(r.scale)); }},
      {"inner_size",
       [](const Reader& r) {
         const auto size = r.shell->inner_size();
         // No known size answers 0x0, just as the position queries answer (0,0) when the shell has
         // no value.
         if (!size) return size_json(0, 0);
         return size_json(static_cast<int>(size->width), static_cast<int>(size->height));
       }},
      {"outer_size",
       [](const Reader& r) {
         const auto size = r.shell->outer_size();
         if (!size) return size_json(0, 0);
         return size_json(static_cast<int>(size->width), static_cast<int>(size->height));
       }},
      {"inner_position",
       [](const Reader& r) {
         const auto position = r.shell->inner_position();
         if (!position) return position_json(0, 0);
         return position_json(position->x, position->y);
       }},
      {"outer_position",
       [](const Reader& r) {
         const auto position = r.shell->outer_position();
         if (!position) return position_json(0, 0);
         return position_json(position->x, position->y);
       }},
      {"is_focused",
       [](const Reader& r) { return JsonValue(bool(gtk_window_is_active(r.window))); }},
      {"is_visible",
       [](const Reader& r) {
         return JsonValue(bool(gtk_widget_get_visible(GTK_WIDGET(r.window))));
       }},
      {"is_decorated",
       [](const Reader& r) { return JsonValue(bool(gtk_window_get_decorated(r.window))); }},
      {"is_resizable",
       [](const Reader& r) { return JsonValue(bool(gtk_window_get_resizable(r.window))); }},
      {"is_maximizable",
       [](const Reader& r) { return JsonValue(bool(gtk_window_get_resizable(r.window))); }},
      {"is_minimizable", [](const Reader&) { return JsonValue(true); }},
      {"is_closable",
       [](const Reader& r) { return JsonValue(bool(gtk_window_get_deletable(r.window))); }},
      {"is_enabled",
       [](const Reader& r) {
         return JsonValue(bool(gtk_widget_get_sensitive(GTK_WIDGET(r.window))));
       }},
      {"is_always_on_top",
       [](const Reader& r) { return JsonValue(bool(r.state() & GDK_WINDOW_STATE_ABOVE)); }},
      {"is_maximized",
       [](const Reader& r) { return JsonValue(bool(r.state() & GDK_WINDOW_STATE_MAXIMIZED)); }},
      {"is_minimized",
       [](const Reader& r) { return JsonValue(bool(r.state() & GDK_WINDOW_STATE_ICONIFIED)); }},
      {"is_fullscreen",
       [](const Reader& r) { return JsonValue(bool(r.state() & GDK_WINDOW_STATE_FULLSCREEN)); }},
      {"theme",
       [](const Reader&) {
         gboolean dark = FALSE;
         // The theme comes from GTK's global prefer-dark setting, which is the same for every
         // window.
         g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark,
                      nullptr);
         return JsonValue(dark ? "dark" : "light");
       }},
      {"current_monitor",
       [](const Reader& r) {
         GdkMonitor* monitor = r.shell->monitor_now();
         return monitor ? monitor_json(monitor) : JsonValue(nullptr);
       }},
      {"primary_monitor",
       [](const Reader& r) {
         GdkMonitor* monitor =
             gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(r.window)));
         return monitor ? monitor_json(monitor) : JsonValue(nullptr);
       }},
      {"available_monitors",
       [](const Reader& r) {
         GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(r.window));
         JsonValue list = JsonValue::array();
         // Monitors are listed in GDK's index order, from 0 to n-1.
         for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
           list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
         return list;
       }},
      {"cursor_position",
       [](const Reader& r) {
         GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(r.window));
         GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
         int x = 0, y = 0;
         // Without a pointer device the answer stays (0,0); otherwise the position is scaled by
         // the window's factor, not by the monitor's.
         if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
         return position_json(x * r.scale, y * r.scale);
       }},
  };
  return commands;
}

}  // namespace

void run_plugin_command(GtkShellWindow& window, std::string_view name, bridge::Responder responder,
                        UiQueue& queue) {
  // Checked first, so every command, reads included, is refused once the window has gone.
  if (!window.alive()) {
    responder.reject(ErrorText("The window no longer exists"));
    return;
  }
  std::string_view command = name;
  // Only names with this prefix are served; any other allowed "plugin:" command falls through to
  // the rejection below, which quotes its full name.
  if (command.starts_with("plugin:window|")) {
    // For example, "plugin:window|inner_size" leaves "inner_size" for the table lookup.
    command.remove_prefix(std::string_view("plugin:window|").size());
    if (command == "close") {
      responder.resolve(nullptr);
      // After the answer has gone, as the system's close button would.
      queue.post([target = &window] { target->request_close(); });
      return;
    }
    if (command == "start_dragging") {
      // The lambda is called at once and turns a failed drag into its error and a started one into
      // JSON null.
      responder.respond([&]() -> Result<JsonValue> {
        if (auto r = window.start_dragging(); !r) return r.error();
        return JsonValue(nullptr);
      }());
      return;
    }
    if (command == "get_all_windows") {
      // The list holds only this window's label.
      responder.resolve(JsonValue::array({window.label()}));
      return;
    }
    auto read = read_commands().find(command);
    if (read != read_commands().end()) {
      GtkWindow* gtk_window = window.gtk_window();
      // A fresh Reader is built for each call: the GdkWindow is null until the widget is realized,
      // and the scale is the widget's current factor.
      Reader reader{&window, gtk_window, gtk_widget_get_window(GTK_WIDGET(gtk_window)),
                    gtk_widget_get_scale_factor(GTK_WIDGET(gtk_window))};
      responder.resolve(read->second(reader));
      return;
    }
  }
  responder.reject(ErrorText("Command " + std::string(name) + " is not provided by this shell"));
}

}  // namespace kolva::platform::gtk
