// SPDX-License-Identifier: MIT
#include "app/dispatch.h"

#include <algorithm>
#include <exception>

#include "app/lists.h"
#include "capture/url.h"
#include "compose/composer.h"
#include "core/context.h"
#include "core/scoped.h"
#include "diag/deblog.h"
#include "diag/error.h"
#include "diag/messager.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/windows.h"
#include "records/records.h"
#include "text/strutil.h"

namespace zorvik {

Dispatcher::Dispatcher(Context& ctx, RequestLists& lists, RequestSender& sender)
    : ctx_(ctx), lists_(lists), sender_(sender) {
  sender_.SetHolder(this);
}

Dispatcher::~Dispatcher() { sender_.SetHolder(nullptr); }

void Dispatcher::DispatchURL(const std::string& given) {
  Context& ctx = ctx_;
  const Settings& settings = ctx_.settings;
  // Compared, stored and mailed alike: the blanks around a pasted URL are no part of it.
  const std::string url = NormaliseURL(CompleteURL(Trim(given)));
  const int policy = settings.confirm;
  if (settings.enabled != 0) {
    if (!settings.queueWhenOff || settings.neverQueue) return;
    // Dropped only when both lists hold it; the queue is looked at only when the history does.
    const bool inBoth =
        FoundInList(url, RequestList::History) && FoundInList(url, RequestList::Queue);
    if (inBoth && settings.checkHistory) return;
    if (ConfirmRequest(ctx, url, "Queue request for ", policy)) QueueRequest(url);
    return;
  }
  // Each list is looked at only when the one before does not hold the URL.
  const bool duplicate = FoundInList(url, RequestList::History) ||
                         FoundInList(url, RequestList::Queue) || FoundInTransit(url);
  if (duplicate && settings.checkHistory) return;
  if (!ConfirmRequest(ctx, url, "Request ", policy)) return;
  SendResult result = SendResult::Failed;
  {
    // What is queued during this send goes with the rest of the queue below.
    Scoped<int> follows(queueFollows_, queueFollows_ + 1);
    // A failure is queued (also while the queue is being sent: this URL is none of its lines,
    // and a line it equals is not added twice); a mailed one takes its queued line along.
    result = sender_.SendRequest(url, {true, settings.queueOnFailure});
    if (result == SendResult::Mailed || result == SendResult::Shown ||
        result == SendResult::Refused) {
      sender_.SendTestMessage();
      if (result != SendResult::Mailed) RemoveFromQueue(url);
    }
  }
  if (result == SendResult::Mailed || result == SendResult::Shown || result == SendResult::Refused)
    SendQueue();
}

bool Dispatcher::FoundInList(const std::string& url, RequestList which) {
  const bool found =
      which == RequestList::History ? HistoryHoldsURL(lists_.history, url) : QueueHolds(url);
  if (found) Duplicate();
  return found;
}

bool Dispatcher::FoundInTransit(const std::string& url) {
  const bool found = !sender_.InTransit().empty() && SameTextNoCase(sender_.InTransit(), url);
  if (found) Duplicate();
  return found;
}

bool Dispatcher::QueueHolds(const std::string& text) const {
  const auto& q = lists_.queue;
  return std::any_of(q.begin(), q.end(),
                     [&text](const std::string& line) { return SameTextNoCase(line, text); });
}

void Dispatcher::Duplicate() {
  if (Dialogs* d = ctx_.ports.dialogs) d->beep();
  sender_.ShowNotice("Duplicate Request");
}

void Dispatcher::QueueRequest(const std::string& url) {
  if (ctx_.settings.neverQueue) return;
  const std::string line = NormaliseURL(url);
  if (FoundInList(line, RequestList::Queue)) return;
  Append(line);
}

void Dispatcher::Append(const std::string& line) {
  SaveQueue([&] { lists_.AppendToQueue(line); });
  sender_.ShowNotice("Request Queued");
  ShowQueue();
}

void Dispatcher::RemoveFromQueue(const std::string& url) {
  const auto& q = lists_.queue;
  const auto it = std::find_if(
      q.begin(), q.end(), [&url](const std::string& line) { return SameTextNoCase(line, url); });
  if (it == q.end()) return;
  const auto at = static_cast<std::size_t>(it - q.begin());
  SaveQueue([&] { lists_.EraseFromQueue(at); });
  ShowState();
}

void Dispatcher::SendQueue() {
  // Nested in a running one: that loop goes on with whatever is queued by then.
  if (sendingQueue_) return;
  Context& ctx = ctx_;
  // The components are in use: the queue follows once the mail in transit has gone through.
  if (sender_.Busy()) {
    sender_.CallHolderAfterSend();
    return;
  }
  Scoped<bool> running(sendingQueue_, true);
  Scoped<bool> flag(ctx.SendingQueue, true);
  failedDuringRun_ = false;
  // Window messages run during each send and after it, so the queue may change under the loop
  // (Delete, Delete All, a request added): each turn takes the top line as it is now. A send
  // that failed meanwhile (a request made between two turns) ends the run as its own would:
  // that request is queued, and trying it again now would only report it twice.
  while (!lists_.queue.empty() && !failedDuringRun_) {
    const std::string text = lists_.queue.front();
    const SendResult result = sender_.SendRequest(text, {true, false});
    // Not sent: it and the lines behind it wait for the next try.
    if (result == SendResult::Failed || result == SendResult::Queued) break;
    // A mailed line left the queue as the server took it; one that needed no mail goes now.
    if (result != SendResult::Mailed) RemoveFromQueue(text);
    if (ctx.ports.app) ctx.ports.app->processMessages();
  }
}

bool Dispatcher::Hold(const std::string& text, Unsendable why) {
  Context& ctx = ctx_;
  if (why == Unsendable::NoServer) {
    MessageBoxByKind(ctx, ServersPageAdvice(sender_.RefusalReason()), IconKind::Exclamation,
                     kButtonsOk);
    if (ctx_.settings.neverQueue) return false;
    // A line of the queue being sent stays where it is.
    if (QueueHolds(text)) return true;
    WriteDebugLog(ctx, "Request queued until a server is selected");
  } else {
    // The request is not lost and not doubled: "Never" has no say here, since it goes out as
    // soon as the mail in transit is through.
    if (QueueHolds(text)) {
      Duplicate();
      return true;
    }
    if (FoundInTransit(text)) return true;
    WriteDebugLog(ctx, "Request queued while another mail is in transit");
  }
  Append(text);
  return true;
}

void Dispatcher::Failed(const std::string& text, bool queue, const std::function<void()>& report) {
  if (sendingQueue_) failedDuringRun_ = true;
  // As QueueRequest does, with its notices after the report.
  bool added = false;
  bool queuedAlready = false;
  if (queue && !ctx_.settings.neverQueue) {
    const std::string line = NormaliseURL(text);
    queuedAlready = QueueHolds(line);
    if (!queuedAlready) {
      SaveQueue([&] { lists_.AppendToQueue(line); });
      added = true;
    }
  }
  report();
  if (queuedAlready) Duplicate();
  if (added) {
    sender_.ShowNotice("Request Queued");
    ShowQueue();
  }
}

bool Dispatcher::HeldMayGo() {
  // A caller up the stack sends the queue once its own send is done, or it is being sent.
  if (queueFollows_ > 0 || sendingQueue_) return true;
  // One queued line is being sent on its own: the rest waits for the next mail that goes.
  if (ctx_.SendingQueue) return false;
  SendQueue();
  ShowQueue();
  return true;
}

void Dispatcher::SaveQueue(const std::function<void()>& change) {
  // The list keeps the change; a file that cannot be written is reported and stops nothing.
  try {
    change();
  } catch (const std::exception& e) {
    AppException(ctx_, kSettingsWindowPlace, e.what());
  }
}

void Dispatcher::ShowState() {
  if (Windows* w = ctx_.ports.windows) w->mainStateChanged();
}

void Dispatcher::ShowQueue() {
  if (QueueShown) QueueShown();
}

}  // namespace zorvik
