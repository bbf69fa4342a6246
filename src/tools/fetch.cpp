// SPDX-License-Identifier: MIT
#include "tools/fetch.h"

#include <algorithm>

#include "compose/serverdir.h"
#include "core/context.h"
#include "mail/imap.h"
#include "mail/pop3.h"
#include "platform/application.h"
#include "text/ascii.h"

namespace zorvik {

namespace {

// The account's part of a mail's key in the store: the same mailbox, whatever names it.
std::string AccountKey(const MailboxAccount& account) {
  // The host is lower-cased because host names ignore case; the user name is kept as written. The
  // IMAP folder is not part of this key, so Imap() adds it to its own prefix.
  return std::string(account.protocol == MailProtocol::Pop3 ? "pop3 " : "imap ") + account.user +
         "@" + LowerCase(account.host) + ":" + std::to_string(account.port);
}

// Whatever makes another session: a change of any of these idles anew.
std::string IdleKey(const MailboxAccount& a) {
  // The line feeds keep neighbouring fields apart: folder "ab" with file "c" must not give the
  // same key as folder "a" with file "bc".
  std::string key = AccountKey(a);
  for (const std::string* part : {&a.folder, &a.trust.caFile, &a.trust.sha256Pin}) {
    key += '\n';
    key += *part;
  }
  key += '\n';
  key += std::to_string(static_cast<int>(a.security));
  return key;
}

constexpr int kStopSeconds = 3;  // a quit waits no longer for the server's goodbye

}  // namespace

ReplyRules ReplyRulesOf(const Context& ctx, const ServerLists& servers,
                        const std::vector<std::string>& senders) {
  ReplyRules rules;
  for (const auto* list : {&servers.pages, &servers.binary, &servers.ftp})
    for (const std::string& server : *list) {
      const std::size_t at = server.rfind('@');
      // An entry without "@", or with nothing after it, is skipped, so no empty domain gets into
      // the rules.
      if (at != std::string::npos && at + 1 < server.size())
        rules.domains.insert(LowerCase(server.substr(at + 1)));
    }
  rules.senders.insert(senders.begin(), senders.end());
  rules.requestIds = ReadSentRequests(ctx.ProgramDir);
  return rules;
}

FetchReport MailboxFetch::Run(const MailboxAccount& account, const ReplyRules& rules,
                              const std::string& folder) {
  FetchReport report;
  ReplyStore store(ctx_, TryLockOnly);
  // Without the store's lock nothing is fetched: the report says busy and no connection is opened.
  if (!store.locked()) {
    report.busy = true;
    return report;
  }
  // Runs after a good fetch and after a failed one, so parts already in the store are joined
  // either way.
  const auto finish = [&] {
    store.joinComplete(
        folder,
        [&](const SavedReply& s) {
          report.saved.push_back(s);
          if (OnSaved) OnSaved(s);
        },
        [&](const std::string& p) { report.problems.push_back(p); });
    report.waiting = store.waiting();
  };
  try {
    if (account.protocol == MailProtocol::Pop3)
      Pop3(account, rules, store, folder, report);
    else
      Imap(account, rules, store, folder, report);
  } catch (...) {
    // What came whole before the failure is joined all the same.
    try {
      // A standard exception from the joining is dropped here, so that the throw below passes on
      // the fetch's own error.
      finish();
    } catch (const std::exception&) {
    }
    throw;
  }
  finish();
  return report;
}

void MailboxFetch::Imap(const MailboxAccount& account, const ReplyRules& rules, ReplyStore& store,
                        const std::string& folder, FetchReport& report) {
  ImapClient client(socket_, clock_);
  Open(client, account, true);
  const ImapFolder selected = client.Select();
  // IMAP message numbers of this kind hold only under one UIDVALIDITY. When the server changes it,
  // the old keys stop matching and the folder's mails count as unknown again.
  const std::string prefix =
      AccountKey(account) + " " + account.folder + " " + std::to_string(selected.uidValidity) + " ";
  std::vector<std::uint32_t> unknown;
  for (const std::uint32_t uid : client.Search(ImapSearch::All))
    if (!store.known(prefix + std::to_string(uid))) unknown.push_back(uid);
  // Replies are only collected while the headers arrive; their bodies are fetched afterwards, so
  // no new command starts inside a running one.
  std::vector<std::uint32_t> replies;
  // IMAP has no empty message set, so with nothing unknown no headers are asked for.
  if (!unknown.empty())
    client.FetchHeaders(unknown, [&](const ImapHeader& h) {
      if (IsReply(rules, h.header))
        replies.push_back(h.uid);
      else
        store.pass(prefix + std::to_string(h.uid));
    });
  const auto saved = [&](const SavedReply& s) {
    report.saved.push_back(s);
    if (OnSaved) OnSaved(s);
  };
  for (const std::uint32_t uid : replies) {
    const Intake taken = store.take(
        prefix + std::to_string(uid),
        [&](const std::function<void(std::string_view)>& sink) {
          client.FetchMessage(uid, [&](std::string_view piece) {
            if (OnPiece) OnPiece(piece);
            sink(piece);
          });
        },
        folder, saved);
    // Marked as seen only after the store has taken the whole mail; if the fetch throws, this is
    // not reached. Mails turned away by their header alone are counted in neither number.
    if (taken == Intake::Taken) {
      ++report.taken;
      client.MarkSeen({uid});
    } else {
      ++report.passed;
    }
  }
  client.Logout();
}

// An empty result means that waiting is not possible here (POP3, or a server without IDLE), which
// differs from false, a wait that ended without news.
std::optional<bool> MailboxFetch::WaitForMail(const MailboxAccount& account, int seconds,
                                              const std::function<bool()>& stop) {
  if (account.protocol != MailProtocol::Imap) return std::nullopt;
  ImapClient client(socket_, clock_);
  Open(client, account, false);
  if (!client.CanIdle()) return std::nullopt;
  client.Select(true);
  const bool news = client.Idle(seconds, stop);
  client.Logout();
  return news;
}

MailboxIdle::MailboxIdle(Socket& socket, const Clock& clock)
    : client_(std::make_unique<ImapClient>(socket, clock)), clock_(clock) {}

MailboxIdle::~MailboxIdle() { Stop(); }

// The key alone is not enough: it stays set while the connection is kept, even if the server has
// ended the idle.
bool MailboxIdle::Idling() const { return !key_.empty() && client_->Idling(); }

bool MailboxIdle::Start(const MailboxAccount& account) {
  if (account.protocol != MailProtocol::Imap) {
    Stop();
    return false;
  }
  const std::string key = IdleKey(account);
  // This account's server was found to lack IDLE, so no new connection is made until something in
  // the key changes.
  if (key == noIdle_) return false;
  // The same account on a live connection skips the login and goes straight to the idle below.
  if (key != key_ || !client_->Connected()) {
    Stop();
    client_->Account = account;
    client_->TimeOut = TimeOut;
    if (account.user.empty())
      client_->Connect();
    else
      client_->Login(Password ? Password() : std::string());
    if (!client_->CanIdle()) {
      client_->Logout();
      noIdle_ = key;  // not asked again at every check
      return false;
    }
    client_->Select(true);
    // Set only once the folder is selected. If a step above throws, the key stays empty, as Stop()
    // left it, and Poll() refuses to run.
    key_ = key;
  }
  client_->TimeOut = TimeOut;
  client_->ForgetNews();
  // A running idle keeps its start time, so repeated calls to Start() do not put off its renewal.
  if (!client_->Idling()) {
    client_->BeginIdle();
    since_ = clock_.monotonicSeconds();
  }
  return true;
}

bool MailboxIdle::Poll(int waitMs) {
  if (key_.empty())
    throw MailboxError(MailboxError::Kind::Connection, "the wait for new mail has not begun");
  try {
    if (client_->PollIdle(waitMs)) return true;
    // With RenewSeconds at 600 and an idle begun at second 1000, a poll at 1599 returns false
    // here, while one at 1600 goes on to renew it.
    if (client_->Idling() && clock_.monotonicSeconds() - since_ < RenewSeconds) return false;
    // Ended by the server, or old enough that the server may drop it soon.
    client_->EndIdle();
    since_ = clock_.monotonicSeconds();
    return !client_->BeginIdle();  // false only when news came meanwhile
  } catch (...) {
    // With the key empty and the connection closed, the next Start() logs in afresh instead of
    // reusing a broken session.
    key_.clear();
    client_->Close();
    throw;
  }
}

void MailboxIdle::Stop() noexcept {
  // Cleared before the busy check, so Idling() is false and a later Poll() refuses even when the
  // connection is left open.
  key_.clear();
  // A stop heard while a poll waits (the program ends from a window message): the poll's
  // own connection is left to it, and the process's end closes it.
  if (client_->Busy()) return;
  // A time-out of 30 seconds becomes 3, and one of 2 stays 2. Start() sets the full value again
  // before it connects.
  client_->TimeOut = std::min(TimeOut, kStopSeconds);
  client_->Logout();
}

void MailboxFetch::Pop3(const MailboxAccount& account, const ReplyRules& rules, ReplyStore& store,
                        const std::string& folder, FetchReport& report) {
  Pop3Client client(socket_, clock_);
  Open(client, account, true);
  const std::string prefix = AccountKey(account) + " ";
  const auto saved = [&](const SavedReply& s) {
    report.saved.push_back(s);
    if (OnSaved) OnSaved(s);
  };
  // POP3 message numbers hold only for one session, so the store's key uses the lasting UID, while
  // Top and Retrieve use the number.
  for (const Pop3Uid& mail : client.Uidl()) {
    const std::string key = prefix + mail.uid;
    // Checked before Top, so a mail dealt with on an earlier run costs no further download.
    // Nothing here deletes mails, so the server lists them again each time.
    if (store.known(key)) continue;
    if (!IsReply(rules, client.Top(mail.number))) {
      store.pass(key);
      continue;
    }
    const Intake taken = store.take(
        key,
        [&](const std::function<void(std::string_view)>& sink) {
          client.Retrieve(mail.number, [&](std::string_view piece) {
            if (OnPiece) OnPiece(piece);
            sink(piece);
          });
        },
        folder, saved);
    // The conditional picks one of the two counters itself, not a copy, so the increment lands in
    // the report.
    ++(taken == Intake::Taken ? report.taken : report.passed);
  }
  client.Quit();
}

}  // namespace zorvik
