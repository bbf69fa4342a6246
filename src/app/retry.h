// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace zorvik {

class Clock;

// When the queue tries to send itself again: at once when asked (at start, when the network
// comes back), and after a failure that may pass, 30 seconds, then 1, 2, 4, 8 and 15 minutes,
// and every 30 minutes from then on. A send that goes through starts the waits over. Times are
// the clock's monotonic seconds, so a wall clock set back does not stop the tries.
class RetrySchedule {
 public:
  // scale shortens every wait (a test knob; 1 in use).
  explicit RetrySchedule(const Clock& clock, double scale = 1) : clock_(clock), scale_(scale) {}

  // The wait after the failure-th failure in a row (from 1), in seconds before the scale.
  static double WaitAfter(std::size_t failure);

  // A try is due now.
  void TryNow();
  // A try failed and may pass later: the next one after the next wait.
  void Failed();
  // A send went through (by hand, a new request, or a try): nothing is due until asked, and
  // the next failure waits the first wait again.
  void Reset();
  // Nothing is due any more (the queue is empty, or a refusal for good wants the user).
  void Stop() { due_.reset(); }

  // Whether a due try's time has come.
  bool Due() const;
  // The local date-time (the clock's days) of the next try; none when none is due.
  std::optional<double> NextTry() const;
  std::size_t failures() const { return failures_; }

 private:
  const Clock& clock_;
  double scale_;
  std::size_t failures_ = 0;
  std::optional<double> due_;  // monotonic seconds
};

// "Zorvik: 3 requests waiting, next try 16:42": the tray icon's tool tip while the queue
// waits; the time in the locale's long time without its seconds, and left out when no try is
// due.
std::string WaitingTip(const Clock& clock, std::size_t waiting, std::optional<double> nextTry);

}  // namespace zorvik
