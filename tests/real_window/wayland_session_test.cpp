// The real program on a desktop that offers both a Wayland and an X display, as a Wayland
// session with XWayland does: weston with its headless backend and XWayland. Which of the two the
// window opens on, seen from outside: an X window on XWayland's display, or a Wayland toplevel in
// the program's own record of its Wayland requests.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "config/application_config.h"
#include "fakes/memory_app_folder.h"
#include "fakes/temporary_folder.h"
#include "platform/gtk/gtk_window.h"
#include "shell/window_layout.h"
#include "shell/window_position.h"
#include "x_probe.h"

extern char** environ;

namespace kolva::real_window {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kTitle = "Quorvantis";

std::string file_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// The environment without the variables named, with the ones given added.
std::vector<std::string> environment(const std::vector<std::string>& dropped,
                                     const std::vector<std::string>& added) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    const bool drop = std::any_of(dropped.begin(), dropped.end(), [&](const std::string& name) {
      return variable.starts_with(name + "=");
    });
    if (!drop) variables.emplace_back(variable);
  }
  variables.insert(variables.end(), added.begin(), added.end());
  return variables;
}

// A process started with the arguments and environment, its standard error written to a file.
class Process {
 public:
  Process(std::vector<std::string> args, std::vector<std::string> variables,
          const fs::path& error_file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> argv, envp;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const bool ended = wait_until([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, 10s);
    if (!ended) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool running() {
    int raw = 0;
    return pid_ > 0 && ::waitpid(pid_, &raw, WNOHANG) == 0;
  }

 private:
  pid_t pid_ = -1;
};

// Weston on a runtime folder of its own, headless, with XWayland on the X display it chose.
class WestonSession {
 public:
  WestonSession() {
    ::chmod(runtime_.path().c_str(), 0700);
    socket_ = "kolva-test-" + std::to_string(::getpid());
    weston_.emplace(std::vector<std::string>{"weston", "--backend=headless-backend.so",
                                             "--xwayland", "--socket=" + socket_, "--width=1920",
                                             "--height=1080", "--log=" + log().string()},
                    environment({"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY", "DISPLAY"},
                                {"XDG_RUNTIME_DIR=" + runtime_.path().string()}),
                    runtime_.path() / "weston.err");
    const std::regex listening("xserver listening on display (:[0-9]+)");
    wait_until(
        [&] {
          std::smatch found;
          const std::string text = file_text(log());
          if (std::regex_search(text, found, listening)) x_display_ = found[1];
          return !x_display_.empty() || !weston_->running();
        },
        20s);
  }

  // The X display XWayland serves, or empty when weston did not offer one.
  const std::string& x_display() const { return x_display_; }
  // Weston's own Wayland display in its runtime folder, or empty when weston did not start.
  std::string wayland_display() const { return x_display_.empty() ? std::string() : socket_; }
  const fs::path& runtime_folder() const { return runtime_.path(); }
  std::string why_not() const {
    return file_text(log()) + file_text(runtime_.path() / "weston.err");
  }

  // The program on this desktop: both displays offered, GDK_BACKEND as given (none: unset).
  Process start_program(const fs::path& config_home, const std::vector<std::string>& added,
                        const fs::path& error_file) {
    std::vector<std::string> variables{"DISPLAY=" + x_display_, "WAYLAND_DISPLAY=" + socket_,
                                       "XDG_RUNTIME_DIR=" + runtime_.path().string(),
                                       "XDG_CONFIG_HOME=" + config_home.string()};
    variables.insert(variables.end(), added.begin(), added.end());
    return Process({KOLVA_PROGRAM},
                   environment({"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME",
                                "GDK_BACKEND", "WAYLAND_DEBUG"},
                               variables),
                   error_file);
  }

 private:
  fs::path log() const { return runtime_.path() / "weston.log"; }

  fakes::TemporaryFolder runtime_;
  std::string socket_;
  std::string x_display_;
  std::optional<Process> weston_;
};

class WaylandSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(weston_.x_display().empty()) << "weston with XWayland did not start:\n"
                                              << weston_.why_not();
  }

  fs::path config_home() const { return home_.path() / "config"; }
  fs::path program_errors() const { return home_.path() / "program.err"; }

  WestonSession weston_;
  fakes::TemporaryFolder home_;
};

TEST_F(WaylandSession, TheWindowOpensOnXWaylandWhenBothAreOffered) {
  Process program = weston_.start_program(config_home(), {}, program_errors());
  XProbe probe(weston_.x_display());
  ASSERT_TRUE(probe.connected());
  std::optional<XWindowId> window;
  ASSERT_TRUE(wait_until(
      [&] {
        window = probe.find_mapped(kTitle);
        return window.has_value() || !program.running();
      },
      30s));
  ASSERT_TRUE(window.has_value()) << "no X window; the program wrote:\n"
                                  << file_text(program_errors());
  const auto geometry = probe.geometry(*window);
  ASSERT_TRUE(geometry.has_value());
  EXPECT_EQ(geometry->width, 420u);
  EXPECT_EQ(geometry->height, 680u);
}

TEST_F(WaylandSession, AGdkBackendTheUserSetWins) {
  // The program's Wayland requests, as libwayland writes them to standard error.
  Process program = weston_.start_program(
      config_home(), {"GDK_BACKEND=wayland", "WAYLAND_DEBUG=client"}, program_errors());
  const auto titled_toplevel = [&] {
    const std::string text = file_text(program_errors());
    const std::string request = ".set_title(\"Quorvantis\")";
    for (auto at = text.find(request); at != std::string::npos; at = text.find(request, at + 1)) {
      const auto line = text.rfind('\n', at);
      const auto start = line == std::string::npos ? 0 : line + 1;
      if (text.compare(text.find_first_not_of("[]0123456789. ->", start), 13, "xdg_toplevel@") == 0)
        return true;
    }
    return false;
  };
  EXPECT_TRUE(wait_until([&] { return titled_toplevel() || !program.running(); }, 30s) &&
              program.running())
      << "no Wayland toplevel";
  XProbe probe(weston_.x_display());
  ASSERT_TRUE(probe.connected());
  EXPECT_FALSE(probe.find_mapped(kTitle).has_value()) << "an X window as well";
}

// The shell's own window as a Wayland toplevel, in this process: GTK opens one display per
// process, so this runs in a process of its own, as CTest runs every test.
class WaylandWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (gdk_display_get_default() != nullptr) {
      opened_elsewhere_ = true;
      return;
    }
    static WestonSession weston;
    if (weston.wayland_display().empty()) return;
    ::setenv("XDG_RUNTIME_DIR", weston.runtime_folder().c_str(), 1);
    ::setenv("WAYLAND_DISPLAY", weston.wayland_display().c_str(), 1);
    gdk_set_allowed_backends("wayland");
    gtk_initialised_ = gtk_init_check(nullptr, nullptr);
  }

  void SetUp() override {
    if (opened_elsewhere_) GTEST_SKIP() << "GTK has opened another display in this process";
    ASSERT_TRUE(gtk_initialised_) << "no Wayland display from weston";
    definition_ = config::main_window_definition();
    window_ = std::make_unique<platform::gtk::GtkShellWindow>(
        definition_, WEBKIT_WEB_VIEW(webkit_web_view_new()));
    window_->show(definition_);
    ASSERT_TRUE(wait_until(
        [&] {
          while (g_main_context_iteration(nullptr, FALSE)) {
          }
          return gtk_widget_get_mapped(GTK_WIDGET(window_->gtk_window()));
        },
        10s));
  }

  void TearDown() override {
    window_.reset();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  static inline bool opened_elsewhere_ = false;
  static inline bool gtk_initialised_ = false;
  config::WindowDefinition definition_;
  std::unique_ptr<platform::gtk::GtkShellWindow> window_;
};

TEST_F(WaylandWindow, TheLayoutWorksAndTheCloseLeavesTheSavedPositionAsItWas) {
  EXPECT_FALSE(window_->position_known());
  // The compositor places the window; the layout still sizes it for every mode.
  ASSERT_TRUE(shell::apply_window_layout(*window_, {}).has_value());
  ASSERT_TRUE(shell::apply_window_layout(*window_, {.expanded = true}).has_value());
  fakes::MemoryAppFolder folder;
  folder.folders.insert(folder.directory);
  folder.files[folder.position_file()] = "[700,300]";
  shell::save_window_position(folder, *window_, platform::WindowEvent::close_requested);
  EXPECT_EQ(folder.files[folder.position_file()], "[700,300]");
}

}  // namespace
}  // namespace kolva::real_window
