// SPDX-License-Identifier: MIT
#pragma once
#include <functional>
#include <string>

#include "app/sender.h"

namespace zorvik {

class RequestLists;

// The two lists a duplicate is looked for in.
enum class RequestList { History, Queue };

// What becomes of each URL that reaches the program (copied, or typed and confirmed with Go):
// dropped as a duplicate, sent now, or put into the queue, as ctx.settings says. Also the
// queue's own operations.
//
// The sender must be the one over the same lists, and must outlive the dispatcher.
// While the dispatcher lives, the sender hands it every request that cannot go now (another
// mail is in transit, or the server list it needs is empty), and the dispatcher puts it into
// the queue; once a mail has gone through, what was queued during it is sent.
class Dispatcher : private RequestHolder {
 public:
  Dispatcher(Context& ctx, RequestLists& lists, RequestSender& sender);
  ~Dispatcher() override;
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Trims, completes and normalises the URL, then, while enabled, tests it for a duplicate
  // (history, queue, the mail in transit), asks by the confirmation policy and sends it,
  // queueing it (before the failure report) when the send fails and "On failure to send" is
  // checked; while switched off it may ask and queue it instead.
  void DispatchURL(const std::string& url);
  // Whether the list holds the URL (the queue: a whole line, the history: a line's URL
  // field, case ignored). When it does, a beep and the "Duplicate Request" notice.
  bool FoundInList(const std::string& url, RequestList which);
  // Appends the normalised URL to the queue unless "Never" is checked or it is queued already.
  void QueueRequest(const std::string& url);
  // Deletes the first queue line equal to the URL, case ignored.
  void RemoveFromQueue(const std::string& url);
  // Sends the queue from the top until it is empty or a send does not go through, its own or
  // one made meanwhile (a request that failed is not tried again in the same run). Each line
  // leaves the queue the moment the server has taken its mail.
  void SendQueue();

  // The queue grew, or was sent after a mail went through: the window that shows it derives
  // its state again.
  std::function<void()> QueueShown;

 private:
  bool Hold(const std::string& text, Unsendable why) override;
  bool HeldMayGo() override;
  void Failed(const std::string& text, bool queue, const std::function<void()>& report) override;
  // Whether the text is the request being mailed now; a beep and the notice when it is.
  bool FoundInTransit(const std::string& url);
  bool QueueHolds(const std::string& text) const;
  void Duplicate();
  // The line goes at the end of the queue, which is written at once.
  void Append(const std::string& line);
  // A change of the queue; its file that cannot be written is reported, the change kept.
  void SaveQueue(const std::function<void()>& change);
  void ShowState();
  void ShowQueue();

  Context& ctx_;
  RequestLists& lists_;
  RequestSender& sender_;
  bool sendingQueue_ = false;
  bool failedDuringRun_ = false;  // a send failed while the queue was being sent
  int queueFollows_ = 0;  // a caller up the stack sends the queue itself when its send is done
};

}  // namespace zorvik
