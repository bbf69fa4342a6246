// SPDX-License-Identifier: MIT
#include "app/sender.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/lists.h"
#include "app/settings.h"
#include "compose/composer.h"
#include "core/context.h"
#include "diag/deblog.h"
#include "diag/error.h"
#include "diag/messager.h"
#include "mail/message.h"
#include "mail/smtp.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/keyring.h"
#include "platform/windows.h"
#include "posix/command.h"
#include "records/records.h"
#include "text/ascii.h"
#include "text/strutil.h"
#include "tools/replies.h"

namespace zorvik {

namespace {

// Mails one request at a time through a shared message and SMTP component. SendRequest composes
// the text with PrepareRequest, sets the account, connects and sends; meanwhile the SMTP callbacks
// arrive in OnMailEvent, which moves the progress bar and, once the mail is sent, adds the history
// line. SendInProgress in the context marks that span, so a request that comes in during it goes
// to the holder, and AfterSend asks the holder about the held ones once a mail has gone through.
// The callbacks capture this, so the constructor installs them and the destructor takes them out.
struct MailStep {
  RequestSender::MailEvent event;
  const char* word;
  int bar;  // -1: the bar stays where it is
};

using Event = RequestSender::MailEvent;
// StepOf uses the event's value as the index, so the rows must stand in the order of MailEvent:
// Sending has the value 2 and sits at index 2, with bar position 60.
constexpr MailStep kMailSteps[] = {
    {Event::Open, "Openning", -1},   {Event::Prepare, "Preparing", 40},
    {Event::Sending, "Sending", 60}, {Event::Progress, "Progress", 80},
    {Event::MailSent, "Sent", 100},  {Event::Closing, "Closing", -1},
    {Event::Closed, "Close", -1},
};

constexpr bool InEventOrder() {
  for (int i = 0; i < static_cast<int>(std::size(kMailSteps)); ++i)
    if (static_cast<int>(kMailSteps[i].event) != i) return false;
  return true;
}
static_assert(InEventOrder(), "kMailSteps is looked up by its event");

const MailStep& StepOf(Event event) { return kMailSteps[static_cast<int>(event)]; }

}  // namespace

RequestSender::RequestSender(Context& ctx, RequestLists& lists, Message& message, SmtpClient& smtp)
    : NewsletterMailbox(ZORVIK_NEWSLETTER_MAILBOX),
      ctx_(ctx),
      lists_(lists),
      message_(message),
      smtp_(smtp) {
  smtp_.Message = &message_;
  const auto on = [this](Event event) { return [this, event] { OnMailEvent(event); }; };
  smtp_.OnOpen = on(Event::Open);
  smtp_.OnPrepare = on(Event::Prepare);
  smtp_.OnSending = on(Event::Sending);
  smtp_.OnProgress = [this](int) { OnMailEvent(Event::Progress); };
  smtp_.OnMailSent = on(Event::MailSent);
  smtp_.OnClosing = on(Event::Closing);
  smtp_.OnClosed = on(Event::Closed);
}

RequestSender::~RequestSender() {
  // The SMTP component is only referenced and may outlive the sender; a handler left in it would
  // call into a destroyed object.
  smtp_.OnOpen = smtp_.OnPrepare = smtp_.OnSending = smtp_.OnMailSent = smtp_.OnClosing =
      smtp_.OnClosed = nullptr;
  smtp_.OnProgress = nullptr;
}

bool RequestSender::Busy() const { return ctx_.SendInProgress || auxMailActive_ || smtp_.Busy(); }

void RequestSender::ProcessMessages() {
  if (ctx_.ports.app) ctx_.ports.app->processMessages();
}

void RequestSender::SetBar(int position) {
  if (progress_) progress_->setBar(position);
}

void RequestSender::ReportStep(const std::string& word) {
  lastOperation_ = word;
  if (OnStep) OnStep(word);
  WriteDebugLog(ctx_, word);
}

void RequestSender::PlaceProgress(ProgressWindow& w) const {
  if (!ctx_.ports.windows) return;
  const Size s = w.size();
  const Size screen = ctx_.ports.windows->screenSize();
  Point p = ctx_.ports.windows->cursorPos();
  // The lower limits come first and the screen edge last, so the edge wins on a small screen. For
  // a 300 by 100 window on a 1024 by 768 screen, a cursor at (10, 10) gives (350, 150), and one at
  // (1000, 760) gives (674, 618).
  if (p.y < s.height + 50) p.y = s.height + 50;
  if (p.x < s.width + 50) p.x = s.width + 50;
  if (p.y + s.height > screen.height - 50) p.y = screen.height - s.height - 50;
  if (p.x + s.width > screen.width - 50) p.x = screen.width - s.width - 50;
  w.moveTo(p);
}

bool RequestSender::PrepareRequest(const std::string& text) {
  refusal_.clear();
  if (text.find('\n') != std::string::npos) {
    refusal_ = "the text holds a line feed";
    return false;
  }
  if (!lists_.history.empty() && FirstWord(lists_.history[0]) == text &&
      ctx_.LastHistoryMonotonic >= 0 && ctx_.ports.clock &&
      ctx_.ports.clock->monotonicSeconds() - ctx_.LastHistoryMonotonic < 3.0) {
    refusal_ = "Fast Duplicate Discarded";
    WriteDebugLog(ctx_, refusal_);
    return false;
  }
  // The composer's last line before it gives up says why.
  std::string lastLogged;
  const bool result = ComposeRequest(ctx_, message_, text, ctx_.settings.gateways,
                                     [this, &lastLogged](const std::string& line) {
                                       lastLogged = line;
                                       WriteDebugLog(ctx_, line);
                                     });
  if (!result)
    refusal_ = lastLogged.empty() ? "not a supported URL or mail-server request" : lastLogged;
  // As the required-field check reads it: a pasted address often ends in a blank.
  message_.Sender = Trim(ctx_.settings.address).substr(0, 255);
  smtp_.Server = ctx_.settings.smtp.server;
  return result;
}

// Without a holder, a NoServer request keeps the reason PrepareRequest left in refusal_. Only
// InTransit sets held_, since a finished mail frees the component but selects no server.
SendResult RequestSender::HoldOrRefuse(const std::string& text, Unsendable why) {
  if (!holder_) {
    if (why == Unsendable::InTransit) {
      refusal_ = "another mail is in transit";
      WriteDebugLog(ctx_, "Request refused: " + refusal_);
    }
    return SendResult::Refused;
  }
  const bool taken = holder_->Hold(text, why);
  if (taken && why == Unsendable::InTransit) held_ = true;
  return taken ? SendResult::Queued : SendResult::Failed;
}

void RequestSender::AfterSend(bool wentThrough) {
  if (!wentThrough || !held_ || !holder_ || Busy()) return;
  // The mail that ran this has gone: nothing the held requests meet may undo that.
  held_ = false;
  try {
    if (!holder_->HeldMayGo()) held_ = true;
  } catch (const std::exception& e) {
    AppException(ctx_, kSettingsWindowPlace, e.what());
  }
}

SendResult RequestSender::SendRequest(const std::string& text, QueueRule rule) {
  // Re-entered from an event handled while a mail is in transit: the components are in use,
  // and waiting here would never end, so the request waits in the queue.
  if (Busy()) return HoldOrRefuse(text, Unsendable::InTransit);
  ctx_.SendInProgress = true;
  inTransit_ = text;
  failure_.clear();
  failureMayPass_ = false;
  bool prepared = false;
  try {
    prepared = PrepareRequest(text);
  } catch (...) {
    ctx_.SendInProgress = false;
    inTransit_.clear();
    throw;
  }
  if (!prepared) {
    ctx_.SendInProgress = false;
    inTransit_.clear();
    if (IsNoServerRefusal(refusal_)) return HoldOrRefuse(text, Unsendable::NoServer);
    return SendResult::Refused;
  }
  bool ok = true;
  bool shown = false;
  rule_ = rule;
  // From here until the server has taken it, a run that ends leaves the request queued.
  const bool kept = !ctx_.DontSend;
  if (kept) {
    try {
      lists_.SetInTransit(text);
    } catch (const std::exception& e) {
      // The request still goes; only a run that ends before the server has it would lose it.
      WriteDebugLogQuietly(
          ctx_, std::string("Request in transit not kept in the queue file: ") + e.what());
    }
  }
  try {
    if (ctx_.ports.windows) {
      progress_ = ctx_.ports.windows->createProgress();
      PlaceProgress(*progress_);
      progress_->setLabel("..." + (text.size() > 29 ? text.substr(text.size() - 29) : text));
      progress_->show();
    }
    WriteDebugLog(ctx_, "Requesting");
    SetBar(12);
    if (!ctx_.DontSend) {
      SetSmtpAccount();
      smtp_.Connect();
    }
    ReportStep("Connection Open");
    SetBar(25);
    currentRequest_ = text;
    if (ctx_.DontSend) {
      shown = true;
      const std::string first =
          message_.Recipients.empty() ? std::string() : message_.Recipients[0].address;
      std::string box = (first + "\r\n" + message_.Subject + "\r\n").substr(0, 255);
      box += message_.BodyText() + "\r\n";
      MessageBoxByKind(ctx_, box, IconKind::None, kButtonsOk);
      progress_.reset();  // nothing else would take it away
    } else {
      smtp_.Send();
      ++ctx_.settings.requestCount;
    }
  } catch (const std::exception& e) {
    ok = false;
    failure_ = e.what();
    const auto* smtp = dynamic_cast<const SmtpError*>(&e);
    failureMayPass_ = smtp && smtp->kind() == SmtpError::Kind::Transient;
  }
  ForgetRefusedPassword(failure_);
  if (!ok) {
    // Whatever stays queued of it is on disk before the report: a logout while the report is
    // up loses nothing.
    bool reported = false;
    const auto report = [this, kept, &reported] {
      reported = true;
      if (kept) EndTransit();
      if (QuietWhenItMayPass && failureMayPass_) {
        WriteDebugLogQuietly(ctx_, "Request failed, to be tried again: " + failure_);
        progress_.reset();
        return;
      }
      try {
        ReportErrorWithHelp(ctx_, "Request Failed",
                            "The last successful operation was <" + lastOperation_ + ">",
                            ReasonInReport ? failure_ : std::string(), 9002);
      } catch (const std::exception& e) {
        AppException(ctx_, kSettingsWindowPlace, e.what());
      }
      progress_.reset();
    };
    try {
      if (holder_)
        holder_->Failed(text, rule.queueOnFailure, report);
      else
        report();
    } catch (const std::exception& e) {
      AppException(ctx_, kSettingsWindowPlace, e.what());
    }
    if (!reported) report();
    progress_.reset();
  }
  smtp_.Password.clear();  // held no longer than the send
  ctx_.SendInProgress = false;
  inTransit_.clear();
  if (RequestEnded && !shown) {
    try {
      RequestEnded(ok, !ok && failureMayPass_);
    } catch (const std::exception& e) {
      AppException(ctx_, kSettingsWindowPlace, e.what());
    }
  }
  AfterSend(ok);
  if (!ok) return SendResult::Failed;
  return shown ? SendResult::Shown : SendResult::Mailed;
}

void RequestSender::SetSmtpAccount() {
  smtp_.Security = SmtpSecurity::None;
  smtp_.User.clear();
  smtp_.Password.clear();
  smtp_.Trust = {};
  typedKeyInUse_.clear();
  const MailAccount& account = ctx_.settings.smtp;
  smtp_.Security = ChosenSecurity(account);
  smtp_.Trust = ParseSmtpTrust(account.trust);
  smtp_.User = Trim(account.user);
  // Without encryption the SMTP component refuses the login anyway, before connecting:
  // the secret store is not asked for a password that could not be used.
  if (smtp_.User.empty() || smtp_.Security == SmtpSecurity::None) return;
  if (PasswordSource) {
    smtp_.Password = PasswordSource();
    return;
  }
  if (const std::vector<std::string> command = posix::SplitCommand(account.passwordCommand);
      !command.empty()) {
    smtp_.Password = posix::RunPasswordCommand(command, posix::kPasswordCommandSeconds,
                                               [this] { ProcessMessages(); });
    return;
  }
  const std::string key = SmtpPasswordKey(smtp_.User, account.server);
  if (const auto typed = typedPasswords_.find(key); typed != typedPasswords_.end()) {
    smtp_.Password = typed->second;  // no secret store was found for it in this run
    typedKeyInUse_ = key;
    return;
  }
  if (!ctx_.ports.keyring) {
    smtp_.Password = TypedPassword(key, "no secret store is running");
    return;
  }
  std::optional<std::string> password;
  try {
    password = ctx_.ports.keyring->readSecret(kKeyringService, key);
  } catch (const KeyringError& e) {
    if (e.kind() != KeyringError::Kind::NoStore)
      throw SmtpError("no password for " + key + ": " + e.what());
    smtp_.Password = TypedPassword(key, e.what());
    return;
  }
  if (!password) throw SmtpError("no password for " + key + " in the keyring");
  smtp_.Password = *password;
}

std::string RequestSender::TypedPassword(const std::string& key, const std::string& noStore) {
  const std::string refusal = "no password for " + key + ": " + noStore;
  if (!AskForPassword || !ctx_.ports.dialogs) throw SmtpError(refusal);
  const std::string host = LowerCase(EndpointOf(ctx_.settings.smtp.server).host);
  const std::optional<std::string> typed = ctx_.ports.dialogs->askPassword(
      "Password of " + smtp_.User + " at " + host +
      " (no secret store is running: it is kept until Zorvik ends)");
  if (!typed) throw SmtpError(refusal);
  typedPasswords_[key] = *typed;
  typedKeyInUse_ = key;
  return *typed;
}

void RequestSender::ForgetRefusedPassword(const std::string& failure) {
  if (typedKeyInUse_.empty()) return;
  if (failure.rfind("The login was refused", 0) == 0) typedPasswords_.erase(typedKeyInUse_);
  typedKeyInUse_.clear();
}

void RequestSender::ShowNotice(const std::string& text) {
  try {
    if (ctx_.ports.windows) {
      // A local window, so a notice does not replace the progress window of a send.
      auto w = ctx_.ports.windows->createProgress();
      PlaceProgress(*w);
      w->hideBar();
      w->setLabel(text);
      w->showModalFor(2000);
    }
    ReportStep("Requesting");
  } catch (const std::exception&) {
    // A notice that cannot be shown is not worth a report.
  }
}

void RequestSender::OnMailEvent(Event event) {
  if (auxMailActive_) {
    if (event == Event::MailSent && auxAccepted_) auxAccepted_();
    return;
  }
  const MailStep& step = StepOf(event);
  if (event == Event::MailSent) {
    // The server has the mail now: nothing here may turn that into a failure, or the request
    // would be queued and mailed twice. It leaves the queue file first, before the session
    // ends and before anything lets events run: a run that ends from here on must not mail it
    // again.
    TakeOutOfQueue();
    AddSentToHistory();
    try {
      ReportStep(step.word);
    } catch (const std::exception&) {
    }
  } else {
    ReportStep(step.word);
  }
  if (step.bar >= 0) SetBar(step.bar);
  ProcessMessages();
  if (event == Event::MailSent) {
    progress_.reset();
    ProcessMessages();
  }
}

void RequestSender::TakeOutOfQueue() {
  std::optional<std::size_t> queued;
  if (rule_.takeQueuedLine) {
    const Lines& q = lists_.queue;
    const auto it = std::find_if(q.begin(), q.end(), [this](const std::string& line) {
      return SameTextNoCase(line, currentRequest_);
    });
    if (it != q.end()) queued = static_cast<std::size_t>(it - q.begin());
  }
  try {
    lists_.EndTransit(queued);
    if (queued && ctx_.ports.windows) ctx_.ports.windows->mainStateChanged();
  } catch (const std::exception& e) {
    // A queued line that stays in the file would be mailed again: the user hears of it.
    if (queued)
      AppException(ctx_, kSettingsWindowPlace, e.what());
    else
      WriteDebugLogQuietly(
          ctx_, std::string("Request in transit not taken out of the queue file: ") + e.what());
  }
}

void RequestSender::EndTransit() {
  try {
    lists_.EndTransit();
  } catch (const std::exception& e) {
    WriteDebugLogQuietly(
        ctx_, std::string("Request in transit not taken out of the queue file: ") + e.what());
  }
}

void RequestSender::AddSentToHistory() {
  try {
    const std::string first =
        message_.Recipients.empty() ? std::string() : message_.Recipients[0].address;
    lists_.AddToHistory(first, currentRequest_);
  } catch (const std::exception& e) {
    AppException(ctx_, kSettingsWindowPlace, e.what());
  }
  // The mailbox knows the replies to it by this (tools/replies.h), and the Received page
  // which request a file answered; a reply that cannot be told by it is still told by its
  // sender.
  if (ctx_.ProgramDir.empty()) return;
  try {
    RecordSentRequest(ctx_.ProgramDir, smtp_.LastMessageId(), currentRequest_);
  } catch (const std::exception& e) {
    WriteDebugLog(ctx_, std::string("Sent.Ids: ") + e.what());
  }
}

}  // namespace zorvik
