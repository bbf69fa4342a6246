// SPDX-License-Identifier: MIT
#pragma once
#include <QString>

#include "platform/application.h"

namespace zorvik::qt {

// Local wall-clock time as days since 1899-12-30; texts in the locale's short date and long
// time layouts, with any time-zone name taken out so the log's line layout never changes.
class QtClock final : public Clock {
 public:
  QtClock();
  double now() const override;
  std::string shortDate(double dateTime) const override;
  std::string longTime(double dateTime) const override;
  int utcOffsetMinutes(double dateTime) const override;
  double monotonicSeconds() const override;

 private:
  QString datePattern_;
  QString timePattern_;
};

}  // namespace zorvik::qt
