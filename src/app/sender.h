// SPDX-License-Identifier: MIT
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "compose/composer.h"
#include "core/controls.h"

namespace zorvik {

struct Context;
class Message;
class ProgressWindow;
class SmtpClient;

// What the sender reads from and writes to the main window: live references into its state.
struct SenderWindow {
  EditControl& txtEmail;
  EditControl& txtSMTP;
  ListControl& lstHistory;
  ListControl& lstQueue;
  CheckControl& chkNever;
  std::function<ServerSelection()> selectedServers;
  // The history or queue changed: the owner writes its file at once.
  std::function<void()> historyChanged;
  std::function<void()> queueChanged;
  // Stores NewsLetterRequest in the settings file.
  std::function<void()> saveNewsLetterState;
  // Each status word as it is recorded ("Openning" ... "Close"; "Progress" once per piece of
  // the text); may be empty.
  std::function<void(const std::string& word)> stepRecorded;
};

// Why a request cannot be mailed now.
enum class Unsendable {
  InTransit,  // another mail is in transit on the one message and SMTP component
  NoServer,   // the server list its kind needs selects nothing
};

// Takes the requests the sender cannot mail now (the main window puts them into its queue).
class RequestHolder {
 public:
  virtual ~RequestHolder() = default;
  // True when the request now waits (in the queue, or as the mail in transit); false when it
  // was not taken.
  virtual bool Hold(const std::string& text, Unsendable why) = 0;
  // A mail went through after requests were held during it: they may go now.
  virtual void HeldMayGo() = 0;
};

// Sends request mails (with the progress window) and the program's own mails through the one
// message and SMTP component of the main window.
class RequestSender {
 public:
  RequestSender(Context& ctx, SenderWindow window, Message& msMessage1, SmtpClient& msSMTP1);
  ~RequestSender();
  RequestSender(const RequestSender&) = delete;
  RequestSender& operator=(const RequestSender&) = delete;

  // True when mailed, shown instead (DontSend), refused by PrepareRequest, or taken for later
  // because another mail is in transit; false when sending failed (already reported).
  bool SendRequest(const std::string& text);
  // Composes text into the message and points the SMTP component at the window's server.
  // False when the text is no request (see RefusalReason).
  bool PrepareRequest(const std::string& text);
  void ShowNotice(const std::string& text);
  void ReportStep(const std::string& word);

  // Why the last PrepareRequest refused its text; empty when it composed.
  const std::string& RefusalReason() const { return refusal_; }
  // What made the last failed SendRequest fail; empty after one that did not fail.
  const std::string& FailureReason() const { return failure_; }

  // True when handed to the SMTP server. Refused (false) while another mail is in transit.
  bool SendAuxMail(bool newsletterCopy, const std::string& recipient, const std::string& subject,
                   const std::string& body);
  void ReadDistributionTag();
  void SendTestMessage();
  // The Friend page's Send button.
  void btnFSendClick(const std::string& txtFName, const std::string& txtFemail,
                     const std::string& txtMyName);

  // Who takes the requests that cannot go now; none (the command line): they are refused.
  void SetHolder(RequestHolder* holder) { holder_ = holder; }

  // A message or SMTP component is in use by a send.
  bool Busy() const;
  // Requests that arrived during a send, to go out once it has returned.
  const std::deque<std::string>& Deferred() const { return deferred_; }

  // The subscription mailbox that gets a blind copy of the test message; empty: none.
  std::string NewsletterMailbox;

  // The SMTP component's events, in the order a mail goes through them.
  enum class MailEvent { Open, Prepare, Sending, Progress, MailSent, Closing, Closed };

 private:
  // Installed into msSMTP1 by the constructor: the event's status word and bar position, and
  // for MailSent the history line; nothing while one of the program's own mails goes.
  void OnMailEvent(MailEvent event);
  void AddSentToHistory();
  void SetBar(int position);
  void ProcessMessages();
  void RunDeferred();
  void KeepForLater(const std::string& text);
  void PlaceProgress(ProgressWindow& w) const;

  Context& ctx_;
  SenderWindow window_;
  Message& message_;
  SmtpClient& smtp_;
  RequestHolder* holder_ = nullptr;
  std::unique_ptr<ProgressWindow> progress_;
  std::deque<std::string> deferred_;
  bool draining_ = false;
  std::string refusal_;
  std::string failure_;
};

}  // namespace zorvik
