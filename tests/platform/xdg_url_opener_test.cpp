#include "platform/linux/xdg_url_opener.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kolva::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Polls `check` every 20 ms for up to 10 s.
template <typename Check>
bool eventually(Check check) {
  for (int i = 0; i < 500; ++i) {
    if (check()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return check();
}

// The process's state letter from /proc (Z for a zombie), or none once it is gone.
std::optional<char> process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return std::nullopt;
  return text[close + 2];
}

// Puts a stand-in xdg-open first on PATH, so no browser starts. By default it records its
// arguments and exits with the status in the file `status`; a test can give it another body.
class XdgUrlOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kolva-xdg-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    write_opener(
        "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$DIR/args\"; done\n"
        "exit $(cat \"$DIR/status\")\n");
    set_status(0);
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    // A stand-in still running (one that writes its pid runs on) ends with the test.
    if (auto pid = started_pid()) ::kill(*pid, SIGKILL);
    ::setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // The stand-in runs `body` with $DIR set to the test's folder.
  void write_opener(const std::string& body) {
    std::ofstream script(dir_ / "xdg-open");
    script << "#!/bin/sh\nDIR='" << dir_.string() << "'\n" << body;
    script.close();
    fs::permissions(dir_ / "xdg-open", fs::perms::owner_all);
  }
  // A stand-in that writes its pid, then runs on as `sleep 30` with the descriptors it was
  // given (0 to 2 on /dev/null, so that it holds no pipe of the test runner).
  void write_running_opener() {
    write_opener(
        "echo $$ > \"$DIR/pid.tmp\"; mv \"$DIR/pid.tmp\" \"$DIR/pid\"\n"
        "exec sleep 30 </dev/null >/dev/null 2>&1\n");
  }
  std::optional<pid_t> started_pid() {
    if (!fs::exists(dir_ / "pid")) return std::nullopt;
    return static_cast<pid_t>(std::stoi(read_text(dir_ / "pid")));
  }
  // The pid of the running stand-in once it has become `sleep`.
  pid_t running_sleep() {
    EXPECT_TRUE(eventually([&] { return started_pid().has_value(); }));
    pid_t pid = started_pid().value_or(-1);
    EXPECT_TRUE(eventually([&] {
      return read_text("/proc/" + std::to_string(pid) + "/cmdline").starts_with("sleep");
    }));
    return pid;
  }
  void set_status(int status) { std::ofstream(dir_ / "status") << status; }
  std::vector<std::string> environment() {
    std::vector<std::string> entries{"PATH=" + dir_.string() + ":" + old_path_};
    return entries;
  }
  linux::XdgUrlOpener opener(std::chrono::milliseconds grace = linux::kOpenerFailureGrace) {
    return linux::XdgUrlOpener(environment(), grace);
  }

  fs::path dir_;
  std::string old_path_;
};

TEST_F(XdgUrlOpenerTest, HandsTheAddressOverAsOneArgumentWithoutAShell) {
  const std::string address = "https://example.test/a?b=$(touch${IFS}x)`id`&c=;'d'";
  EXPECT_TRUE(opener().open_url(address).has_value());
  EXPECT_EQ(read_text(dir_ / "args"), address + "\n");
}

// Within the grace period the exit status tells; a program still running at its end is the
// browser running, and the call returns while it runs on.
TEST_F(XdgUrlOpenerTest, ReportsAFailureThatComesWithinTheGracePeriod) {
  struct Case {
    const char* body;
    std::chrono::milliseconds grace;
    bool opened;
    bool runs_on = false;  // writes its pid and runs on as `sleep 30`
  };
  const Case cases[] = {
      {"exit 0\n", linux::kOpenerFailureGrace, true},
      {"exit 3\n", linux::kOpenerFailureGrace, false},
      {"kill -KILL $$\n", linux::kOpenerFailureGrace, false},
      {"sleep 0.2; exit 4\n", linux::kOpenerFailureGrace, false},
      {"exec </dev/null >/dev/null 2>&1; sleep 3; exit 4\n", 300ms, true},
      {"", 300ms, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    fs::remove(dir_ / "pid");
    if (c.runs_on) {
      write_running_opener();
    } else {
      write_opener(c.body);
    }
    EXPECT_EQ(opener(c.grace).open_url("https://example.test/").has_value(), c.opened);
    if (c.runs_on) {
      pid_t pid = running_sleep();
      auto state = process_state(pid);
      EXPECT_TRUE(state && *state != 'Z') << "the program ended before the call returned";
      ::kill(pid, SIGKILL);
    }
  }
}

TEST_F(XdgUrlOpenerTest, ReportsAnOpenerThatCannotBeStarted) {
  fs::remove(dir_ / "xdg-open");
  ::setenv("PATH", dir_.c_str(), 1);
  EXPECT_FALSE(opener().open_url("https://example.test/").has_value());
}

// The program that runs on is reaped when it ends, long after the call: no zombie is left.
TEST_F(XdgUrlOpenerTest, ReapsAProgramThatEndsAfterTheCall) {
  write_running_opener();
  ASSERT_TRUE(opener(100ms).open_url("https://example.test/").has_value());
  pid_t pid = running_sleep();
  std::this_thread::sleep_for(500ms);  // ends well after the grace period
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_TRUE(eventually([&] { return !process_state(pid).has_value(); }))
      << "state " << process_state(pid).value_or('-');
}

// A descriptor this process opened without close-on-exec (as a library may) stays here.
TEST_F(XdgUrlOpenerTest, TheProgramGetsOnlyStandardInputOutputAndError) {
  int leaked = ::open("/dev/urandom", O_RDONLY);
  ASSERT_GE(leaked, 3);
  write_opener("echo $$ > \"$DIR/pid.tmp\"; mv \"$DIR/pid.tmp\" \"$DIR/pid\"\nexec sleep 30\n");
  ASSERT_TRUE(opener(100ms).open_url("https://example.test/").has_value());
  pid_t pid = running_sleep();
  std::set<std::string> descriptors;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    descriptors.insert(entry.path().filename().string());
  EXPECT_EQ(descriptors, (std::set<std::string>{"0", "1", "2"}));
  ::close(leaked);
}

// The program gets the environment it is given, not this process's, where the rendering
// variables the shell sets for its web process live.
TEST_F(XdgUrlOpenerTest, TheProgramGetsTheEnvironmentItIsGiven) {
  write_opener("env > \"$DIR/env\"\n");
  ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 1);
  ::setenv("LP_NUM_THREADS", "1", 1);
  auto given = environment();
  given.push_back("LP_NUM_THREADS=3");
  given.push_back("KOLVA_USER_CHOICE=kept as set");
  linux::XdgUrlOpener opened(given);
  EXPECT_TRUE(opened.open_url("https://example.test/").has_value());
  ::unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  ::unsetenv("LP_NUM_THREADS");
  std::stringstream lines(read_text(dir_ / "env"));
  std::set<std::string> seen;
  for (std::string line; std::getline(lines, line);) seen.insert(line);
  EXPECT_TRUE(seen.contains("LP_NUM_THREADS=3"));
  EXPECT_TRUE(seen.contains("KOLVA_USER_CHOICE=kept as set"));
  EXPECT_FALSE(std::any_of(seen.begin(), seen.end(), [](const std::string& line) {
    return line.starts_with("WEBKIT_SKIA_ENABLE_CPU_RENDERING=");
  }));
}

TEST_F(XdgUrlOpenerTest, TheUsersEnvironmentLeavesOutThisProgramsLaunchTokens) {
  ::setenv("DESKTOP_STARTUP_ID", "kolva-launch_TIME1", 1);
  ::setenv("XDG_ACTIVATION_TOKEN", "token-1", 1);
  ::setenv("KOLVA_USER_CHOICE", "a=b", 1);
  auto entries = linux::user_environment();
  ::unsetenv("DESKTOP_STARTUP_ID");
  ::unsetenv("XDG_ACTIVATION_TOKEN");
  ::unsetenv("KOLVA_USER_CHOICE");
  auto has = [&](std::string_view prefix) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& entry) { return entry.starts_with(prefix); });
  };
  EXPECT_TRUE(has("KOLVA_USER_CHOICE=a=b"));
  EXPECT_TRUE(has("PATH=" + dir_.string() + ":"));
  EXPECT_FALSE(has("DESKTOP_STARTUP_ID="));
  EXPECT_FALSE(has("XDG_ACTIVATION_TOKEN="));
}

TEST_F(XdgUrlOpenerTest, RefusesAnythingButWebAddresses) {
  for (const char* address : {"file:///etc/passwd", "-h", "javascript:alert(1)", "",
                              "https://a b.test/", "https://a.test/\n"}) {
    SCOPED_TRACE(address);
    EXPECT_FALSE(opener().open_url(address).has_value());
  }
  EXPECT_EQ(read_text(dir_ / "args"), "");
  EXPECT_TRUE(opener().open_url("HTTPS://Example.test/").has_value());
}

}  // namespace
}  // namespace kolva::platform
