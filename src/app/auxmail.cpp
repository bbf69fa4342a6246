// SPDX-License-Identifier: MIT
// The program's own mails: the one-time test message (with the newsletter request) and the
// tell-a-friend mail. They share the request mail's components, so they wait their turn.
#include <exception>
#include <functional>

#include "app/sender.h"
#include "core/context.h"
#include "diag/deblog.h"
#include "diag/error.h"
#include "diag/messager.h"
#include "diag/writefile.h"
#include "ini/profile.h"
#include "mail/message.h"
#include "mail/smtp.h"
#include "text/fileutil.h"
#include "text/readastr.h"
#include "text/strutil.h"

namespace zorvik {

bool RequestSender::SendAuxMail(bool newsletterCopy, const std::string& recipient,
                                const std::string& subject, const std::string& body,
                                const std::function<void()>& accepted) {
  // Another mail is in transit: its components must not be touched. The callers treat this
  // like any failure (the test message is tried again after the next request).
  if (Busy()) return false;
  auxMailActive_ = true;
  auxAccepted_ = accepted;
  bool ok = true;
  try {
    message_.Clear();
    // Typed or pasted addresses: blanks around them are no part of them.
    message_.Recipients.push_back({Trim(recipient), ""});
    if (newsletterCopy && !NewsletterMailbox.empty())
      message_.BCC.push_back({NewsletterMailbox, "Tessaro Newsletter Request"});
    message_.Subject = subject.substr(0, 255);
    message_.Body.push_back(body);
    message_.Sender = Trim(ctx_.settings.address).substr(0, 255);
    smtp_.Server = ctx_.settings.smtp.server;
    SetSmtpAccount();
    smtp_.Message = &message_;
    smtp_.Connect();
    smtp_.Send();
  } catch (const std::exception& e) {
    ok = false;
    ForgetRefusedPassword(e.what());
  }
  smtp_.Password.clear();
  auxMailActive_ = false;
  auxAccepted_ = nullptr;
  AfterSend(ok);
  return ok;
}

void RequestSender::ReadDistributionTag() {
  ctx_.DistributionTag = ini::GetPrivateProfileString(
      "General", "DistInfo", "", FindFileNoCase(ctx_.ProgramDir, "DistInfo.Dat"));
}

void RequestSender::SendTestMessage() {
  // Beside the program, not in the current folder: a program started from the desktop's
  // autostart has an unwritable or shared current folder.
  const std::string flag = ctx_.ProgramDir + "Test Message.Flg";
  if (FileExists(flag)) return;
  const std::string tmpl = ReadFileString(FindFileNoCase(ctx_.ProgramDir, "Test Message.Txt"));
  std::string body;
  body.reserve(tmpl.size());
  for (const char c : tmpl) {
    if (static_cast<unsigned char>(c) == 0xFE)
      body += ctx_.DistributionTag + "y";  // each marker once; the tag is not searched again
    else
      body += c;
  }
  // Marked as sent the moment the server has it, before the session ends: a run that ends
  // while the server is slow to say goodbye must not send it again.
  const auto sent = [this, &flag] {
    WriteFileString(ctx_, flag, " ");
    ctx_.settings.newsLetterRequest = 3;
    try {
      if (NewsLetterStateChanged) NewsLetterStateChanged();
    } catch (const std::exception& e) {
      AppException(ctx_, kSettingsWindowPlace, e.what());
    }
  };
  SendAuxMail(ctx_.settings.newsLetterRequest == 2, ctx_.settings.address,
              "Test Message from your copy of Zorvik", body, sent);
}

void RequestSender::onFriendSend(const std::string& friendNameEdit,
                                 const std::string& friendAddressEdit,
                                 const std::string& myNameEdit) {
  const std::string body = "From: " + myNameEdit + "   To: " + friendNameEdit + "\r\n\n" +
                           ReadFileString(FindFileNoCase(ctx_.ProgramDir, "Friend.Txt")) +
                           "\r\n\n" + myNameEdit;
  if (SendAuxMail(false, friendAddressEdit, "Using this \"Zorvik\" software", body))
    MessageBoxByKind(ctx_, "Message sent.", IconKind::None, kButtonsOk);
  else
    MessageBoxByKind(ctx_, "Problem sending message. Try again later", IconKind::Stop, kButtonsOk);
}

}  // namespace zorvik
