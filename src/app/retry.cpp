// SPDX-License-Identifier: MIT
#include "app/retry.h"

#include <array>

#include "platform/application.h"
#include "text/datetime.h"

namespace zorvik {

namespace {
constexpr std::array<double, 6> kWaits = {30, 60, 2 * 60, 4 * 60, 8 * 60, 15 * 60};
constexpr double kLastWait = 30 * 60;
constexpr double kSecondsADay = 86400;
}  // namespace

// Zero is answered first because failure - 1 would wrap around. Failure 6 reads kWaits[5], 900
// seconds; from 7 on it is kLastWait.
double RetrySchedule::WaitAfter(std::size_t failure) {
  if (failure == 0) return 0;
  return failure <= kWaits.size() ? kWaits[failure - 1] : kLastWait;
}

// failures_ stays as it is, so a failure of this try still gets the next longer wait.
void RetrySchedule::TryNow() { due_ = clock_.monotonicSeconds(); }

void RetrySchedule::Failed() {
  ++failures_;
  due_ = clock_.monotonicSeconds() + WaitAfter(failures_) * scale_;
}

void RetrySchedule::Reset() {
  failures_ = 0;
  due_.reset();
}

// Stays true once the time has come, until due_ is moved or cleared.
bool RetrySchedule::Due() const { return due_ && clock_.monotonicSeconds() >= *due_; }

std::optional<double> RetrySchedule::NextTry() const {
  if (!due_) return std::nullopt;
  // An overdue try counts as now, not as a time past.
  const double ahead = *due_ > clock_.monotonicSeconds() ? *due_ - clock_.monotonicSeconds() : 0;
  return clock_.now() + ahead / kSecondsADay;
}

std::string WaitingTip(const Clock& clock, std::size_t waiting, std::optional<double> nextTry) {
  std::string tip = "Zorvik: " + std::to_string(waiting) +
                    (waiting == 1 ? " request waiting" : " requests waiting");
  if (!nextTry) return tip;
  std::string pattern = WithoutTimeZone(clock.dateTimeLayout().longTime);
  // ":ss" must come before ":s", or "HH:mm:ss" would become "HH:mms".
  for (const char* seconds : {":ss", ".ss", ":s"}) {
    const std::size_t at = pattern.find(seconds);
    if (at != std::string::npos) {
      pattern.erase(at, std::string(seconds).size());
      break;
    }
  }
  return tip + ", next try " + FormatDateTime(pattern, clock.dateTimeLayout(), *nextTry);
}

}  // namespace zorvik
