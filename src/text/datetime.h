// SPDX-License-Identifier: MIT
#pragma once
#include <array>
#include <string>

#include "platform/application.h"

namespace zorvik {

// The date-time (days since 1899-12-30, local) in pattern, with DateTimeLayout's letters and
// the names of layout; digits are ASCII, a time zone is left out (see WithoutTimeZone).
std::string FormatDateTime(const std::string& pattern, const DateTimeLayout& layout,
                           double dateTime);

// The pattern without its time zone: the zone's letters, the brackets that hold only them,
// and the blanks and comma that part them from the rest.
std::string WithoutTimeZone(const std::string& pattern);

// The user's short date, a blank, and the long time: how the debug log and the history
// stamp a line, the same text whichever front end runs.
std::string ShortDateLongTime(const Clock& clock, double dateTime);

// ShortDateLongTime for a caller that stamps many lines, such as the debug log: the text of
// one second (of one millisecond where the layout shows milliseconds) is made once.
class StampCache {
 public:
  const std::string& Stamp(const Clock& clock, double dateTime);

 private:
  // Whether layout gives the text that layout_ gives: the same patterns, and the same names
  // and AM/PM texts where the patterns show them.
  bool SameText(const DateTimeLayout& layout) const;

  bool valid_ = false;
  long long key_ = 0;                 // the second, or the millisecond, that text_ shows
  bool byMs_ = false;                 // the layout shows milliseconds
  bool byPeriod_ = false;             // ... AM/PM texts
  std::array<bool, 4> byNames_ = {};  // ... short and long names of months, then of days
  DateTimeLayout layout_;
  std::string text_;
};

}  // namespace zorvik
