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
  bool PrepareRequest(const std::string& text);
  void ShowNotice(const std::string& text);
  void ReportStep(const std::string& word);

  // True when handed to the SMTP server. Refused (false) while another mail is in transit.
  bool SendAuxMail(bool newsletterCopy, const std::string& recipient, const std::string& subject,
                   const std::string& body);
  void ReadDistributionTag();
  void SendTestMessage();
  // The Friend page's Send button.
  void btnFSendClick(const std::string& txtFName, const std::string& txtFemail,
                     const std::string& txtMyName);

  // A message or SMTP component is in use by a send.
  bool Busy() const;
  // Requests that arrived during a send, to go out once it has returned.
  const std::deque<std::string>& Deferred() const { return deferred_; }

  // The subscription mailbox that gets a blind copy of the test message; empty: none.
  std::string NewsletterMailbox;

  // The mail events (installed into msSMTP1 by the constructor).
  void msSMTP1Open();
  void msSMTP1Prepare();
  void msSMTP1Sending();
  void msSMTP1Progress();
  void msSMTP1MailSent();
  void msSMTP1Closing();
  void msSMTP1Closed();

 private:
  void SetBar(int position);
  void ProcessMessages();
  void RunDeferred();
  void KeepForLater(const std::string& text);
  void PlaceProgress(ProgressWindow& w) const;

  Context& ctx_;
  SenderWindow window_;
  Message& message_;
  SmtpClient& smtp_;
  std::unique_ptr<ProgressWindow> progress_;
  std::deque<std::string> deferred_;
  bool draining_ = false;
};

}  // namespace zorvik
