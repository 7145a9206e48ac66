#include "platform/linux/xdg_url_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>

extern char** environ;

namespace kolva::platform::linux {

Result<void> XdgUrlOpener::open_url(std::string_view address) {
  if (!is_browser_address(address)) return ErrorText("not a web address");
  std::string program = "xdg-open";
  std::string argument(address);
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
    return ErrorText("xdg-open could not be started");
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return ErrorText("xdg-open could not be waited for");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return ErrorText("xdg-open failed");
  return ok();
}

}  // namespace kolva::platform::linux
