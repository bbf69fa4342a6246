// SPDX-License-Identifier: MIT
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace zorvik {

struct Context;
class Message;
class ProgressWindow;
class RequestLists;
class SmtpClient;

// What became of a request handed to SendRequest. Only Mailed and Shown mean it went.
enum class SendResult {
  Mailed,   // handed to the SMTP server
  Shown,    // shown instead of mailed (DontSend)
  Refused,  // no request to send (PrepareRequest refused it); nothing else to do
  Queued,   // it waits in the queue (or is the mail in transit already)
  Failed,   // not mailed; the user has been told why
};

// Why a request cannot be mailed now.
enum class Unsendable {
  InTransit,  // another mail is in transit on the one message and SMTP component
  NoServer,   // the server list its kind needs selects nothing, or a placeholder (RefusalReason)
};

// What a send does with the queue, besides keeping the request in Queue.Dat while it is in
// transit (RequestLists::SetInTransit).
struct QueueRule {
  // Once the server has taken the mail, the queue's first line equal to the text (case
  // ignored) leaves the queue with it: the text was sent from the queue, or goes instead of it.
  bool takeQueuedLine = false;
  // A send that fails queues the request (the holder decides: not with "Never"); else it stays
  // in the queue only when it was there before.
  bool queueOnFailure = false;
};

// Takes the requests the sender cannot mail now (the main window puts them into its queue).
class RequestHolder {
 public:
  virtual ~RequestHolder() = default;
  // True when the request now waits (in the queue, or as the mail in transit); false when it
  // was not taken.
  virtual bool Hold(const std::string& text, Unsendable why) = 0;
  // A mail went through after requests were held during it: they may go now. False when
  // they must wait for the next mail that goes through.
  virtual bool HeldMayGo() = 0;
  // A request's send failed. Whatever the holder keeps of it (queue: the rule asks for it) is
  // on disk before it calls report, which tells the user; what it shows of its own comes after.
  virtual void Failed(const std::string& text, bool queue, const std::function<void()>& report) = 0;
};

// Sends request mails (with the progress window) and the program's own mails through the one
// message and SMTP component, as ctx.settings says: the reply address, the SMTP account and the
// chosen servers. A mailed request goes into the history of lists.
class RequestSender {
 public:
  RequestSender(Context& ctx, RequestLists& lists, Message& message, SmtpClient& smtp);
  ~RequestSender();
  RequestSender(const RequestSender&) = delete;
  RequestSender& operator=(const RequestSender&) = delete;

  // Mails the request text. While another mail is in transit, or when no server of the kind
  // the text needs is selected, the holder takes it (Queued; Failed when it does not); without
  // a holder it is Refused. A send that fails is reported to the user (Failed), after the
  // holder has settled what stays queued. From before its first byte goes to the server the
  // text is in Queue.Dat, and it leaves it (with the queued line the rule names) the moment the
  // server accepts the mail, before the session ends.
  SendResult SendRequest(const std::string& text, QueueRule rule = {});
  // Composes text into the message and points the SMTP component at the settings' server.
  // False when the text is no request (see RefusalReason).
  bool PrepareRequest(const std::string& text);
  void ShowNotice(const std::string& text);
  void ReportStep(const std::string& word);

  // Why the last PrepareRequest (or SendRequest) refused its text; empty when it composed.
  const std::string& RefusalReason() const { return refusal_; }
  // What made the last failed SendRequest fail; empty after one that did not fail.
  const std::string& FailureReason() const { return failure_; }
  // The status word recorded last ("Openning" ... "Close"), for the failure report.
  const std::string& LastOperation() const { return lastOperation_; }

  // True when handed to the SMTP server. Refused (false) while another mail is in transit.
  // accepted runs the moment the server has accepted the mail, before the session ends; may be
  // empty.
  bool SendAuxMail(bool newsletterCopy, const std::string& recipient, const std::string& subject,
                   const std::string& body, const std::function<void()>& accepted = {});
  void ReadDistributionTag();
  void SendTestMessage();
  // The Friend page's Send button.
  void onFriendSend(const std::string& friendNameEdit, const std::string& friendAddressEdit,
                    const std::string& myNameEdit);

  // Who takes the requests that cannot go now; none (the command line): they are refused.
  void SetHolder(RequestHolder* holder) { holder_ = holder; }
  // Asks for the holder's HeldMayGo once the mail in transit has gone through.
  void CallHolderAfterSend() { held_ = true; }

  // A message or SMTP component is in use by a send.
  bool Busy() const;
  // The request text being mailed now; empty when none is.
  const std::string& InTransit() const { return inTransit_; }
  // The subscription mailbox that gets a blind copy of the test message; empty: none.
  std::string NewsletterMailbox;
  // The failure report names the failure's reason below its own line; off where the caller
  // prints the reason itself (the command line).
  bool ReasonInReport = true;
  // Gives the SMTP password instead of the settings' PasswordCommand and the secret store (the
  // tool's --password-command); asked only when a login is to be made, and may throw to fail
  // the send.
  std::function<std::string()> PasswordSource;
  // With no secret store to ask, the user types the password (the dialogs' askPassword) once a
  // run for each login, and it is kept in memory until the run ends or the server refuses it
  // (the tray program); else such a send fails.
  bool AskForPassword = false;
  // A failure that may pass (SmtpError::Kind::Transient) only goes into the debug log: the
  // queue's own tries, which the user did not ask for.
  bool QuietWhenItMayPass = false;
  // A request's mail was tried: whether it went through, and when not, whether the failure
  // may pass. Runs before the held requests go; may be empty.
  std::function<void(bool wentThrough, bool mayPass)> RequestEnded;
  // Hears each status word as it is recorded ("Openning" ... "Close"; "Progress" once per
  // piece of the text); may be empty.
  std::function<void(const std::string& word)> OnStep;
  // The test message took the newsletter request along: the owner stores NewsLetterRequest.
  std::function<void()> NewsLetterStateChanged;

  // The SMTP component's events, in the order a mail goes through them.
  enum class MailEvent { Open, Prepare, Sending, Progress, MailSent, Closing, Closed };

 private:
  // Installed into smtp by the constructor: the event's status word and bar position, and
  // for MailSent the history line; nothing while one of the program's own mails goes.
  void OnMailEvent(MailEvent event);
  void AddSentToHistory();
  // The request's mail has been accepted: out of Queue.Dat, with the queued line the rule names.
  void TakeOutOfQueue();
  // Its failure is settled: out of Queue.Dat unless the holder has queued it.
  void EndTransit();
  void SetBar(int position);
  void ProcessMessages();
  SendResult HoldOrRefuse(const std::string& text, Unsendable why);
  // After a mail that went through, the holder hears about what it held during it.
  void AfterSend(bool wentThrough);
  void PlaceProgress(ProgressWindow& w) const;
  // The settings' server, security, login and trust into the SMTP component, and the password
  // from PasswordSource, the PasswordCommand, the secret store or the user when there is a
  // login. Throws (a send failure) for settings it cannot use and for a password it cannot get.
  void SetSmtpAccount();
  // The password when there is no secret store: typed once, then kept. Throws SmtpError with
  // the store's reason when the question is cancelled or not to be asked.
  std::string TypedPassword(const std::string& key, const std::string& noStore);
  // A send failed: a typed password that the server refused is forgotten.
  void ForgetRefusedPassword(const std::string& failure);

  Context& ctx_;
  RequestLists& lists_;
  Message& message_;
  SmtpClient& smtp_;
  RequestHolder* holder_ = nullptr;
  std::unique_ptr<ProgressWindow> progress_;
  std::string inTransit_;
  bool held_ = false;
  std::string refusal_;
  std::string failure_;
  bool failureMayPass_ = false;
  std::string lastOperation_;
  std::string currentRequest_;                         // the request text whose mail is being sent
  std::map<std::string, std::string> typedPasswords_;  // by SmtpPasswordKey
  std::string typedKeyInUse_;   // the key of the typed password the send in progress uses
  bool auxMailActive_ = false;  // one of the program's own mails is going: its events are quiet
  std::function<void()> auxAccepted_;  // of the program's own mail that is going
  QueueRule rule_;                     // of the request being sent
};

}  // namespace zorvik
