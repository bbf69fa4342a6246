// SPDX-License-Identifier: MIT
#pragma once
#include <array>
#include <string>
#include <vector>

namespace zorvik {

class Application {
 public:
  virtual ~Application() = default;
  // Let pending window messages run (the re-entrancy the program is built around).
  virtual void processMessages() = 0;
  // Leave the event loop; the shutdown steps then run.
  virtual void terminate() = 0;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The contents as 8-bit text, lines ended by CR LF; empty when it holds no text.
  virtual std::string text() = 0;
  virtual void clear() = 0;
};

class TaskIcon {
 public:
  virtual ~TaskIcon() = default;
  virtual void setBright(bool bright) = 0;
  virtual void setToolTip(const std::string& tip) = 0;
  virtual void setActive(bool active) = 0;
};

// How the user's locale writes a short date and a long time. The patterns use these letters
// (other characters stand for themselves; text in single quotes as it is, '' a quote):
// d dd the day, ddd dddd its short and long name; M MM the month, MMM MMMM its names;
// yy yyyy the year; H HH the hour 0-23; h hh 1-12 where the pattern has AM/PM text, else 0-23;
// m mm minutes; s ss seconds; z zzz milliseconds; AP/A, ap/a the AM/PM text in capitals or
// small letters, Ap/aP as the locale writes it; B a period of the day; t the time zone.
struct DateTimeLayout {
  std::string shortDate = "dd/MM/yyyy";
  std::string longTime = "HH:mm:ss";
  std::string am = "AM", pm = "PM";
  std::array<std::string, 12> monthNames = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};
  std::array<std::string, 12> shortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 7> dayNames = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                         "Friday", "Saturday", "Sunday"};
  std::array<std::string, 7> shortDayNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
};

// Date-times are days since 1899-12-30 as a double, the arithmetic the program uses.
inline constexpr int kUnixEpochDays = 25569;  // 1970-01-01
inline constexpr int kSecondsPerDay = 86400;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now() const = 0;
  // The locale's layouts as it gives them; the system turns them into text (text/datetime.h),
  // so that every front end writes the same text for the same locale.
  virtual const DateTimeLayout& dateTimeLayout() const = 0;
  // How many minutes the local time zone is ahead of UTC at the local dateTime.
  virtual int utcOffsetMinutes(double dateTime) const = 0;
  // Never goes back when the wall clock is set back.
  virtual double monotonicSeconds() const = 0;
};

class Process {
 public:
  virtual ~Process() = default;
  // Starts a program with arguments, no shell; true when it started.
  virtual bool startDetached(const std::string& program, const std::vector<std::string>& args) = 0;
  [[noreturn]] virtual void exitNow(int status) = 0;
};

}  // namespace zorvik
