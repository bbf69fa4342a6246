// SPDX-License-Identifier: MIT
#pragma once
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

// Date-times are days since 1899-12-30 as a double, the arithmetic the program uses.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now() const = 0;
  // Fixed layouts of the locale's short date and long time (no time zone names).
  virtual std::string shortDate(double dateTime) const = 0;
  virtual std::string longTime(double dateTime) const = 0;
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
