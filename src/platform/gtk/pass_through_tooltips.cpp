#include "platform/gtk/pass_through_tooltips.h"

namespace kolva::platform::gtk {
namespace {

// Marks a tooltip window already made to let presses through.
constexpr char kPassesPresses[] = "kolva-tooltip-passes-presses";

// An empty input shape: the X server (or the compositor) gives every press inside the tooltip
// to the window under it.
void take_no_input(GtkWidget* tooltip) {
  GdkWindow* window = gtk_widget_get_window(tooltip);
  if (!window) return;
  cairo_region_t* nothing = cairo_region_create();
  gdk_window_input_shape_combine_region(window, nothing, 0, 0);
  cairo_region_destroy(nothing);
}

// GTK sets the window's input shape again whenever one of its widgets is realized (the
// tooltip's label, as the window is first shown), and may at a new size (where it draws the
// tooltip's shadow itself): the empty shape is set again after each.
void on_tooltip_shown(GtkWidget* tooltip, gpointer) {
  take_no_input(tooltip);
}

void on_tooltip_allocated(GtkWidget* tooltip, GdkRectangle*, gpointer) {
  take_no_input(tooltip);
}

bool is_tooltip_on(GtkWindow* window, GdkScreen* screen) {
  return gtk_window_get_window_type(window) == GTK_WINDOW_POPUP &&
         gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_TOOLTIP &&
         gtk_window_get_screen(window) == screen;
}

void let_presses_through(GtkWidget* tooltip) {
  if (g_object_get_data(G_OBJECT(tooltip), kPassesPresses)) return;
  g_object_set_data(G_OBJECT(tooltip), kPassesPresses, GINT_TO_POINTER(1));
  g_signal_connect_after(tooltip, "map", G_CALLBACK(on_tooltip_shown), nullptr);
  g_signal_connect_after(tooltip, "size-allocate", G_CALLBACK(on_tooltip_allocated), nullptr);
  take_no_input(tooltip);
}

}  // namespace

PassThroughTooltips::PassThroughTooltips(WebKitWebView* view) : view_(view) {
  // GTK asks for a tooltip's content before it first shows the tooltip window, which exists by
  // then; connected before WebKit's own handler, which gives the content.
  handler_ = g_signal_connect(view_, "query-tooltip", G_CALLBACK(on_query_tooltip), nullptr);
}

PassThroughTooltips::~PassThroughTooltips() {
  if (handler_ != 0 && g_signal_handler_is_connected(view_, handler_))
    g_signal_handler_disconnect(view_, handler_);
}

gboolean PassThroughTooltips::on_query_tooltip(GtkWidget* widget, gint, gint, gboolean, GtkTooltip*,
                                               gpointer) {
  // GTK keeps one tooltip window per display, not reachable through its tooltip object.
  GdkScreen* screen = gtk_widget_get_screen(widget);
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next)
    if (is_tooltip_on(GTK_WINDOW(item->data), screen)) let_presses_through(GTK_WIDGET(item->data));
  g_list_free(windows);
  return FALSE;  // WebKit's own handler gives the tooltip its text
}

}  // namespace kolva::platform::gtk
