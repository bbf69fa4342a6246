// SPDX-License-Identifier: MIT
#pragma once
#include "platform/application.h"

namespace zorvik::qt {

// Local wall-clock time as days since 1899-12-30, and the user's locale's date and time layouts
// (read once, at the start).
class QtClock final : public Clock {
 public:
  QtClock();
  double now() const override;
  const DateTimeLayout& dateTimeLayout() const override { return layout_; }
  int utcOffsetMinutes(double dateTime) const override;
  double monotonicSeconds() const override;

 private:
  DateTimeLayout layout_;
};

}  // namespace zorvik::qt
