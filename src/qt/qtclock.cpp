// SPDX-License-Identifier: MIT
#include "qt/qtclock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QTimeZone>

namespace zorvik::qt {

namespace {

constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 in days since 1899-12-30
constexpr double kMsPerDay = 86400000.0;

QDateTime FromDays(double days) {
  const auto ms = static_cast<qint64>((days - kUnixEpochDays) * kMsPerDay + 0.5);
  return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

QString WithoutZone(QString pattern) {
  QString out;
  bool quoted = false;
  for (const QChar c : pattern) {
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u't') continue;
    out += c;
  }
  return out.trimmed();
}

}  // namespace

QtClock::QtClock()
    : datePattern_(QLocale::system().dateFormat(QLocale::ShortFormat)),
      timePattern_(WithoutZone(QLocale::system().timeFormat(QLocale::LongFormat))) {
  if (datePattern_.isEmpty()) datePattern_ = QStringLiteral("dd/MM/yyyy");
  if (timePattern_.isEmpty()) timePattern_ = QStringLiteral("HH:mm:ss");
}

double QtClock::now() const {
  const QDateTime local = QDateTime::currentDateTime();
  const qint64 ms = local.toMSecsSinceEpoch() + qint64{local.offsetFromUtc()} * 1000;
  return kUnixEpochDays + static_cast<double>(ms) / kMsPerDay;
}

std::string QtClock::shortDate(double dateTime) const {
  return QLocale::system().toString(FromDays(dateTime).date(), datePattern_).toStdString();
}

std::string QtClock::longTime(double dateTime) const {
  return QLocale::system().toString(FromDays(dateTime).time(), timePattern_).toStdString();
}

int QtClock::utcOffsetMinutes(double dateTime) const {
  const QDateTime wall = FromDays(dateTime);
  return QDateTime(wall.date(), wall.time(), QTimeZone::systemTimeZone()).offsetFromUtc() / 60;
}

double QtClock::monotonicSeconds() const {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

}  // namespace zorvik::qt
