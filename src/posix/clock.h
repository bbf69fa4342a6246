// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

#include "platform/application.h"

namespace zorvik::posix {

// The program's days (local) of a moment given in milliseconds since 1970 (UTC) and the
// local zone's offset from UTC at it.
double LocalDays(std::int64_t unixMs, long utcOffsetSeconds);

// The system's clock for both programs: the wall clock to the millisecond in the C library's
// local zone (TZ), the monotonic clock, and the layouts it is given (the front end reads them
// from the user's locale).
class SystemClock : public Clock {
 public:
  explicit SystemClock(DateTimeLayout layout = {});
  double now() const override;
  const DateTimeLayout& dateTimeLayout() const override { return layout_; }
  // A local time that the clocks skip or pass twice (summer time begins or ends) is read as
  // standard time; where both offsets are alike in that, by the smaller one.
  int utcOffsetMinutes(double dateTime) const override;
  double monotonicSeconds() const override;

 private:
  DateTimeLayout layout_;
};

}  // namespace zorvik::posix
