#pragma once
// The native move of the window by the mouse, started from a press on the web view.
//
// Once the move starts, the window system (the window manager, or GDK's own move where there is
// none) takes the pointer and keeps the button's release: the web view never hears of it and
// WebKit goes on thinking the button is held, so that the next press is taken for part of the
// old one and its click is lost. When the view next hears from the pointer and the button is up
// (a motion, the pointer entering, a new press), the move has ended and the view is handed the
// release of the button that started it before that event.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>

#include "common/result.h"

namespace kolva::platform::gtk {

// A press of a mouse button on the web view, which a native move starts from.
struct ButtonPress {
  guint button = 0;
  gint root_x = 0;
  gint root_y = 0;
  guint32 time = 0;
  GdkDevice* device = nullptr;  // the seat's pointer; it lives as long as the display
  GdkDevice* source = nullptr;  // the physical device that pressed
};

class MoveDrag {
 public:
  // Follows the presses on the view; nothing is moved until `start`.
  MoveDrag(GtkWindow* window, WebKitWebView* view);
  ~MoveDrag();
  MoveDrag(const MoveDrag&) = delete;
  MoveDrag& operator=(const MoveDrag&) = delete;

  // Starts the native move from the press still held. A press already released (its release
  // reached the window before the page's request did) leaves nothing to move: that is no
  // failure, and nothing happens.
  Result<void> start();

 private:
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean on_enter(GtkWidget*, GdkEventCrossing* event, gpointer self);

  bool held(const ButtonPress& press) const;
  // The view hears from the pointer with these buttons down: a move whose button is up is over.
  void pointer_seen(GdkModifierType state, guint32 time);
  // Hands the view the release of the button the move started from.
  void release_to_view(const ButtonPress& press, guint32 time);

  GtkWindow* window_;
  WebKitWebView* view_;
  std::optional<ButtonPress> press_;   // the last press, while it is held
  std::optional<ButtonPress> moving_;  // the press a move started from, not yet released
  gulong handlers_[4] = {};
};

}  // namespace kolva::platform::gtk
