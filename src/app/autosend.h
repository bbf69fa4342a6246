// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <string>

#include "app/retry.h"

namespace zorvik {

class Core;
struct Context;

// The queue sends itself while "Send queued requests by itself" is on and it holds requests:
// at start, when the switch is turned on, on the schedule after failures that may pass, and
// at once when the network is back while a try waits. Its own tries never open the failure
// report for such a failure (a refusal for good is reported once, and not tried again by
// itself); the first one of a run shows a notice that Zorvik keeps trying. The tray icon's
// tool tip says how many wait and when the next try is.
class QueueAutoSend {
 public:
  // scale shortens the waits (ZORVIK_RETRY_SCALE, a test knob read once at start).
  QueueAutoSend(Context& ctx, Core& core, double scale = 1);
  ~QueueAutoSend();
  QueueAutoSend(const QueueAutoSend&) = delete;
  QueueAutoSend& operator=(const QueueAutoSend&) = delete;

  // At start, and when the switch is turned on: a try is due now (never inside one under way).
  void TryNow();
  // The network may be back: a try that waits after failures that may pass is made now. None
  // waits after a refusal for good, which is the user's to look at.
  void NetworkBack();
  // At start: the first tick makes a try.
  void ArmAtStart();
  // The program's tick: a due try is made, unless a mail is in transit.
  void onTick();
  const RetrySchedule& schedule() const { return schedule_; }

 private:
  void RequestEnded(bool wentThrough, bool mayPass);
  void Try();
  bool Active() const;
  void ShowTip();
  // A desktop notification, when the port is there and the preference is on.
  void Notify(const std::string& body, const std::string& title = "Zorvik");

  Context& ctx_;
  Core& core_;
  RetrySchedule schedule_;
  bool trying_ = false;
  bool noticeShown_ = false;
  bool tipShown_ = false;
  int sentByItself_ = 0;  // by the try in progress
};

}  // namespace zorvik
