// SPDX-License-Identifier: MIT
#include "app/mailwatch.h"

#include <algorithm>

#include "core/context.h"
#include "diag/deblog.h"
#include "platform/notify.h"
#include "text/readastr.h"

namespace zorvik {

namespace {

// None while the user has turned desktop notifications off.
Notifier* NotifierOf(const Context& ctx) {
  return ctx.settings.desktopNotifications ? ctx.ports.notifier : nullptr;
}

}  // namespace

void MailboxWatch::Check() {
  if (stopped_) return;
  if (running_) {
    again_ = true;
    return;
  }
  running_ = true;
  try {
    do {
      again_ = false;
      ticks_ = 0;
      requestsSeen_ = ctx_.settings.requestCount;
      Once();
    } while (again_ && !stopped_);
    Wait();
  } catch (...) {
    running_ = false;
    if (Checked) Checked();
    throw;
  }
  running_ = false;
  if (Checked) Checked();
}

void MailboxWatch::Tick() {
  if (stopped_ || running_) return;
  constexpr int kTicksPerMinute = 10;
  ++ticks_;
  bool due = ctx_.settings.requestCount != requestsSeen_;
  if (idling_) {
    running_ = true;  // the look waits a moment: a check asked meanwhile comes after it
    try {
      due = wait_.poll() || due;
    } catch (const MailboxError& e) {
      // Lost (the server went away, or ended the session): the check says whether the
      // mailbox is down, and begins the wait anew.
      WriteDebugLog(ctx_, std::string("Mailbox: the wait for new mail ended: ") + e.what());
      idling_ = false;
      due = true;
    } catch (...) {
      running_ = false;
      throw;
    }
    running_ = false;
  } else {
    due = due || ticks_ >= std::max(1, ctx_.settings.mailbox.check) * kTicksPerMinute;
  }
  if (due || again_) Check();
}

void MailboxWatch::Stop() noexcept {
  stopped_ = true;
  idling_ = false;
  if (wait_.stop) wait_.stop();
}

void MailboxWatch::Resume() {
  stopped_ = false;
  again_ = true;
}

void MailboxWatch::Wait() {
  idling_ = false;
  if (stopped_ || !wait_.start) return;
  if (down_) {
    // No connection of it is kept while the mailbox cannot be read.
    if (wait_.stop) wait_.stop();
    return;
  }
  std::string failure;
  try {
    idling_ = wait_.start();
    return;
  } catch (const MailboxError& e) {
    failure = e.what();
  }
  // The mailbox was read just now: the Check minutes will do, and it need not be told.
  if (idleTold_) return;
  idleTold_ = true;
  WriteDebugLog(ctx_, "Mailbox: no wait for new mail: " + failure);
}

void MailboxWatch::Once() {
  std::string failure;
  try {
    FetchReport report = read_();
    if (report.busy) return;  // the other program reads it now
    for (const SavedReply& s : report.saved) {
      const std::size_t slash = s.path.rfind('/');
      const std::string name = slash == std::string::npos ? s.path : s.path.substr(slash + 1);
      const std::string folder = slash == std::string::npos ? "" : s.path.substr(0, slash);
      WriteDebugLog(ctx_, "Received: " + s.path);
      if (Notifier* n = NotifierOf(ctx_)) n->fileSaved(name, folder);
    }
    last_ = std::move(report);
    down_ = false;
    return;
  } catch (const MailboxError& e) {
    failure = e.what();
  } catch (const FileError& e) {
    failure = e.what();
  }
  down_ = true;
  if (told_) return;
  told_ = true;
  WriteDebugLog(ctx_, "Mailbox: " + failure);
  if (Notifier* n = NotifierOf(ctx_)) n->notify("Zorvik", "The mailbox cannot be read: " + failure);
}

}  // namespace zorvik
