// SPDX-License-Identifier: MIT
// The queue's own tries over the fake clock: the waits between failures, the start-over after
// a send that went through, and the tool tip that names the next try.
#include <gtest/gtest.h>

#include <vector>

#include "app/retry.h"
#include "fakes/fakes.h"

namespace zorvik {
namespace {

TEST(RetrySchedule, WaitsGrowToHalfAnHourAndStayThere) {
  test::FakeClock clock;
  RetrySchedule schedule(clock);
  const std::vector<double> waits = {30, 60, 120, 240, 480, 900, 1800, 1800, 1800};
  for (std::size_t i = 0; i < waits.size(); ++i) {
    schedule.Failed();
    clock.advanceSeconds(waits[i] - 1);
    EXPECT_FALSE(schedule.Due()) << "failure " << i + 1 << ", a second early";
    clock.advanceSeconds(1);
    EXPECT_TRUE(schedule.Due()) << "failure " << i + 1 << ", on time";
  }
}

TEST(RetrySchedule, ASendThatGoesThroughStartsTheWaitsOver) {
  test::FakeClock clock;
  RetrySchedule schedule(clock);
  for (int i = 0; i < 5; ++i) schedule.Failed();
  schedule.Reset();
  EXPECT_FALSE(schedule.Due());
  EXPECT_FALSE(schedule.NextTry());
  schedule.Failed();
  clock.advanceSeconds(30);
  EXPECT_TRUE(schedule.Due());
}

TEST(RetrySchedule, TryNowIsDueAtOnceAndAScaleShortensTheWaits) {
  test::FakeClock clock;
  RetrySchedule schedule(clock, 0.1);
  schedule.TryNow();
  EXPECT_TRUE(schedule.Due());
  schedule.Failed();
  clock.advanceSeconds(3);
  EXPECT_TRUE(schedule.Due());
  schedule.Stop();
  EXPECT_FALSE(schedule.Due());
}

TEST(RetrySchedule, TheWallClockSetBackDoesNotStopTheTries) {
  test::FakeClock clock;
  RetrySchedule schedule(clock);
  schedule.Failed();
  clock.nowDays -= 1;  // the user sets the date back a day
  clock.advanceSeconds(30);
  EXPECT_TRUE(schedule.Due());
}

TEST(WaitingTip, NamesTheCountAndTheNextTryInTheLocalesTime) {
  test::FakeClock clock;  // 12:00:00
  RetrySchedule schedule(clock);
  EXPECT_EQ(WaitingTip(clock, 3, schedule.NextTry()), "Zorvik: 3 requests waiting");
  for (int i = 0; i < 6; ++i) schedule.Failed();  // 15 minutes
  EXPECT_EQ(WaitingTip(clock, 3, schedule.NextTry()), "Zorvik: 3 requests waiting, next try 12:15");
  EXPECT_EQ(WaitingTip(clock, 1, schedule.NextTry()), "Zorvik: 1 request waiting, next try 12:15");
  clock.layout.longTime = "h:mm:ss AP";
  clock.advanceSeconds(4 * 3600);
  schedule.Failed();  // half an hour
  EXPECT_EQ(WaitingTip(clock, 2, schedule.NextTry()),
            "Zorvik: 2 requests waiting, next try 4:30 PM");
}

}  // namespace
}  // namespace zorvik
