// SPDX-License-Identifier: MIT
#include "cli/posix_clock.h"

#include <time.h>

#include <cmath>

#include "qt/localelayout.h"

namespace zorvik::cli {

namespace {

// The broken-down time of a local date-time (the days already hold the local offset).
tm Parts(double dateTime) {
  // Rounded because a fraction of a day is seldom exact in a double: a time stored a hair below a
  // full second would otherwise lose that second.
  const double seconds = std::round((dateTime - kUnixEpochDays) * kSecondsPerDay);
  tm parts{};
  // Converting such a value to time_t could be undefined, so NaN, infinities and huge values give
  // an all-zero tm.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) return parts;
  const time_t t = static_cast<time_t>(seconds);
  gmtime_r(&t, &parts);
  return parts;
}

}  // namespace

PosixClock::PosixClock() : layout_(qt::SystemLayout()) {}

double PosixClock::now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // Adding the zone's offset makes the count local time, which Parts relies on when it uses
  // gmtime_r.
  const double secs = static_cast<double>(ts.tv_sec) + static_cast<double>(local.tm_gmtoff) +
                      static_cast<double>(ts.tv_nsec) / 1e9;
  return kUnixEpochDays + secs / kSecondsPerDay;
}

int PosixClock::utcOffsetMinutes(double dateTime) const {
  tm parts = Parts(dateTime);
  parts.tm_isdst = -1;  // the zone's rules decide
  const time_t t = mktime(&parts);
  tm local{};
  // A time that mktime cannot convert counts as offset 0.
  if (t == static_cast<time_t>(-1) || localtime_r(&t, &local) == nullptr) return 0;
  // From seconds to minutes: 7200 gives 120.
  return static_cast<int>(local.tm_gmtoff / 60);
}

double PosixClock::monotonicSeconds() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace zorvik::cli
