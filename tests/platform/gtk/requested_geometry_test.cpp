// The geometry answered while the window system catches up with the window's moves and resizes:
// sequences of requests and configure reports as a window system delivers them.

#include "platform/gtk/requested_geometry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kolva::platform::gtk {
namespace {

// Each step is one event that run feeds to RequestedGeometry: a size request, a position request,
// a configure report from the window system, or the end of the wait for a report.
struct AskSize {
  PhysicalSize size;
};
struct AskPosition {
  PhysicalPosition position;
};
struct Report {
  WindowGeometry geometry;
};
struct GiveUp {};
using Step = std::variant<AskSize, AskPosition, Report, GiveUp>;

// The window system's state before the first request: expanded at (400, 50).
const WindowGeometry kStart{{400, 50}, {420, 680}};
// A collapse to the card: the size, then the place that keeps the bottom edge and centre.
const PhysicalSize kCardSize{300, 290};
// Worked from kStart, the bottom edge stays at 50 + 680 = 730, so y = 730 - 290 = 440. The centre
// stays at 400 + 420 / 2 = 610, so x = 610 - 300 / 2 = 460.
const PhysicalPosition kCardPlace{460, 440};
const WindowGeometry kCard{kCardPlace, kCardSize};

// One scenario. Its steps run in order from kStart, and `answered` is what pending() must give
// after the last step.
struct Case {
  std::string name;
  std::vector<Step> steps;
  std::optional<WindowGeometry> answered;  // the pending request at the end, or none
};

// Replays the steps against a fresh RequestedGeometry. Each request is passed the geometry last
// reported, which is kStart until a Report step comes. So in the last case, the size asked after
// the drag to (900, 300) comes back placed at (900, 300). A step holds exactly one alternative, so
// one branch runs per step.
std::optional<WindowGeometry> run(const std::vector<Step>& steps) {
  RequestedGeometry requested;
  WindowGeometry system = kStart;  // what the window system last reported
  for (const Step& step : steps) {
    if (const auto* ask = std::get_if<AskSize>(&step)) requested.request_size(ask->size, system);
    if (const auto* ask = std::get_if<AskPosition>(&step)) {
      requested.request_position(ask->position, system);
    }
    // The report is stored before reported() is called, so every later request in the sequence
    // starts from it.
    if (const auto* report = std::get_if<Report>(&step)) {
      system = report->geometry;
      requested.reported(system);
    }
    if (std::holds_alternative<GiveUp>(step)) requested.give_up();
  }
  return requested.pending();
}

TEST(RequestedGeometry, AnswersTheLatestRequestUntilTheWindowSystemSettlesIt) {
  // Equal in value to kStart, but named for the cases where the second request, back to the start,
  // is still the expected answer.
  const WindowGeometry expanded_again{{400, 50}, {420, 680}};
  // The expected answers follow one pattern. A report whose position and size are each either the
  // requested value or the earlier one keeps the request pending. Examples are kStart after a
  // return to it, or the card's size still at the start position. A report with a value that is
  // neither clears the request, as after a drag to (900, 300) or a chosen size of 320 × 300.
  const Case cases[] = {
      {"nothing asked", {}, std::nullopt},
      {"a request for what the window already is", {AskSize{{420, 680}}}, std::nullopt},
      {"size and place asked, nothing reported yet",
       {AskSize{kCardSize}, AskPosition{kCardPlace}},
       kCard},
      {"the request confirmed",
       {AskSize{kCardSize}, AskPosition{kCardPlace}, Report{kCard}},
       std::nullopt},
      {"a report of the state before the request (not caught up yet)",
       {AskSize{kCardSize}, AskPosition{kCardPlace}, Report{kStart}},
       kCard},
      {"the new size reported before the move",
       {AskSize{kCardSize}, AskPosition{kCardPlace}, Report{{kStart.position, kCardSize}}},
       kCard},
      {"an older request confirmed after a newer one was made",
       {AskSize{kCardSize}, AskPosition{kCardPlace}, AskSize{{420, 680}}, AskPosition{{400, 50}},
        Report{kCard}},
       expanded_again},
      {"the newer place with the older size, then the older request again",
       {AskSize{kCardSize}, AskPosition{kCardPlace}, AskSize{{420, 680}}, AskPosition{{400, 50}},
        Report{{{400, 50}, kCardSize}}, Report{kCard}},
       expanded_again},
      {"the newer request confirmed after the older ones",
       {AskSize{kCardSize}, AskPosition{kCardPlace}, AskSize{{420, 680}}, AskPosition{{400, 50}},
        Report{kCard}, Report{expanded_again}},
       std::nullopt},
      {"asked back to where it stood: a report of that state may be of the state before",
       {AskSize{kCardSize}, AskPosition{kCardPlace}, AskSize{{420, 680}}, AskPosition{{400, 50}},
        Report{kStart}},
       expanded_again},
      {"asked back to where it stood, that state reported before and after the one on the way",
       {AskSize{kCardSize}, AskPosition{kCardPlace}, AskSize{{420, 680}}, AskPosition{{400, 50}},
        Report{kStart}, Report{kCard}, Report{expanded_again}},
       std::nullopt},
      {"the same request twice (the page's pair of calls), then its report",
       {AskSize{kCardSize}, AskPosition{kCardPlace}, AskSize{kCardSize}, AskPosition{kCardPlace},
        Report{kCard}},
       std::nullopt},
      {"the user dragged the window before the report",
       {AskSize{kCardSize}, AskPosition{kCardPlace}, Report{{{900, 300}, kCardSize}}},
       std::nullopt},
      {"the window manager chose another size",
       {AskSize{kCardSize}, AskPosition{kCardPlace}, Report{{kCardPlace, {320, 300}}}},
       std::nullopt},
      {"the window manager keeps the old size without saying so",
       {AskSize{kCardSize}, AskPosition{kCardPlace}, Report{{kCardPlace, kStart.size}}},
       kCard},
      {"the window manager kept the old size without saying so, until the wait is over",
       {AskSize{kCardSize}, AskPosition{kCardPlace}, Report{{kCardPlace, kStart.size}}, GiveUp{}},
       std::nullopt},
      {"a request after a drag starts from the dragged place",
       {AskSize{kCardSize}, Report{{{900, 300}, kCardSize}}, AskSize{{420, 680}}},
       WindowGeometry{{900, 300}, {420, 680}}},
  };
  // SCOPED_TRACE puts the case name in any failure. The ASSERT ends the whole test at the first
  // case whose answer is present or absent against expectation, and it guards the dereference of
  // both optionals below.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answered = run(c.steps);
    ASSERT_EQ(answered.has_value(), c.answered.has_value());
    if (answered) {
      EXPECT_EQ(answered->position, c.answered->position);
      EXPECT_EQ(answered->size, c.answered->size);
    }
  }
}

}  // namespace
}  // namespace kolva::platform::gtk
