#pragma once
// The Linux URL opener: xdg-open started directly (no shell) with the address as its one
// argument, with the user's own environment and only standard input, output and error.
//
// xdg-open hands the address to the desktop's opener and ends, except on a desktop it does not
// recognise (a bare window manager), where it runs the browser itself and ends only when the
// browser does. So its exit is awaited for a short grace period only: an exit with a failure
// status within it is a failure (no browser, no handler, no display), and a program still
// running at its end counts as the browser running. A waiter thread reaps the program whenever
// it ends, so none is left behind as a zombie.

#include <chrono>
#include <string>
#include <vector>

#include "platform/url_opener.h"

namespace kolva::platform::linux {

// How long xdg-open's exit status still counts. Its slowest failure is the search for a browser
// on a desktop it does not recognise, which took 1.0 to 2.0 s at a load of 20 on eight cores.
// Waiting longer would only delay the answer, most visibly the sign-in code, which the page shows
// once the approval page has been handed over.
inline constexpr std::chrono::milliseconds kOpenerFailureGrace{2000};

class XdgUrlOpener final : public UrlOpener {
 public:
  // `environment` (NAME=VALUE entries) is the environment the program was started with, as
  // `user_environment` captured it: the opened browser gets it, not what the program has since
  // set for itself.
  explicit XdgUrlOpener(std::vector<std::string> environment,
                        std::chrono::milliseconds grace = kOpenerFailureGrace);

  // Blocks the calling thread for up to the grace period.
  Result<void> open_url(std::string_view address) override;

 private:
  std::vector<std::string> environment_;
  std::chrono::milliseconds grace_;
};

// This process's environment now, for the programs it starts; the program captures it before
// it changes its own. Launch tokens (DESKTOP_STARTUP_ID, XDG_ACTIVATION_TOKEN) are left out:
// they announce this program's own start (GTK takes the first out of the environment as it
// opens the display), and a program started later must not present them as its own.
std::vector<std::string> user_environment();

}  // namespace kolva::platform::linux
