// SPDX-License-Identifier: MIT
#include "app/mailwatch.h"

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
  if (running_) {
    again_ = true;
    return;
  }
  running_ = true;
  try {
    do {
      again_ = false;
      Once();
    } while (again_);
  } catch (...) {
    running_ = false;
    if (Checked) Checked();
    throw;
  }
  running_ = false;
  if (Checked) Checked();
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
