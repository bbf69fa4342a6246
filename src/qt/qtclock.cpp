// SPDX-License-Identifier: MIT
#include "qt/qtclock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimeZone>

#include "qt/localelayout.h"

namespace zorvik::qt {

namespace {

constexpr double kMsPerDay = kSecondsPerDay * 1000.0;

QDateTime FromDays(double days) {
  // Adding 0.5 before the cast rounds to the nearest millisecond from 1970 on: 25569.5 gives
  // 43200000 ms, noon on 1970-01-01.
  const auto ms = static_cast<qint64>((days - kUnixEpochDays) * kMsPerDay + 0.5);
  return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

}  // namespace

QtClock::QtClock() : layout_(SystemLayout()) {}

double QtClock::now() const {
  const QDateTime local = QDateTime::currentDateTime();
  // The offset turns the UTC count into wall time: at UTC+2, 10:00 UTC counts as 12:00.
  const qint64 ms = local.toMSecsSinceEpoch() + qint64{local.offsetFromUtc()} * 1000;
  return kUnixEpochDays + static_cast<double>(ms) / kMsPerDay;
}

int QtClock::utcOffsetMinutes(double dateTime) const {
  const QDateTime wall = FromDays(dateTime);
  // The same date and time fields, read in the system's zone, give that day's offset, summer time
  // included.
  return QDateTime(wall.date(), wall.time(), QTimeZone::systemTimeZone()).offsetFromUtc() / 60;
}

double QtClock::monotonicSeconds() const {
  // The first call starts the timer, so only differences between readings mean anything.
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

}  // namespace zorvik::qt
