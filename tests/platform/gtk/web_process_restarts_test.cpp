// When the ends of the page's web process make a crash loop.

#include "platform/gtk/web_process_restarts.h"

#include <gtest/gtest.h>

#include <vector>

namespace kolva::platform::gtk {
namespace {

using std::chrono::seconds;

// Each case feeds its end times into one WebProcessRestarts. Gaps of 30 s still count as in a row,
// and gaps of 31 s do not. So 100, 130, 160 refuses the third restart, while 100, 131, 162, 193
// allows all four. The 39 s gap from 101 to 140 starts the count over, and 142 is the third end of
// the new run.
TEST(WebProcessRestarts, TheThirdEndInARowEachSoonAfterTheLastEndsTheProgram) {
  struct Case {
    const char* name;
    std::vector<int> ends_at_s;  // seconds after the program's start
    // Whether restart_after_end allowed each end, in turn.
    std::vector<bool> restarted;
  } cases[] = {
      {"a single end", {100}, {true}},
      {"three ends a second apart", {100, 101, 102}, {true, true, false}},
      {"the last one just within the time", {100, 130, 160}, {true, true, false}},
      {"each a moment too late", {100, 131, 162, 193}, {true, true, true, true}},
      {"a long run between starts the count again",
       {100, 101, 140, 141, 142},
       {true, true, true, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WebProcessRestarts restarts;
    std::vector<bool> restarted;
    for (int at : c.ends_at_s)
      restarted.push_back(
          restarts.restart_after_end(WebProcessRestarts::Clock::time_point(seconds(at))));
    EXPECT_EQ(restarted, c.restarted);
  }
}

}  // namespace
}  // namespace kolva::platform::gtk
