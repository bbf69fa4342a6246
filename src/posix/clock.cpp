// SPDX-License-Identifier: MIT
#include "posix/clock.h"

#include <time.h>

#include <cmath>
#include <utility>

namespace zorvik::posix {

namespace {

constexpr double kMsPerDay = kSecondsPerDay * 1000.0;

// The local zone's offset from UTC at a moment, and whether it is summer time.
struct Offset {
  long seconds = 0;
  bool summer = false;
};
// False, and *offset as it was, when the C library cannot tell.
bool OffsetAt(time_t t, Offset* offset) {
  tm local{};
  if (localtime_r(&t, &local) == nullptr) return false;
  *offset = {local.tm_gmtoff, local.tm_isdst > 0};
  return true;
}

}  // namespace

double LocalDays(std::int64_t unixMs, long utcOffsetSeconds) {
  const std::int64_t localMs = unixMs + std::int64_t{utcOffsetSeconds} * 1000;
  return kUnixEpochDays + static_cast<double>(localMs) / kMsPerDay;
}

SystemClock::SystemClock(DateTimeLayout layout) : layout_(std::move(layout)) {}

double SystemClock::now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  Offset offset;  // UTC where the C library cannot tell
  OffsetAt(ts.tv_sec, &offset);
  const std::int64_t ms = std::int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
  return LocalDays(ms, offset.seconds);
}

int SystemClock::utcOffsetMinutes(double dateTime) const {
  // The wall-clock time as if it were UTC, to the millisecond, then to its second.
  const double ms = (dateTime - kUnixEpochDays) * kMsPerDay + 0.5;
  if (!std::isfinite(ms) || std::fabs(ms) > 1e18) return 0;
  const auto wallMs = static_cast<std::int64_t>(ms);
  const auto wall = static_cast<time_t>(wallMs / 1000 - (wallMs % 1000 < 0 ? 1 : 0));
  // The zone's offsets a day either side; the wall time holds under one of them, or (when the
  // clocks skip or repeat it) under both or neither.
  Offset before, after, at;
  if (!OffsetAt(wall - kSecondsPerDay, &before) || !OffsetAt(wall + kSecondsPerDay, &after))
    return 0;
  const auto holds = [&](const Offset& o) {
    return OffsetAt(wall - o.seconds, &at) && at.seconds == o.seconds;
  };
  const bool underBefore = holds(before),
             underAfter = before.seconds != after.seconds && holds(after);
  const Offset* chosen = &before;
  if (underAfter && !underBefore) {
    chosen = &after;
  } else if (underBefore == underAfter && before.seconds != after.seconds) {
    // Skipped or repeated: as Qt's time zones read it, which the tray program used first.
    if (before.summer != after.summer)
      chosen = before.summer ? &after : &before;
    else if (after.seconds < before.seconds)
      chosen = &after;
  }
  return static_cast<int>(chosen->seconds / 60);
}

double SystemClock::monotonicSeconds() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace zorvik::posix
