// SPDX-License-Identifier: MIT
#pragma once
// Qt Core only: the command-line tool reads its layout here too, so both programs take the
// same locale data and write the same dates.
#include <QLocale>
#include <QString>

#include "platform/application.h"
#include "posix/clock.h"

namespace zorvik::qt {

// The locale's short date, long time (zone letters and all) and the names they use.
inline DateTimeLayout LayoutOf(const QLocale& locale) {
  DateTimeLayout layout;
  const QString date = locale.dateFormat(QLocale::ShortFormat);
  const QString time = locale.timeFormat(QLocale::LongFormat);
  if (!date.isEmpty()) layout.shortDate = date.toStdString();
  if (!time.isEmpty()) layout.longTime = time.toStdString();
  layout.am = locale.amText().toStdString();
  layout.pm = locale.pmText().toStdString();
  for (int m = 1; m <= 12; ++m) {
    layout.monthNames[m - 1] = locale.monthName(m, QLocale::LongFormat).toStdString();
    layout.shortMonthNames[m - 1] = locale.monthName(m, QLocale::ShortFormat).toStdString();
  }
  for (int d = 1; d <= 7; ++d) {
    layout.dayNames[d - 1] = locale.dayName(d, QLocale::LongFormat).toStdString();
    layout.shortDayNames[d - 1] = locale.dayName(d, QLocale::ShortFormat).toStdString();
  }
  return layout;
}

// The user's locale as Qt reads it from the environment: LC_ALL, else LC_TIME, else LANG.
inline DateTimeLayout SystemLayout() { return LayoutOf(QLocale::system()); }

// The clock of both programs: the system's, with the user's locale's layouts (read once).
class LocaleClock final : public posix::SystemClock {
 public:
  LocaleClock() : SystemClock(SystemLayout()) {}
};

}  // namespace zorvik::qt
