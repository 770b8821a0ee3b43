/*
 * Feeds scripted series of process ends to a PageRestarts and checks what it decides at each:
 * whether to restart and after what delay. The times are handed in as offsets that expect_steps
 * turns into time points, so nothing here sleeps. The object remembers earlier restarts, so the
 * steps of a table must stand in time order and each expectation rests on the steps before it.
 */
#include "platform/shell/page_restarts.hpp"

#include <gtest/gtest.h>

namespace tervalon::shell {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct Step {
  seconds at;        // since the first end
  bool restart;      // what the window does
  milliseconds delay;
};

// Ends of the web process one after another, and what the window does at each.
void expect_steps(const std::vector<Step>& steps, PageRestarts& restarts) {
  const auto start = PageRestarts::Clock::time_point{} + std::chrono::hours(1);
  for (const Step& step : steps) {
    const auto decision = restarts.on_process_end(start + step.at);
    EXPECT_EQ(decision.restart, step.restart) << "at " << step.at.count() << " s";
    // A refused restart has no delay to compare, so those steps leave theirs as {}.
    if (step.restart) EXPECT_EQ(decision.delay, step.delay) << "at " << step.at.count() << " s";
  }
}

TEST(PageRestarts, RestartsABoundedNumberOfTimesWithinAMinuteThenStops) {
  PageRestarts restarts;
  expect_steps({{seconds(0), true, milliseconds(0)},
                {seconds(1), true, milliseconds(1000)},
                {seconds(3), true, milliseconds(2000)},
                {seconds(6), false, {}},
                {seconds(30), false, {}}},
               restarts);
}

TEST(PageRestarts, EndsMoreThanAMinuteApartEachRestartAtOnce) {
  PageRestarts restarts;
  // Exactly 60 s is the edge: a restart that old no longer counts, or the second step would expect
  // 1000 ms.
  expect_steps({{seconds(0), true, milliseconds(0)},
                {seconds(60), true, milliseconds(0)},
                {seconds(120), true, milliseconds(0)},
                {seconds(180), true, milliseconds(0)}},
               restarts);
}

TEST(PageRestarts, OldRestartsLeaveTheCountAsAMinutePasses) {
  PageRestarts restarts;
  // At 55 s the restarts at 0, 40 and 50 s fill the limit of three. At 61 s only those at 40 and
  // 50 s count, so the delay is again that of a third restart. The refused end at 55 s is not
  // counted, or 61 s would be refused too.
  expect_steps({{seconds(0), true, milliseconds(0)},
                {seconds(40), true, milliseconds(1000)},
                {seconds(50), true, milliseconds(2000)},
                {seconds(55), false, {}},
                // The first restart is over a minute old: one more is allowed.
                {seconds(61), true, milliseconds(2000)},
                {seconds(62), false, {}}},
               restarts);
}

TEST(PageRestarts, TryingAgainStartsAFreshCount) {
  PageRestarts restarts;
  expect_steps({{seconds(0), true, milliseconds(0)},
                {seconds(1), true, milliseconds(1000)},
                {seconds(2), true, milliseconds(2000)},
                {seconds(3), false, {}}},
               restarts);
  restarts.clear();
  expect_steps({{seconds(4), true, milliseconds(0)}, {seconds(5), true, milliseconds(1000)}}, restarts);
}

}  // namespace
}  // namespace tervalon::shell
