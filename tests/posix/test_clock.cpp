// SPDX-License-Identifier: MIT
// The clock of both programs: its days of known moments and of now, the texts they make, and
// the zone's offset at a local time, also where the clocks skip or repeat an hour.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "posix/clock.h"
#include "text/datetime.h"

namespace zorvik::posix {
namespace {

// Sets TZ for one test and puts the old value back.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedZone() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  std::optional<std::string> old_;
};

constexpr std::int64_t kChristmasEveMs = 1798121386000;  // 24/12/2026 14:09:46 UTC
constexpr double kChristmasEve = 46380 + (14 * 3600 + 9 * 60 + 46) / 86400.0;  // its days

TEST(SystemClock, DaysOfKnownMoments) {
  EXPECT_EQ(LocalDays(0, 0), 25569.0);
  EXPECT_EQ(LocalDays(-86400000, 0), 25568.0);
  EXPECT_DOUBLE_EQ(LocalDays(kChristmasEveMs, 0), kChristmasEve);
  EXPECT_DOUBLE_EQ(LocalDays(kChristmasEveMs, 3600), kChristmasEve + 1 / 24.0);
  EXPECT_DOUBLE_EQ(LocalDays(kChristmasEveMs, -(5 * 3600 + 1800)), kChristmasEve - 5.5 / 24);
}

// Whole seconds, as the tray program has always written them: a moment's milliseconds never
// carry it into the next second.
TEST(SystemClock, TextsOfAMomentInTheLayoutsItIsGiven) {
  const SystemClock plain;  // dd/MM/yyyy HH:mm:ss
  EXPECT_EQ(ShortDateLongTime(plain, LocalDays(kChristmasEveMs, 0)), "24/12/2026 14:09:46");
  EXPECT_EQ(ShortDateLongTime(plain, LocalDays(kChristmasEveMs + 999, 0)), "24/12/2026 14:09:46");
  EXPECT_EQ(ShortDateLongTime(plain, LocalDays(kChristmasEveMs, 10L * 3600)),
            "25/12/2026 00:09:46");
  DateTimeLayout layout;
  layout.shortDate = "yyyy-MM-dd";
  layout.longTime = "h:mm:ss AP";
  const SystemClock american(layout);
  EXPECT_EQ(american.dateTimeLayout().longTime, "h:mm:ss AP");
  EXPECT_EQ(ShortDateLongTime(american, LocalDays(kChristmasEveMs, 0)), "2026-12-24 2:09:46 PM");
}

std::int64_t RealtimeMs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return std::int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

TEST(SystemClock, NowIsTheSystemsTimeInTheLocalZone) {
  const struct {
    const char* zone;
    long offset;
  } zones[] = {{"UTC0", 0}, {"IST-5:30", 5L * 3600 + 1800}, {"EST5", -5L * 3600}};
  for (const auto& z : zones) {
    SCOPED_TRACE(z.zone);
    const ScopedZone zone(z.zone);
    const SystemClock clock;
    const std::int64_t before = RealtimeMs();
    const double now = clock.now();
    const std::int64_t after = RealtimeMs();
    EXPECT_GE(now, LocalDays(before, z.offset));
    EXPECT_LE(now, LocalDays(after, z.offset));
  }
}

TEST(SystemClock, MonotonicSecondsGoOn) {
  const SystemClock clock;
  const double first = clock.monotonicSeconds();
  ::usleep(20000);
  const double later = clock.monotonicSeconds() - first;
  EXPECT_GE(later, 0.015);
  EXPECT_LT(later, 10.0);
}

struct OffsetCase {
  const char* name;
  const char* zone;  // POSIX rules, so no zone database is needed
  double localDays;
  int offset;
};

class ClockOffset : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(ClockOffset, IsTheZonesAtThatLocalTime) {
  const ScopedZone zone(GetParam().zone);
  const SystemClock clock;
  EXPECT_EQ(clock.utcOffsetMinutes(GetParam().localDays), GetParam().offset);
}

constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
// Summer is the standard time and winter the other, as Irish time is written.
constexpr const char* kIrish = "IST-1GMT0,M10.5.0,M3.5.0/1";
constexpr double kSecond = 1 / 86400.0;
INSTANTIATE_TEST_SUITE_P(
    Zones, ClockOffset,
    ::testing::Values(
        OffsetCase{"Utc", "UTC0", 45306.5, 0},
        OffsetCase{"WinterInCentralEurope", kCentralEurope, 45306.5, 60},
        OffsetCase{"SummerInCentralEurope", kCentralEurope, 45488.5, 120},
        // 31/03/2024: summer time from 02:00, when the clocks go on to 03:00.
        OffsetCase{"DaySummerTimeStarts", kCentralEurope, 45382.5, 120},
        OffsetCase{"LastSecondBeforeSummerTime", kCentralEurope, 45382 + 2 / 24.0 - kSecond, 60},
        OffsetCase{"SkippedHourIsStandardTime", kCentralEurope, 45382 + 2.5 / 24, 60},
        OffsetCase{"FirstSecondOfSummerTime", kCentralEurope, 45382 + 3 / 24.0, 120},
        // 27/10/2024: at 03:00 the clocks go back to 02:00.
        OffsetCase{"RepeatedHourIsStandardTime", kCentralEurope, 45592 + 2.5 / 24, 60},
        OffsetCase{"AfterTheRepeatedHour", kCentralEurope, 45592 + 3 / 24.0, 60},
        OffsetCase{"SkippedHourOfIrishTime", kIrish, 45382 + 1.5 / 24, 60},
        OffsetCase{"RepeatedHourOfIrishTime", kIrish, 45592 + 1.5 / 24, 60},
        OffsetCase{"IrishWinter", kIrish, 45306.5, 0},
        OffsetCase{"HalfHourAhead", "IST-5:30", 45306.5, 330},
        OffsetCase{"Behind", "EST5", 45306.5, -300},
        OffsetCase{"NoDateTime", kCentralEurope, 1e300, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// Where the zone moves for good and both sides are standard time, the smaller offset: Moscow
// went from +4 to +3 on 26/10/2014 at 02:00, so 01:30 came twice.
TEST(ClockOffset, ARepeatedHourBetweenTwoStandardTimesIsTheSmallerOffset) {
  if (::access("/usr/share/zoneinfo/Europe/Moscow", R_OK) != 0) GTEST_SKIP() << "no zone database";
  const ScopedZone zone("Europe/Moscow");
  const SystemClock clock;
  EXPECT_EQ(clock.utcOffsetMinutes(41938 + 1.5 / 24), 180);
  EXPECT_EQ(clock.utcOffsetMinutes(41937.5), 240);
  EXPECT_EQ(clock.utcOffsetMinutes(41938.5), 180);
}

// A zone without summer time, so no hour of the year is ambiguous.
TEST(ClockOffset, OfNowMatchesTheSystems) {
  const ScopedZone zone("IST-5:30");
  const SystemClock clock;
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  EXPECT_EQ(clock.utcOffsetMinutes(clock.now()), local.tm_gmtoff / 60);
}

}  // namespace
}  // namespace zorvik::posix
