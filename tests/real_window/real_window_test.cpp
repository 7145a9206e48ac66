// The window modes in the shell's real GTK window on an X display: what the X server reports for
// the window after each layout, read through a connection of the test's own.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/application_config.h"
#include "platform/gtk/gtk_window.h"
#include "shell/window_layout.h"
#include "x_probe.h"

namespace kolva::real_window {
namespace {

using namespace std::chrono_literals;

void run_pending_events() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// The value of `--name=value` among the process's arguments, as the system keeps them.
std::optional<std::string> argument(const std::string& name) {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string prefix = "--" + name + "=";
  for (std::string each; std::getline(file, each, '\0');) {
    if (each.starts_with(prefix)) return each.substr(prefix.size());
  }
  return std::nullopt;
}

// A variant of the run says on the command line where it runs (--expect-scale=2,
// --expect-window-manager=Openbox); what the tests find there instead, or empty when it agrees.
std::string variant_mismatch(XProbe& probe) {
  std::string mismatch;
  if (const auto scale = argument("expect-scale")) {
    GdkMonitor* monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
    const std::string found =
        monitor ? std::to_string(gdk_monitor_get_scale_factor(monitor)) : "no monitor";
    if (found != *scale) mismatch += "GDK reports the scale " + found + ", not " + *scale + ". ";
  }
  if (const auto manager = argument("expect-window-manager")) {
    const std::string found = probe.window_manager_name().value_or("no window manager");
    if (found != *manager) mismatch += "The root window names " + found + ", not " + *manager + ".";
  }
  return mismatch;
}

class RealWindow : public ::testing::Test {
 protected:
  // GTK opens its display once per process: a private one large enough for the expanded window
  // at scale 2 anywhere in the middle. It ends when GTK's connection closes with the process.
  // With KOLVA_TEST_WINDOW_MANAGER naming one (openbox, metacity), that window manager runs on the
  // display and reparents the window into a frame of its own.
  static void SetUpTestSuite() {
    static PrivateDisplay display("3840x2160x24", /*outlive_clients=*/false);
    display_name_ = display.name();
    if (!display_name_.empty() && !gtk_initialised_) {
      ::setenv("DISPLAY", display_name_.c_str(), 1);
      gtk_initialised_ = gtk_init_check(nullptr, nullptr);
    }
    // Only after GTK: its connection is what keeps the display's server running.
    const char* manager = std::getenv("KOLVA_TEST_WINDOW_MANAGER");
    if (gtk_initialised_ && manager != nullptr && *manager != '\0') {
      static WindowManager running(manager, display_name_);
      window_manager_ready_ = real_window::wait_until([] { return running.managing(); }, 10s);
    }
    if (gtk_initialised_) {
      XProbe probe(display_name_);
      static const std::string mismatch = variant_mismatch(probe);  // once per process
      variant_mismatch_ = mismatch;
    }
  }

  void SetUp() override {
    ASSERT_TRUE(gtk_initialised_) << "no X display for GTK";
    ASSERT_TRUE(window_manager_ready_) << "the window manager did not start";
    ASSERT_TRUE(variant_mismatch_.empty()) << "not where the variant says: " << variant_mismatch_;
    ASSERT_TRUE(probe_.connected());
    definition_ = config::main_window_definition();
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    window_ = std::make_unique<platform::gtk::GtkShellWindow>(definition_, view);
    window_->show(definition_);
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(widget()); }, 5s));
    xid_ = x_window_of(gtk_widget_get_window(widget()));
    const auto scale = window_->scale_factor();
    ASSERT_TRUE(scale.has_value());
    scale_ = static_cast<unsigned>(*scale);
  }

  void TearDown() override {
    window_.reset();
    run_pending_events();
  }

  GtkWidget* widget() const { return GTK_WIDGET(window_->gtk_window()); }

  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return real_window::wait_until(done, limit, run_pending_events);
  }

  // The window as the layout sees it: the outer top-left (the frame's, under a reparenting window
  // manager) with the inner size.
  XGeometry x_geometry() {
    const auto frame = probe_.frame_geometry(xid_);
    const auto inner = probe_.geometry(xid_);
    if (!frame || !inner) return {};
    return XGeometry{frame->x, frame->y, inner->width, inner->height};
  }

  // Waits for the X window to take the size, and then for it to stop moving.
  XGeometry settled_at_size(unsigned width, unsigned height) {
    wait_until(
        [&] {
          const auto now = x_geometry();
          return now.width == width && now.height == height;
        },
        3s);
    XGeometry last = x_geometry();
    for (int round = 0, stable = 0; stable < 10 && round < 300; ++round) {
      wait_until([] { return false; }, 10ms);
      const XGeometry now = x_geometry();
      stable = now == last ? stable + 1 : 0;
      last = now;
    }
    return last;
  }

  static inline std::string display_name_;
  static inline bool gtk_initialised_ = false;
  static inline bool window_manager_ready_ = true;
  static inline std::string variant_mismatch_;
  XProbe probe_{display_name_};
  config::WindowDefinition definition_;
  std::unique_ptr<platform::gtk::GtkShellWindow> window_;
  XWindowId xid_ = 0;
  unsigned scale_ = 1;
};

TEST_F(RealWindow, EveryModeGivesTheXWindowItsSizeKeepingBottomEdgeAndCentre) {
  // The screen's middle, where no mode's window reaches an edge of the screen at scale 1.
  ASSERT_TRUE(
      window_->set_position({700 * static_cast<int>(scale_), 300 * static_cast<int>(scale_)}));
  XGeometry before = settled_at_size(420 * scale_, 680 * scale_);
  ASSERT_EQ(before.width, 420 * scale_);

  struct Case {
    shell::WindowModes modes;
    unsigned width, height;
  } cases[] = {
      {{.expanded = false, .pair = true, .hud = false, .preferences = true}, 300, 450},
      {{.expanded = false, .pair = true, .hud = true, .preferences = false}, 300, 290},
      {{.expanded = false, .pair = true, .hud = false, .preferences = false}, 300, 192},
      {{.expanded = false, .pair = false, .hud = true, .preferences = true}, 240, 450},
      {{.expanded = false, .pair = false, .hud = true, .preferences = false}, 240, 290},
      {{.expanded = false, .pair = false, .hud = false, .preferences = false}, 240, 192},
      {{.expanded = true, .pair = false, .hud = true, .preferences = true}, 420, 680},
      {{.expanded = false, .pair = true, .hud = true, .preferences = true}, 300, 450},
      {{.expanded = true, .pair = true, .hud = false, .preferences = false}, 420, 680},
  };
  const XGeometry screen = probe_.screen();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    ASSERT_TRUE(shell::apply_window_layout(*window_, c.modes).has_value());
    const XGeometry after = settled_at_size(c.width * scale_, c.height * scale_);
    EXPECT_EQ(after.width, c.width * scale_);
    EXPECT_EQ(after.height, c.height * scale_);
    if (after.height <= screen.height && after.width <= screen.width) {
      EXPECT_EQ(after.y + static_cast<int>(after.height),
                before.y + static_cast<int>(before.height))
          << "the bottom edge stays";
      const int centre_shift = (2 * after.x + static_cast<int>(after.width)) -
                               (2 * before.x + static_cast<int>(before.width));
      EXPECT_LE(std::abs(centre_shift), 1) << "the centre stays within half a pixel";
    }
    before = after;
  }
}

TEST_F(RealWindow, TheWorkAreaIsTheWholeScreenInPhysicalPixels) {
  // No panel reserves a part of the screen here, so the one monitor's work area is all of it, in
  // the X server's pixels whatever GDK's scale.
  const XGeometry screen = probe_.screen();
  const platform::WorkArea whole{0, 0, screen.width, screen.height};
  const auto monitors = window_->available_monitors();
  ASSERT_TRUE(monitors.has_value());
  ASSERT_EQ(monitors->size(), 1u);
  EXPECT_EQ(monitors->front().work_area, whole);
  const auto current = window_->current_monitor();
  ASSERT_TRUE(current.has_value() && current->has_value());
  EXPECT_EQ((*current)->work_area, whole);
}

TEST_F(RealWindow, ExpandingNearTheTopKeepsTheWindowOnTheScreen) {
  ASSERT_TRUE(shell::apply_window_layout(*window_, {}).has_value());
  settled_at_size(240 * scale_, 192 * scale_);
  ASSERT_TRUE(window_->set_position({400, 50}));
  settled_at_size(240 * scale_, 192 * scale_);
  ASSERT_TRUE(shell::apply_window_layout(*window_, {.expanded = true}).has_value());
  const XGeometry after = settled_at_size(420 * scale_, 680 * scale_);
  EXPECT_EQ(after.y, 0) << "the top edge goes on the work area's";
  EXPECT_EQ(after.x, 400 - 90 * static_cast<int>(scale_)) << "the centre stays";
}

// A button event of the first button on the web view, delivered as GDK delivers the window
// system's, from the seat's pointer. The X server knows nothing of it: for it the button is up.
void deliver_button(GtkWidget* view, GdkEventType type) {
  GdkEvent* event = gdk_event_new(type);
  event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
  event->button.button = 1;
  event->button.x = event->button.y = 20;
  event->button.time = GDK_CURRENT_TIME;
  if (type == GDK_BUTTON_RELEASE) event->button.state = GDK_BUTTON1_MASK;
  gdk_event_set_device(
      event, gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view))));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

TEST_F(RealWindow, AStartDragRequestAfterThePressHasEndedMovesNothingAndIsNoFailure) {
  ASSERT_TRUE(
      window_->set_position({700 * static_cast<int>(scale_), 300 * static_cast<int>(scale_)}));
  const XGeometry before = settled_at_size(420 * scale_, 680 * scale_);
  GtkWidget* view = GTK_WIDGET(window_->web_view());
  GdkDisplay* display = gtk_widget_get_display(view);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  const struct {
    const char* name;
    std::vector<GdkEventType> events;
  } cases[] = {
      {"no press at all", {}},
      {"the press released", {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}},
      {"the press's release still on its way", {GDK_BUTTON_PRESS}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (GdkEventType type : c.events) deliver_button(view, type);
    EXPECT_TRUE(window_->start_dragging().has_value());
    run_pending_events();
    // Without a window manager GDK moves the window itself, holding the pointer meanwhile.
    EXPECT_FALSE(gdk_display_device_is_grabbed(display, pointer)) << "no move holds the pointer";
    EXPECT_EQ(settled_at_size(420 * scale_, 680 * scale_), before) << "the window stays";
  }
}

// What the view hears, counted by handlers connected after the shell's: a release the shell
// hands the view on an event is counted before that event.
struct HeardByView {
  int presses = 0;
  int releases = 0;
  int handed_releases = 0;  // of those, the releases the shell made for the view
  int motions_with_button_up = 0;
};

gboolean count_press(GtkWidget*, GdkEventButton*, gpointer heard) {
  ++static_cast<HeardByView*>(heard)->presses;
  return FALSE;
}

gboolean count_release(GtkWidget*, GdkEventButton* event, gpointer heard) {
  auto* counts = static_cast<HeardByView*>(heard);
  ++counts->releases;
  if (event->send_event) ++counts->handed_releases;
  return FALSE;
}

gboolean count_motion(GtkWidget*, GdkEventMotion* event, gpointer heard) {
  if ((event->state & GDK_BUTTON1_MASK) == 0)
    ++static_cast<HeardByView*>(heard)->motions_with_button_up;
  return FALSE;
}

TEST_F(RealWindow, AMoveWhoseReleaseTheViewHeardItselfHandsTheViewNoSecondRelease) {
  const int s = static_cast<int>(scale_);
  ASSERT_TRUE(window_->set_position({700 * s, 300 * s}));
  settled_at_size(420 * scale_, 680 * scale_);
  const auto inner = probe_.geometry(xid_);
  ASSERT_TRUE(inner.has_value());
  GtkWidget* view = GTK_WIDGET(window_->web_view());
  HeardByView heard;
  const gulong handlers[] = {
      g_signal_connect(view, "button-press-event", G_CALLBACK(count_press), &heard),
      g_signal_connect(view, "button-release-event", G_CALLBACK(count_release), &heard),
      g_signal_connect(view, "motion-notify-event", G_CALLBACK(count_motion), &heard),
  };
  const int x = inner->x + 60 * s, y = inner->y + 60 * s;

  // The hand presses on the page and the page asks for the move.
  probe_.move_pointer(x, y);
  probe_.press_button(1);
  EXPECT_TRUE(wait_until([&] { return heard.presses == 1; }, 5s)) << "the view hears the press";
  EXPECT_TRUE(window_->start_dragging().has_value());
  run_pending_events();
  // The view hears the release itself, as where the window system did not take the move.
  deliver_button(view, GDK_BUTTON_RELEASE);
  EXPECT_EQ(heard.releases, 1);
  // The button comes up and the pointer goes on: whatever move the window system started has
  // ended once the view hears the pointer again.
  heard.motions_with_button_up = 0;
  probe_.release_button(1);
  int step = 0;
  EXPECT_TRUE(real_window::wait_until([&] { return heard.motions_with_button_up > 0; }, 5s,
                                      [&] {
                                        probe_.move_pointer(x + ++step % 2, y);
                                        run_pending_events();
                                      }))
      << "the view hears the pointer after the move";
  // Under a window manager that takes the move only after the button came up, the X server
  // itself gives the view the real release as well; only one the shell makes would be its fault.
  EXPECT_EQ(heard.handed_releases, 0) << "the shell hands the view no second release";
  for (gulong handler : handlers) g_signal_handler_disconnect(view, handler);
}

TEST_F(RealWindow, EveryGeometryReadAnswersTheSameStateWhileAMoveIsOnItsWay) {
  const int s = static_cast<int>(scale_);
  ASSERT_TRUE(window_->set_position({600 * s, 200 * s}));
  const XGeometry at_rest = settled_at_size(420 * scale_, 680 * scale_);
  // The frame around the window (none without a window manager) as the X server shows it.
  const auto inner_x = probe_.geometry(xid_);
  ASSERT_TRUE(inner_x.has_value());
  const int left = inner_x->x - at_rest.x;
  const int top = inner_x->y - at_rest.y;
  const auto frame = probe_.frame_geometry(xid_);
  ASSERT_TRUE(frame.has_value());
  const unsigned extra_width = frame->width - inner_x->width;
  const unsigned extra_height = frame->height - inner_x->height;

  struct Reads {
    platform::PhysicalPosition outer_position, inner_position;
    platform::PhysicalSize inner_size, outer_size;
  };
  const auto read = [&] {
    return Reads{window_->outer_position().value(), window_->inner_position().value(),
                 window_->inner_size().value(), window_->outer_size().value()};
  };
  const auto expect_agree = [&](const Reads& r, platform::PhysicalPosition position,
                                platform::PhysicalSize size) {
    EXPECT_EQ(r.outer_position, position);
    EXPECT_EQ(r.inner_size, size);
    EXPECT_EQ(r.inner_position, (platform::PhysicalPosition{position.x + left, position.y + top}));
    EXPECT_EQ(r.outer_size,
              (platform::PhysicalSize{size.width + extra_width, size.height + extra_height}));
  };

  // Collapse and move, and read before the window system has had a chance to answer.
  const platform::PhysicalPosition wanted{1000 * s, 900 * s};
  const platform::PhysicalSize wanted_size{240 * scale_, 192 * scale_};
  ASSERT_TRUE(window_->set_size_logical(240, 192));
  ASSERT_TRUE(window_->set_position(wanted));
  {
    SCOPED_TRACE("while the request is on its way");
    expect_agree(read(), wanted, wanted_size);
  }
  const XGeometry moved = settled_at_size(wanted_size.width, wanted_size.height);
  ASSERT_EQ(moved.x, wanted.x);
  ASSERT_EQ(moved.y, wanted.y);
  {
    SCOPED_TRACE("once the window system has answered");
    expect_agree(read(), wanted, wanted_size);
  }
}

// The window on a display with two monitors side by side (1920 x 1080 each), under openbox, which
// answers a move some time after it is asked (without a window manager the X server has moved
// the window before the next request). GTK opens one display per process, so these run in a
// process of their own, as CTest runs every test.
class TwoMonitors : public RealWindow {
 protected:
  static void SetUpTestSuite() {
    if (gtk_initialised_) {
      opened_elsewhere_ = true;
      return;
    }
    static TwoMonitorDisplay display;
    display_name_ = display.name();
    if (display_name_.empty()) return;
    ::setenv("DISPLAY", display_name_.c_str(), 1);
    gtk_initialised_ = gtk_init_check(nullptr, nullptr);
    if (!gtk_initialised_) return;
    static WindowManager openbox("openbox", display_name_);
    window_manager_ready_ = real_window::wait_until([] { return openbox.managing(); }, 10s);
  }

  void SetUp() override {
    if (opened_elsewhere_) GTEST_SKIP() << "GTK has opened another display in this process";
    ASSERT_FALSE(display_name_.empty()) << "Xwayland on weston with two outputs did not start";
    RealWindow::SetUp();
    ASSERT_EQ(gdk_display_get_n_monitors(gdk_display_get_default()), 2);
  }

  static inline bool opened_elsewhere_ = false;
};

TEST_F(TwoMonitors, ALayoutWhileAMoveIsOnItsWayKeepsTheWindowOnTheMonitorItGoesTo) {
  ASSERT_TRUE(window_->set_position({700, 300}));
  const XGeometry on_left = settled_at_size(420, 680);
  ASSERT_EQ(on_left.x, 700);
  // Asked onto the right monitor, and collapsed before the window system has answered the move:
  // the layout clamps to the monitor the window goes to, not to the one it still stands on.
  ASSERT_TRUE(window_->set_position({1920 + 700, 300}));
  const auto monitor = window_->current_monitor();
  ASSERT_TRUE(monitor.has_value() && monitor->has_value());
  EXPECT_EQ((*monitor)->work_area, (platform::WorkArea{1920, 0, 1920, 1080}));
  ASSERT_TRUE(shell::apply_window_layout(*window_, {}).has_value());
  const XGeometry collapsed = settled_at_size(240, 192);
  EXPECT_EQ(collapsed.x, 1920 + 700 + 90) << "the centre stays on the right monitor";
  EXPECT_EQ(collapsed.y, 300 + 680 - 192) << "the bottom edge stays";
}

// The page's calls: a step sends the flags and the change watch sends the same flags again, so
// each change of mode is a pair of equal calls, the two in one main-loop iteration, in two IPC
// messages, or some time apart, and the next change follows at any time.
enum class Gap { same_iteration, next_iteration, time };
struct Rhythm {
  std::string name;
  Gap gap;
  std::vector<std::chrono::milliseconds> pauses;  // for Gap::time, used in turn
};

std::vector<Rhythm> page_rhythms() {
  using std::chrono::milliseconds;
  std::vector<Rhythm> rhythms = {
      {"both calls in one main-loop iteration", Gap::same_iteration, {}},
      {"each call in the next main-loop iteration", Gap::next_iteration, {}},
  };
  for (int ms : {0, 16, 50, 200}) {
    rhythms.push_back({std::to_string(ms) + " ms apart", Gap::time, {milliseconds(ms)}});
  }
  rhythms.push_back({"0 to 200 ms apart, varied",
                     Gap::time,
                     {0ms, 130ms, 7ms, 200ms, 33ms, 1ms, 90ms, 0ms, 170ms, 12ms, 60ms}});
  return rhythms;
}

// Twice the horizontal centre (to stay in whole pixels) and the bottom edge.
struct Anchor {
  int twice_centre = 0;
  int bottom = 0;
};

Anchor anchor_of(const XGeometry& g) {
  return {2 * g.x + static_cast<int>(g.width), g.y + static_cast<int>(g.height)};
}

class Toggler {
 public:
  Toggler(platform::gtk::GtkShellWindow& window, const Rhythm& rhythm)
      : window_(window), rhythm_(rhythm) {}

  // Toggle number `n` (0 collapses): the panel open, or collapsed with the activity card
  // wanted, with both birds and with one in turn.
  static shell::WindowModes modes(int n) {
    if (n % 2 == 1) return {.expanded = true, .pair = true};
    return {.expanded = false, .pair = n % 4 == 0, .hud = true};
  }

  // The pair of calls, with the rhythm's pause before each.
  bool toggle(int n) {
    for (int call = 0; call < 2; ++call) {
      pause(call == 0);
      if (!shell::apply_window_layout(window_, modes(n)).has_value()) return false;
    }
    return true;
  }

 private:
  void pause(bool before_pair) {
    switch (rhythm_.gap) {
      case Gap::same_iteration:
        if (before_pair) run_pending_events();
        return;
      case Gap::next_iteration:
        g_main_context_iteration(nullptr, FALSE);
        return;
      case Gap::time: {
        const auto pause = rhythm_.pauses[next_++ % rhythm_.pauses.size()];
        const auto end = std::chrono::steady_clock::now() + pause;
        do {
          run_pending_events();
        } while (std::chrono::steady_clock::now() < end);
        return;
      }
    }
  }

  platform::gtk::GtkShellWindow& window_;
  const Rhythm& rhythm_;
  std::size_t next_ = 0;
};

class RealWindowRhythm : public RealWindow {
 protected:
  unsigned physical(unsigned logical) const { return logical * scale_; }
  int physical(int logical) const { return logical * static_cast<int>(scale_); }

  // Waits for the X server to report the window in the mode's size, at rest.
  XGeometry settled_in(const shell::WindowModes& modes) {
    const shell::LogicalSize size = shell::window_mode_size(modes);
    return settled_at_size(physical(size.width), physical(size.height));
  }

  // Twenty toggles in the rhythm, ending with the panel open, then one collapse: the window's
  // bottom-centre point stays within one physical pixel of `anchor` whenever it has settled.
  void expect_anchor_kept(const Rhythm& rhythm, Anchor anchor) {
    Toggler toggler(*window_, rhythm);
    for (int n = 0; n < 20; ++n) ASSERT_TRUE(toggler.toggle(n));
    expect_at(settled_in(Toggler::modes(19)), anchor, "after 20 toggles");
    ASSERT_TRUE(toggler.toggle(0));
    expect_at(settled_in(Toggler::modes(0)), anchor, "collapsed after them");
    ASSERT_TRUE(toggler.toggle(1));
    settled_in(Toggler::modes(1));
  }

  static void expect_at(const XGeometry& window, Anchor anchor, const char* when) {
    const Anchor now = anchor_of(window);
    EXPECT_LE(std::abs(now.twice_centre - anchor.twice_centre), 2)
        << when << ": the centre moved from " << anchor.twice_centre / 2.0 << " to "
        << now.twice_centre / 2.0;
    EXPECT_LE(std::abs(now.bottom - anchor.bottom), 1)
        << when << ": the bottom edge moved from " << anchor.bottom << " to " << now.bottom;
  }
};

TEST_F(RealWindowRhythm, TogglingInEveryRhythmOfThePageKeepsTheBottomCentrePoint) {
  // In the screen's middle, where no mode reaches an edge.
  ASSERT_TRUE(shell::apply_window_layout(*window_, Toggler::modes(1)).has_value());
  ASSERT_TRUE(window_->set_position({physical(700), physical(300)}));
  const Anchor start = anchor_of(settled_in(Toggler::modes(1)));
  for (const auto& rhythm : page_rhythms()) {
    SCOPED_TRACE(rhythm.name);
    expect_anchor_kept(rhythm, start);
  }
}

TEST_F(RealWindowRhythm, TogglingLowOnTheScreenKeepsTheBottomCentrePoint) {
  // The open panel's bottom edge a little above the screen's: collapsing keeps it there, where
  // the collapsed window's new place with the panel's old size would reach below the screen (a
  // window manager that places that move against the old size pushes the window up).
  ASSERT_TRUE(shell::apply_window_layout(*window_, Toggler::modes(1)).has_value());
  const auto screen = probe_.screen();
  const int bottom = static_cast<int>(screen.height) - physical(40);
  ASSERT_TRUE(window_->set_position({physical(700), bottom - physical(680)}));
  const Anchor start = anchor_of(settled_in(Toggler::modes(1)));
  ASSERT_EQ(start.bottom, bottom);
  for (const auto& rhythm : page_rhythms()) {
    SCOPED_TRACE(rhythm.name);
    expect_anchor_kept(rhythm, start);
  }
}

TEST_F(RealWindowRhythm, AfterTheEdgeMovedTheWindowTogglingKeepsThePointItGaveIt) {
  // Collapsed near the top: opening the panel puts its top edge on the screen's, which moves
  // the bottom edge down; from then on every toggle keeps that new point.
  ASSERT_TRUE(shell::apply_window_layout(*window_, Toggler::modes(0)).has_value());
  ASSERT_TRUE(window_->set_position({physical(700), physical(50)}));
  settled_in(Toggler::modes(0));
  ASSERT_TRUE(shell::apply_window_layout(*window_, Toggler::modes(1)).has_value());
  const XGeometry clamped = settled_in(Toggler::modes(1));
  ASSERT_EQ(clamped.y, 0) << "the top edge goes on the screen's";
  for (const auto& rhythm : page_rhythms()) {
    SCOPED_TRACE(rhythm.name);
    expect_anchor_kept(rhythm, anchor_of(clamped));
  }
}

TEST_F(RealWindowRhythm, ADragBetweenTwoTogglesIsKept) {
  for (const auto& rhythm : page_rhythms()) {
    SCOPED_TRACE(rhythm.name);
    Toggler toggler(*window_, rhythm);
    ASSERT_TRUE(toggler.toggle(0));
    const XGeometry collapsed = settled_in(Toggler::modes(0));
    // The user drags the collapsed window elsewhere, in turn near the screen's bottom-right
    // corner (with room for the open panel around the birds) and back to its middle; the shell
    // learns of it from the window system's report.
    const XGeometry screen = probe_.screen();
    const bool to_corner = collapsed.x < physical(1000);
    const int to_x = to_corner ? static_cast<int>(screen.width) - physical(240) -
                                     static_cast<int>(collapsed.width) / 2
                               : physical(600);
    const int to_y = to_corner ? static_cast<int>(screen.height - collapsed.height) - physical(40)
                               : physical(700);
    probe_.move(xid_, to_x, to_y);
    ASSERT_TRUE(wait_until([&] { return x_geometry().x != collapsed.x; }, 5s));
    const XGeometry dragged = settled_in(Toggler::modes(0));
    ASSERT_TRUE(wait_until(
        [&] {
          const auto answered = window_->outer_position();
          return answered && answered->x == dragged.x && answered->y == dragged.y;
        },
        5s))
        << "the shell answers the dragged place";
    const Anchor anchor = anchor_of(dragged);
    for (int n = 1; n < 6; ++n) ASSERT_TRUE(toggler.toggle(n));
    expect_at(settled_in(Toggler::modes(5)), anchor, "toggled after the drag");
    ASSERT_TRUE(toggler.toggle(6));
    expect_at(settled_in(Toggler::modes(6)), anchor, "collapsed again");
  }
}

}  // namespace
}  // namespace kolva::real_window
