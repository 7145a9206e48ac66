#include "platform/gtk/move_drag.h"

namespace kolva::platform::gtk {
namespace {

GdkModifierType button_mask(guint button) {
  // GDK_BUTTON1_MASK ... GDK_BUTTON5_MASK follow each other; other buttons have no mask.
  if (button < 1 || button > 5) return GdkModifierType(0);
  return GdkModifierType(GDK_BUTTON1_MASK << (button - 1));
}

}  // namespace

MoveDrag::MoveDrag(GtkWindow* window, WebKitWebView* view) : window_(window), view_(view) {
  // Connected before WebKit's own handlers run (theirs are the class's, run last), so that a
  // release handed over reaches the page before the event that showed the move had ended.
  handlers_[0] = g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  handlers_[1] =
      g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button_release), this);
  handlers_[2] = g_signal_connect(view_, "motion-notify-event", G_CALLBACK(on_motion), this);
  handlers_[3] = g_signal_connect(view_, "enter-notify-event", G_CALLBACK(on_enter), this);
}

MoveDrag::~MoveDrag() {
  for (gulong handler : handlers_)
    if (handler != 0 && g_signal_handler_is_connected(view_, handler))
      g_signal_handler_disconnect(view_, handler);
}

gboolean MoveDrag::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* drag = static_cast<MoveDrag*>(self);
  // A new press: whatever move came before it has ended.
  drag->pointer_seen(GdkModifierType(0), event->time);
  if (event->type == GDK_BUTTON_PRESS)
    drag->press_ = ButtonPress{event->button,
                               static_cast<gint>(event->x_root),
                               static_cast<gint>(event->y_root),
                               event->time,
                               gdk_event_get_device(reinterpret_cast<GdkEvent*>(event)),
                               gdk_event_get_source_device(reinterpret_cast<GdkEvent*>(event))};
  return FALSE;  // the page gets the press as well
}

gboolean MoveDrag::on_button_release(GtkWidget*, GdkEventButton*, gpointer self) {
  auto* drag = static_cast<MoveDrag*>(self);
  drag->press_.reset();
  // The view heard the release itself (the window system did not take the move): there is
  // none to hand over.
  drag->moving_.reset();
  return FALSE;
}

gboolean MoveDrag::on_motion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  static_cast<MoveDrag*>(self)->pointer_seen(GdkModifierType(event->state), event->time);
  return FALSE;
}

gboolean MoveDrag::on_enter(GtkWidget*, GdkEventCrossing* event, gpointer self) {
  static_cast<MoveDrag*>(self)->pointer_seen(GdkModifierType(event->state), event->time);
  return FALSE;
}

bool MoveDrag::held(const ButtonPress& press) const {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!window || !press.device) return false;
  GdkModifierType state = GdkModifierType(0);
  gdk_window_get_device_position(window, press.device, nullptr, nullptr, &state);
  return (state & button_mask(press.button)) != 0;
}

Result<void> MoveDrag::start() {
  if (!gtk_widget_get_window(GTK_WIDGET(window_))) return ErrorText("The window is not shown yet");
  // The press may have ended while the page's request was on its way; its release may also
  // still wait in the queue, so the pointer itself is asked. A move started without a button
  // held would follow the pointer until the next click.
  if (!press_ || !held(*press_)) {
    press_.reset();
    return ok();
  }
  gtk_window_begin_move_drag(window_, static_cast<gint>(press_->button), press_->root_x,
                             press_->root_y, press_->time);
  moving_ = press_;
  press_.reset();
  return ok();
}

void MoveDrag::pointer_seen(GdkModifierType state, guint32 time) {
  if (!moving_ || (state & button_mask(moving_->button)) != 0) return;
  const ButtonPress press = *moving_;
  moving_.reset();
  release_to_view(press, time);
}

void MoveDrag::release_to_view(const ButtonPress& press, guint32 time) {
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view_));
  if (!target || !press.device) return;
  GdkEvent* event = gdk_event_new(GDK_BUTTON_RELEASE);
  GdkEventButton& release = event->button;
  release.window = GDK_WINDOW(g_object_ref(target));
  release.send_event = TRUE;
  release.time = time;
  release.button = press.button;
  GdkModifierType state = GdkModifierType(0);
  gdk_window_get_device_position_double(target, press.device, &release.x, &release.y, &state);
  gdk_device_get_position_double(press.device, nullptr, &release.x_root, &release.y_root);
  // A release's state holds the buttons as they were just before it, its own among them.
  release.state = state | button_mask(press.button);
  gdk_event_set_device(event, press.device);
  gdk_event_set_source_device(event, press.source ? press.source : press.device);
  // Through GTK's own delivery, as if it had come from the window system.
  gtk_main_do_event(event);
  gdk_event_free(event);
}

}  // namespace kolva::platform::gtk
