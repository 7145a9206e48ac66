// The window modes in the shell's real GTK window on an X display: what the X server reports for
// the window after each layout, read through a connection of the test's own.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "config/application_config.h"
#include "platform/gtk/gtk_window.h"
#include "shell/window_layout.h"
#include "x_probe.h"

namespace kolva {
namespace {

using namespace std::chrono_literals;
using kolva::xprobe::XGeometry;
using kolva::xprobe::XProbe;

void run_pending_events() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

class RealWindow : public ::testing::Test {
 protected:
  // GTK opens its display once per process: a private one large enough for the expanded window
  // at scale 2 anywhere in the middle. It ends when GTK's connection closes with the process.
  static void SetUpTestSuite() {
    static xprobe::PrivateDisplay display("3840x2160x24", /*outlive_clients=*/false);
    display_name_ = display.name();
    if (!display_name_.empty() && !gtk_initialised_) {
      ::setenv("DISPLAY", display_name_.c_str(), 1);
      gtk_initialised_ = gtk_init_check(nullptr, nullptr);
    }
  }

  void SetUp() override {
    ASSERT_TRUE(gtk_initialised_) << "no X display for GTK";
    ASSERT_TRUE(probe_.connected());
    definition_ = main_window_definition();
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    window_ = std::make_unique<platform::gtk::GtkShellWindow>(definition_, view);
    window_->show(definition_);
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(widget()); }, 5s));
    xid_ = xprobe::x_window_of(gtk_widget_get_window(widget()));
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
    return kolva::xprobe::wait_until(done, limit, run_pending_events);
  }

  XGeometry x_geometry() { return probe_.geometry(xid_).value_or(XGeometry{}); }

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
  XProbe probe_{display_name_};
  WindowDefinition definition_;
  std::unique_ptr<platform::gtk::GtkShellWindow> window_;
  xprobe::XWindowId xid_ = 0;
  unsigned scale_ = 1;
};

TEST_F(RealWindow, EveryModeGivesTheXWindowItsSizeKeepingBottomEdgeAndCentre) {
  // The screen's middle, where no mode's window reaches an edge of the screen at scale 1.
  ASSERT_TRUE(
      window_->set_position({700 * static_cast<int>(scale_), 300 * static_cast<int>(scale_)}));
  XGeometry before = settled_at_size(420 * scale_, 680 * scale_);
  ASSERT_EQ(before.width, 420 * scale_);

  struct Case {
    WindowModes modes;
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
    ASSERT_TRUE(apply_window_layout(*window_, c.modes).has_value());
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

TEST_F(RealWindow, ExpandingNearTheTopKeepsTheWindowOnTheScreen) {
  ASSERT_TRUE(apply_window_layout(*window_, {}).has_value());
  settled_at_size(240 * scale_, 192 * scale_);
  ASSERT_TRUE(window_->set_position({400, 50}));
  settled_at_size(240 * scale_, 192 * scale_);
  ASSERT_TRUE(apply_window_layout(*window_, {.expanded = true}).has_value());
  const XGeometry after = settled_at_size(420 * scale_, 680 * scale_);
  EXPECT_EQ(after.y, 0) << "the top edge goes on the work area's";
  EXPECT_EQ(after.x, 400 - 90 * static_cast<int>(scale_)) << "the centre stays";
}

}  // namespace
}  // namespace kolva
