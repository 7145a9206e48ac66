// The saved window position across runs of the real program on an X display: the program is
// started, its window found, moved and closed from outside as a user would, and started again.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/temporary_folder.h"
#include "x_probe.h"

extern char** environ;

namespace kolva::real_window {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using fakes::TemporaryFolder;

constexpr const char* kTitle = "Quorvantis";

// One run of the program on the display, with its own XDG config home.
class Program {
 public:
  Program(const std::string& display, const fs::path& config_home) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view variable(*entry);
      if (variable.starts_with("XDG_CONFIG_HOME=") || variable.starts_with("DISPLAY=")) continue;
      variables.emplace_back(variable);
    }
    variables.push_back("XDG_CONFIG_HOME=" + config_home.string());
    variables.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string path = KOLVA_PROGRAM;
    char* argv[] = {path.data(), nullptr};
    if (::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }

  // The exit status once the process has ended, or none when it still runs after the limit.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit) {
    std::optional<int> status;
    wait_until(
        [&] {
          int raw = 0;
          if (::waitpid(pid_, &raw, WNOHANG) != pid_) return false;
          pid_ = -1;
          status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
          return true;
        },
        limit);
    return status;
  }

  bool running() {
    int raw = 0;
    return pid_ > 0 && ::waitpid(pid_, &raw, WNOHANG) == 0;
  }

 private:
  pid_t pid_ = -1;
};

std::optional<std::string> file_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

class ProgramPosition : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(probe_.connected());
  }

  Program start() { return Program(display_.name(), config_home()); }

  fs::path position_file() const { return config_home() / "io.quorvantis.kolva" / "position.json"; }
  fs::path config_home() const { return home_.path() / "config"; }

  // The program's window once it is shown at its configured size.
  std::optional<XWindowId> window_of(Program& program) {
    std::optional<XWindowId> window;
    wait_until(
        [&] {
          window = probe_.find_mapped(kTitle);
          return (window && size_of(*window) == std::pair(420u, 680u)) || !program.running();
        },
        30s);
    if (window && size_of(*window) != std::pair(420u, 680u)) window.reset();
    return window;
  }

  std::pair<unsigned, unsigned> size_of(XWindowId window) {
    const auto geometry = probe_.geometry(window).value_or(XGeometry{});
    return {geometry.width, geometry.height};
  }

  // Waits until the page has drawn in the window: it has set the window's mode by then.
  bool page_drawn(XWindowId window) {
    return wait_until([&] { return probe_.drawn_in(window); }, 30s);
  }

  // Waits until the window stands at the point (and has stayed there a moment).
  bool settles_at(XWindowId window, int x, int y) {
    const auto there = [&] {
      const auto geometry = probe_.geometry(window);
      return geometry && geometry->x == x && geometry->y == y;
    };
    return wait_until(there, 10s) && !wait_until([&] { return !there(); }, 300ms);
  }

  // Closes as a window manager's close button does; the program must end with status 0.
  void close_and_expect_exit(Program& program, XWindowId window) {
    ASSERT_TRUE(probe_.send_close_request(window));
    EXPECT_EQ(program.wait_for_exit(20s), std::optional<int>(0));
  }

  PrivateDisplay display_;
  XProbe probe_{display_.name().empty() ? std::string("none:") : display_.name()};
  TemporaryFolder home_;
};

TEST_F(ProgramPosition, APositionSavedAtCloseComesBackAtTheNextStart) {
  {
    Program first = start();
    ASSERT_TRUE(first.started());
    const auto window = window_of(first);
    ASSERT_TRUE(window.has_value()) << "the first start shows the window";
    EXPECT_FALSE(fs::exists(config_home())) << "nothing is written before the first close";
    probe_.move(*window, 300, 200);
    ASSERT_TRUE(settles_at(*window, 300, 200));
    close_and_expect_exit(first, *window);
  }
  EXPECT_EQ(file_text(position_file()), std::optional<std::string>("[300,200]"));

  Program second = start();
  ASSERT_TRUE(second.started());
  const auto window = window_of(second);
  ASSERT_TRUE(window.has_value());
  EXPECT_TRUE(settles_at(*window, 300, 200));
  close_and_expect_exit(second, *window);
  EXPECT_EQ(file_text(position_file()), std::optional<std::string>("[300,200]"));
}

TEST_F(ProgramPosition, APointOnNoMonitorIsSavedAndIgnoredAtTheNextStart) {
  XGeometry placed;
  {
    Program first = start();
    ASSERT_TRUE(first.started());
    const auto window = window_of(first);
    ASSERT_TRUE(window.has_value());
    placed = probe_.geometry(*window).value_or(XGeometry{});
    // The page asks for its window mode before it first draws, and that layout keeps the window
    // on its monitor; a window moved off every monitor before it would be brought back.
    ASSERT_TRUE(page_drawn(*window)) << "the page draws in the window";
    probe_.move(*window, 5000, -3000);
    ASSERT_TRUE(settles_at(*window, 5000, -3000));
    close_and_expect_exit(first, *window);
  }
  EXPECT_EQ(file_text(position_file()), std::optional<std::string>("[5000,-3000]"));

  Program second = start();
  const auto window = window_of(second);
  ASSERT_TRUE(window.has_value());
  EXPECT_TRUE(settles_at(*window, placed.x, placed.y)) << "where the shell places a new window";
  close_and_expect_exit(second, *window);
}

TEST_F(ProgramPosition, ADamagedFileNeverHindersStartUp) {
  const std::string damaged[] = {"[300,200", "\xEF\xBB\xBF[300,200]", "[300,200,1]", ""};
  for (const auto& content : damaged) {
    SCOPED_TRACE(content);
    fs::create_directories(position_file().parent_path());
    std::ofstream(position_file(), std::ios::binary) << content;
    Program program = start();
    const auto window = window_of(program);
    ASSERT_TRUE(window.has_value()) << "the program starts and shows its window";
    close_and_expect_exit(program, *window);
  }
}

TEST_F(ProgramPosition, AFailedSaveNeverPreventsTheClose) {
  // The config home is a file, so the application's folder cannot be made.
  std::ofstream(config_home()) << "not a folder";
  Program program = start();
  const auto window = window_of(program);
  ASSERT_TRUE(window.has_value());
  close_and_expect_exit(program, *window);
  EXPECT_EQ(file_text(config_home()), std::optional<std::string>("not a folder"));
}

}  // namespace
}  // namespace kolva::real_window
