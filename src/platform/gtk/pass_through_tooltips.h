#pragma once
// The web view's tooltips take no pointer input: every press reaches the page under them.
//
// GTK shows a tooltip of the web view in a window of its own beside the pointer, over the page
// (below the pointer, resting on a bird, it covers the toolbar). A press that arrives with the
// pointer's jump, as a tap on a touchscreen, a click from a remote desktop client or an
// assistive tool sends it, lands where the pointer arrives: on the tooltip's window when it
// lies there, which takes the press, so that the page never hears it. A pointer that moves
// there step by step hides the tooltip first, which is why a hand on a mouse never meets it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace kolva::platform::gtk {

class PassThroughTooltips {
 public:
  // Follows the tooltips the view asks for; each tooltip window it finds lets presses through
  // for the rest of its life, also after this object has ended.
  explicit PassThroughTooltips(WebKitWebView* view);
  ~PassThroughTooltips();
  PassThroughTooltips(const PassThroughTooltips&) = delete;
  PassThroughTooltips& operator=(const PassThroughTooltips&) = delete;

 private:
  static gboolean on_query_tooltip(GtkWidget* widget, gint, gint, gboolean, GtkTooltip*, gpointer);

  WebKitWebView* view_;
  gulong handler_ = 0;
};

}  // namespace kolva::platform::gtk
