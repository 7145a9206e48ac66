#include "platform/linux/xdg_url_opener.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

extern char** environ;

namespace kolva::platform::linux {

namespace {

// The exit status of one started program, filled in by its waiter thread.
struct Ending {
  std::mutex mutex;
  std::condition_variable ended;
  std::optional<int> status;  // waitpid's status; -1 when the program could not be waited for
};

int wait_for_exit(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// Waits for `child` on a thread of its own, which outlives the call when the program runs on.
// Without a thread the calling thread waits for the program to end.
std::shared_ptr<Ending> watch(pid_t child) {
  auto ending = std::make_shared<Ending>();
  auto waiter = [ending, child] {
    int status = wait_for_exit(child);
    std::lock_guard lock(ending->mutex);
    ending->status = status;
    ending->ended.notify_all();
  };
  try {
    std::thread(waiter).detach();
  } catch (const std::system_error&) {
    waiter();
  }
  return ending;
}

bool exited_with_success(int status) {
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts `argv` with `environment` and only descriptors 0 to 2: whatever this process or a
// library opened without close-on-exec stays here.
Result<pid_t> spawn(char* const argv[], const std::vector<std::string>& environment) {
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0)
    return ErrorText("xdg-open could not be started");
  pid_t child = 0;
  int failed = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (failed == 0) failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return ErrorText("xdg-open could not be started");
  return child;
}

}  // namespace

XdgUrlOpener::XdgUrlOpener(std::vector<std::string> environment, std::chrono::milliseconds grace)
    : environment_(std::move(environment)), grace_(grace) {}

Result<void> XdgUrlOpener::open_url(std::string_view address) {
  if (!is_browser_address(address)) return ErrorText("not a web address");
  std::string program = "xdg-open";
  std::string argument(address);
  char* argv[] = {program.data(), argument.data(), nullptr};
  auto child = spawn(argv, environment_);
  if (!child) return child.error();
  auto ending = watch(*child);
  std::unique_lock lock(ending->mutex);
  if (!ending->ended.wait_for(lock, grace_, [&] { return ending->status.has_value(); })) {
    return ok();  // still running: the browser, run by xdg-open itself
  }
  if (!exited_with_success(*ending->status)) return ErrorText("xdg-open failed");
  return ok();
}

std::vector<std::string> user_environment() {
  static constexpr std::array<std::string_view, 2> kLaunchTokens{"DESKTOP_STARTUP_ID=",
                                                                 "XDG_ACTIVATION_TOKEN="};
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    bool token = false;
    for (auto prefix : kLaunchTokens) token = token || text.starts_with(prefix);
    if (!token) entries.emplace_back(text);
  }
  return entries;
}

}  // namespace kolva::platform::linux
