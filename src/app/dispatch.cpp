// SPDX-License-Identifier: MIT
#include "app/dispatch.h"

#include <algorithm>
#include <exception>

#include "app/props.h"
#include "capture/url.h"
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

namespace {}  // namespace

Dispatcher::Dispatcher(SettingsWindow& props, RequestSender& sender)
    : props_(props), sender_(sender) {
  sender_.SetHolder(this);
}

Dispatcher::~Dispatcher() { sender_.SetHolder(nullptr); }

void Dispatcher::DispatchURL(const std::string& given) {
  Context& ctx = props_.ctx();
  const std::string url = NormaliseURL(CompleteURL(given));
  const int policy = props_.confirmChoice.itemIndex;
  if (props_.enabledChoice.itemIndex != 0) {
    if (!props_.queueWhenOffBox.checked || props_.neverQueueBox.checked) return;
    // Dropped only when both lists hold it; the queue is looked at only when the history does.
    const bool inBoth =
        FoundInList(url, RequestList::History) && FoundInList(url, RequestList::Queue);
    if (inBoth && props_.dontRepeatBox.checked) return;
    if (ConfirmRequest(ctx, url, "Queue request for ", policy)) QueueRequest(url);
    return;
  }
  // Each list is looked at only when the one before does not hold the URL.
  const bool duplicate = FoundInList(url, RequestList::History) ||
                         FoundInList(url, RequestList::Queue) || FoundInTransit(url);
  if (duplicate && props_.dontRepeatBox.checked) return;
  if (!ConfirmRequest(ctx, url, "Request ", policy)) return;
  SendResult result = SendResult::Failed;
  {
    // What is queued during this send goes with the rest of the queue below.
    Scoped<int> follows(queueFollows_, queueFollows_ + 1);
    result = sender_.SendRequest(url);
    if (result == SendResult::Mailed || result == SendResult::Shown ||
        result == SendResult::Refused) {
      sender_.SendTestMessage();
      RemoveFromQueue(url);
    }
  }
  switch (result) {
    case SendResult::Mailed:
    case SendResult::Shown:
    case SendResult::Refused:
      SendQueue();
      break;
    case SendResult::Failed:
      // Also while the queue is being sent: this URL is none of its lines, and a line it
      // equals is not added twice.
      if (props_.queueOnFailureBox.checked) QueueRequest(url);
      break;
    case SendResult::Queued:
      break;
  }
}

bool Dispatcher::FoundInList(const std::string& url, RequestList which) {
  const bool found =
      which == RequestList::History ? HistoryHoldsURL(props_.historyList, url) : QueueHolds(url);
  if (found) Duplicate();
  return found;
}

bool Dispatcher::FoundInTransit(const std::string& url) {
  const bool found = !sender_.InTransit().empty() && SameTextNoCase(sender_.InTransit(), url);
  if (found) Duplicate();
  return found;
}

bool Dispatcher::QueueHolds(const std::string& text) const {
  const auto& q = props_.queueList.items;
  return std::any_of(q.begin(), q.end(),
                     [&text](const std::string& line) { return SameTextNoCase(line, text); });
}

void Dispatcher::Duplicate() {
  if (Dialogs* d = props_.ctx().ports.dialogs) d->beep();
  sender_.ShowNotice("Duplicate Request");
}

void Dispatcher::QueueRequest(const std::string& url) {
  if (props_.neverQueueBox.checked) return;
  const std::string line = NormaliseURL(url);
  if (FoundInList(line, RequestList::Queue)) return;
  Append(line);
}

void Dispatcher::Append(const std::string& line) {
  props_.queueList.items.push_back(line);
  SaveQueue();
  sender_.ShowNotice("Request Queued");
  props_.RefreshWindowState();
}

void Dispatcher::RemoveFromQueue(const std::string& url) {
  auto& q = props_.queueList.items;
  const auto it = std::find_if(
      q.begin(), q.end(), [&url](const std::string& line) { return SameTextNoCase(line, url); });
  if (it == q.end()) return;
  props_.queueList.erase(static_cast<std::size_t>(it - q.begin()));
  SaveQueue();
  ShowState();
}

void Dispatcher::SendQueue() {
  // Nested in a running one: that loop goes on with whatever is queued by then.
  if (sendingQueue_) return;
  Context& ctx = props_.ctx();
  // The components are in use: the queue follows once the mail in transit has gone through.
  if (sender_.Busy()) {
    sender_.CallHolderAfterSend();
    return;
  }
  Scoped<bool> running(sendingQueue_, true);
  Scoped<bool> flag(ctx.SendingQueue, true);
  // Window messages run during each send and after it, so the queue may change under the loop
  // (Delete, Delete All, a request added): each turn takes the top line as it is now.
  while (!props_.queueList.items.empty()) {
    const std::string text = props_.queueList.items.front();
    const SendResult result = sender_.SendRequest(text);
    // Not sent: it and the lines behind it wait for the next try.
    if (result == SendResult::Failed || result == SendResult::Queued) break;
    RemoveFromQueue(text);
    if (ctx.ports.app) ctx.ports.app->processMessages();
  }
}

bool Dispatcher::Hold(const std::string& text, Unsendable why) {
  Context& ctx = props_.ctx();
  if (why == Unsendable::NoServer) {
    MessageBoxByKind(ctx, sender_.RefusalReason() + ": choose one on the Servers page",
                     IconKind::Exclamation, kButtonsOk);
    if (props_.neverQueueBox.checked) return false;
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

bool Dispatcher::HeldMayGo() {
  // A caller up the stack sends the queue once its own send is done, or it is being sent.
  if (queueFollows_ > 0 || sendingQueue_) return true;
  // One queued line is being sent on its own: the rest waits for the next mail that goes.
  if (props_.ctx().SendingQueue) return false;
  SendQueue();
  props_.RefreshWindowState();
  return true;
}

void Dispatcher::onGo() {
  std::string text = Trim(props_.urlEdit.text);
  const std::string head = LowerCase(text.substr(0, 4));
  if (head == "ftp.")
    text = "ftp://" + text;
  else if (head == "www.")
    text = "http://" + text;
  props_.urlEdit.text = text;
  ShowState();
  if (IsSupportedURL(props_.urlEdit.text))
    DispatchURL(props_.urlEdit.text);
  else
    MessageBoxByKind(props_.ctx(), "The URL you entered is either invalid or not supported",
                     IconKind::Stop, kButtonsOk);
}

void Dispatcher::onSendQueue() {
  SendQueue();
  props_.RefreshWindowState();
}

void Dispatcher::SaveQueue() {
  // The list keeps the change; a file that cannot be written is reported and stops nothing.
  try {
    sender_.QueueChanged();
  } catch (const std::exception& e) {
    AppException(props_.ctx(), kSettingsWindowPlace, e.what());
  }
}

void Dispatcher::ShowState() {
  if (Windows* w = props_.ctx().ports.windows) w->mainStateChanged();
}

}  // namespace zorvik
