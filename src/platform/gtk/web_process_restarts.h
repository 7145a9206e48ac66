#pragma once
// When the page's web process ends on its own (a crash, the memory limit, a kill), the shell
// loads the page again in the same window. A process that keeps ending right after it has been
// replaced is a crash loop: the program then ends instead of loading the page for ever.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace kolva::platform::gtk {

// A crash loop: the web process ends for the third time in a row, each end within 30 s of the
// one before. A page that runs longer than that between two ends starts the count again.
struct CrashLoopRule {
  std::size_t ends_in_a_row = 3;
  std::chrono::seconds within{30};
};
inline constexpr CrashLoopRule kCrashLoop{};

// The one line written to standard error when a crash loop ends the program.
std::string crash_loop_notice(const CrashLoopRule& rule);

// The ends of one window's web process so far.
class WebProcessRestarts {
 public:
  using Clock = std::chrono::steady_clock;

  explicit WebProcessRestarts(CrashLoopRule rule = kCrashLoop) : rule_(rule) {}

  // Counts an end of the web process at `now`: true when the page is to be loaded again, false
  // when this end completes a crash loop.
  bool restart_after_end(Clock::time_point now);

 private:
  CrashLoopRule rule_;
  std::size_t in_a_row_ = 0;
  std::optional<Clock::time_point> last_end_;
};

}  // namespace kolva::platform::gtk
