/*
 * Counts web-process ends that each follow the previous one within the rule's time.
 */
#include "platform/gtk/web_process_restarts.h"

namespace kolva::platform::gtk {

std::string crash_loop_notice(const CrashLoopRule& rule) {
  return "The page's web process ended " + std::to_string(rule.ends_in_a_row) +
         " times in a row, each within " + std::to_string(rule.within.count()) +
         " s of the one before: the program ends";
}

bool WebProcessRestarts::restart_after_end(Clock::time_point now) {
  const bool soon_after_the_last = last_end_ && now - *last_end_ <= rule_.within;
  // With the default rule, ends at 0 s, 10 s and 20 s count 1, 2 and 3, and the third returns
  // false; a gap over 30 s starts again at 1.
  in_a_row_ = soon_after_the_last ? in_a_row_ + 1 : 1;
  last_end_ = now;
  return in_a_row_ < rule_.ends_in_a_row;
}

}  // namespace kolva::platform::gtk
