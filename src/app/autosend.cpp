// SPDX-License-Identifier: MIT
#include "app/autosend.h"

#include "app/core.h"
#include "app/settings.h"
#include "core/context.h"
#include "core/scoped.h"
#include "diag/deblog.h"
#include "platform/application.h"
#include "platform/notify.h"

namespace zorvik {

// Ticks and send results meet in one retry schedule: onTick starts a try when the schedule says it
// is due, and the sender's callback then resets, stops or postpones that schedule. The callback
// runs while the try is still under way, so trying_ marks the results that count as the queue's
// own. Each tick also brings the tray tip up to date.
QueueAutoSend::QueueAutoSend(Context& ctx, Core& core, double scale)
    : ctx_(ctx), core_(core), schedule_(*ctx.ports.clock, scale) {
  core_.sender().RequestEnded = [this](bool wentThrough, bool mayPass) {
    RequestEnded(wentThrough, mayPass);
  };
}

// The callback holds this, so it is cleared here, and the Core must outlive this object.
QueueAutoSend::~QueueAutoSend() { core_.sender().RequestEnded = nullptr; }

bool QueueAutoSend::Active() const {
  return ctx_.settings.sendQueueByItself && !core_.lists().queue.empty();
}

void QueueAutoSend::TryNow() {
  // Asked from a window message handled while our own try waits on the socket.
  if (trying_ || !Active()) return;
  schedule_.TryNow();
  // While the sender is busy no try is made, but the schedule stays due for a later tick.
  onTick();
}

void QueueAutoSend::NetworkBack() {
  if (trying_ || !Active() || !schedule_.NextTry()) return;
  WriteDebugLog(ctx_, "The network is back");
  TryNow();
}

void QueueAutoSend::ArmAtStart() {
  if (Active()) schedule_.TryNow();
  ShowTip();
}

void QueueAutoSend::onTick() {
  if (!Active()) schedule_.Stop();
  if (schedule_.Due() && !ctx_.SendInProgress && !core_.sender().Busy()) Try();
  ShowTip();
}

void QueueAutoSend::Try() {
  WriteDebugLog(ctx_, "Sending the queue by itself");
  {
    Scoped<bool> trying(trying_, true);
    Scoped<bool> quiet(core_.sender().QuietWhenItMayPass, true);
    // Tried once, whatever becomes of it: a failure sets the next try, a refusal none.
    schedule_.Stop();
    // RequestEnded runs inside this call and may set the next try; a Stop after it would cancel
    // that.
    core_.dispatcher().SendQueue();
  }
  if (core_.lists().queue.empty()) schedule_.Reset();
  // If two of three lines go and the third fails, nothing is announced, and the two are not
  // carried into the next try's count.
  if (sentByItself_ > 0 && core_.lists().queue.empty())
    Notify(std::to_string(sentByItself_) +
           (sentByItself_ == 1 ? " queued request sent" : " queued requests sent"));
  sentByItself_ = 0;
}

void QueueAutoSend::Notify(const std::string& body, const std::string& title) {
  Notifier* n = ctx_.ports.notifier;
  if (n && ctx_.settings.desktopNotifications) n->notify(title, body);
}

void QueueAutoSend::RequestEnded(bool wentThrough, bool mayPass) {
  if (wentThrough) {
    if (trying_) ++sentByItself_;
    schedule_.Reset();
    return;
  }
  if (!mayPass) {
    // For the user to look at: the report has said why.
    schedule_.Stop();
    if (trying_) Notify(core_.sender().FailureReason(), "Zorvik: a queued request failed");
    return;
  }
  schedule_.Failed();
  if (!trying_ || noticeShown_ || !Active()) return;
  noticeShown_ = true;
  const char* const notice = "The SMTP server cannot be reached; Zorvik will keep trying";
  WriteDebugLog(ctx_, notice);
  core_.sender().ShowNotice(notice);
}

void QueueAutoSend::ShowTip() {
  TaskIcon* tray = ctx_.ports.taskIcon;
  if (!tray) return;
  if (Active() && !ctx_.NotEnabled) {
    tray->setToolTip(
        WaitingTip(*ctx_.ports.clock, core_.lists().queue.size(), schedule_.NextTry()));
    tipShown_ = true;
  } else if (tipShown_) {
    // tipShown_ limits this to the first call after the waiting ends.
    RefreshTrayIcon(ctx_);
    tipShown_ = false;
  }
}

}  // namespace zorvik
