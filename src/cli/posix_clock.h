// SPDX-License-Identifier: MIT
#pragma once
#include "platform/application.h"

namespace zorvik::cli {

// Local time as days since 1899-12-30 from the system; the date and time layouts of the
// user's locale (LC_ALL, LC_TIME, LANG) from Qt Core's locale data, as the tray program has them.
class PosixClock : public Clock {
 public:
  PosixClock();
  double now() const override;
  const DateTimeLayout& dateTimeLayout() const override { return layout_; }
  int utcOffsetMinutes(double dateTime) const override;
  double monotonicSeconds() const override;

 private:
  DateTimeLayout layout_;
};

}  // namespace zorvik::cli
