// SPDX-License-Identifier: MIT
#include "app/mailboxlogin.h"

#include "app/settings.h"
#include "core/context.h"
#include "platform/keyring.h"
#include "posix/command.h"
#include "text/ascii.h"
#include "text/strutil.h"

namespace zorvik {

// Turns the [Mailbox] settings into what reading the mailbox needs: the account, the list of
// sender addresses and the password. The account has to be made first, because the key for the
// keyring and the prompt is built from its user and host.
MailboxAccount MailboxAccountOf(const MailboxSettings& settings) {
  return ParseMailboxAccount({.server = settings.server,
                              .protocol = settings.protocol,
                              .security = settings.security,
                              .user = settings.user,
                              .trust = settings.trust,
                              .folder = settings.folder});
}

std::string MailboxPasswordKey(const MailboxAccount& account) {
  return Trim(account.user) + "@" + LowerCase(account.host);
}

std::vector<std::string> MailboxFromList(const MailboxSettings& settings) {
  std::vector<std::string> list;
  std::string item;
  for (const char c : settings.from + ",") {
    if (c == ',' || c == ';' || c == ' ' || c == '\t') {
      if (!Trim(item).empty()) list.push_back(LowerCase(Trim(item)));
      item.clear();
    } else {
      item += c;
    }
  }
  return list;
}

std::string MailboxPassword::Get(const MailboxSettings& settings, const MailboxAccount& account) {
  const std::vector<std::string> command =
      posix::SplitCommand(Command.empty() ? settings.passwordCommand : Command);
  if (!command.empty()) {
    // A command that fails ends the search here; the keyring and the prompt are not tried in its
    // place.
    try {
      return posix::RunPasswordCommand(command, posix::kPasswordCommandSeconds, WhileWaiting);
    } catch (const posix::PasswordCommandError& e) {
      throw MailboxError(MailboxError::Kind::Login, e.what());
    }
  }
  const std::string key = MailboxPasswordKey(account);
  std::string why = "no secret store is running";
  if (ctx_.ports.keyring) {
    try {
      // A missing entry and a keyring error both go on to the prompt; why keeps the reason for the
      // final error.
      if (auto kept = ctx_.ports.keyring->readSecret(kKeyringService, key)) return *kept;
      why = "none in the keyring";
    } catch (const KeyringError& e) {
      why = e.what();
    }
  }
  if (asked_) return *asked_;
  if (Ask) {
    asked_ = Ask(key);
    // No answer leaves asked_ empty, so the next Get asks again.
    if (asked_) return *asked_;
    why = "none was given";
  }
  throw MailboxError(MailboxError::Kind::Login, "no password for " + key + ": " + why);
}

}  // namespace zorvik
