// SPDX-License-Identifier: MIT
#pragma once
#include "platform/application.h"

namespace zorvik::cli {

// Local time as days since 1899-12-30; texts as dd/mm/yyyy and HH:MM:SS.
class PosixClock : public Clock {
 public:
  double now() const override;
  std::string shortDate(double dateTime) const override;
  std::string longTime(double dateTime) const override;
  int utcOffsetMinutes(double dateTime) const override;
  double monotonicSeconds() const override;
};

}  // namespace zorvik::cli
