// SPDX-License-Identifier: MIT
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "mail/mailbox.h"

namespace zorvik {

struct Context;

// The [Mailbox] settings as the account to read, the defaults taken for what is empty.
// Throws MailboxError (Settings) naming the field that is wrong.
MailboxAccount MailboxAccountOf(const MailboxSettings& settings);

// Where the mailbox password is kept in the secret store: service kKeyringService
// (app/settings.h), key "USER@host" as for the SMTP password (the host in lower case).
std::string MailboxPasswordKey(const MailboxAccount& account);

// The addresses of [Mailbox] From, in lower case, blanks around each dropped.
std::vector<std::string> MailboxFromList(const MailboxSettings& settings);

// Where the mailbox password comes from: the password command of the settings (or Command,
// which wins), else the secret store, else Ask, which is asked once per run: its answer is
// kept in memory until Forget (a refused login).
class MailboxPassword {
 public:
  explicit MailboxPassword(Context& ctx) : ctx_(ctx) {}

  std::string Command;  // a password command that wins over the settings'
  // Runs while a password command runs (the tray program's window messages); may be empty.
  std::function<void()> WhileWaiting;
  // Asks the user; nullopt when the user gives none. May be empty: no asking.
  std::function<std::optional<std::string>(const std::string& key)> Ask;

  // Throws MailboxError (Login) with the reason when no source gives one; a failing password
  // command is the reason it gives.
  std::string Get(const MailboxSettings& settings, const MailboxAccount& account);
  // The password asked for was refused: ask again next time.
  void Forget() { asked_.reset(); }

 private:
  Context& ctx_;
  std::optional<std::string> asked_;
};

}  // namespace zorvik
