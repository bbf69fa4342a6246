// SPDX-License-Identifier: MIT
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mailbox.h"
#include "tools/inbox.h"
#include "tools/replies.h"

namespace zorvik {

class Clock;
class ImapClient;
class Socket;
struct Context;
struct ServerLists;
struct MailboxSettings;

// The rules for this program folder: the gateways of the server directory, the senders of
// [Mailbox] From and the requests the program folder recorded.
ReplyRules ReplyRulesOf(const Context& ctx, const ServerLists& servers,
                        const std::vector<std::string>& senders);

// What one reading of the mailbox came to.
struct FetchReport {
  std::vector<SavedReply> saved;
  std::vector<WaitingReply> waiting;
  std::vector<std::string> problems;  // files that could not be made or saved
  int taken = 0, passed = 0;          // replies stored (or saved), and those left alone
  bool busy = false;                  // another reading held the store: nothing was done
};

// Reads the mailbox once: the header of every mail not met before, and whole only the
// replies (ReplyRules); each reply stored and, over IMAP, marked \Seen once stored (POP3
// keeps the mails as they are; the store remembers their UIDLs); then the files whose parts
// have all come are saved into folder. Throws MailboxError (what failed: the account, the
// connection, the login) or FileError; what was stored before a failure stays stored and
// its complete files are saved all the same.
class MailboxFetch {
 public:
  MailboxFetch(Context& ctx, Socket& socket, const Clock& clock)
      : ctx_(ctx), socket_(socket), clock_(clock) {}

  int TimeOut = 120;         // seconds for each reply of the server
  bool TryLockOnly = false;  // another reading under way: report busy instead of waiting
  std::string LogFile;       // the session's transcript, when set
  // The password, asked only when a login is to be made.
  std::function<std::string()> Password;
  // Hears each piece of a reply as it comes from the server (for a view of the progress).
  std::function<void(std::string_view)> OnPiece;
  // Hears each file as soon as it is saved.
  std::function<void(const SavedReply&)> OnSaved;

  FetchReport Run(const MailboxAccount& account, const ReplyRules& rules,
                  const std::string& folder);
  // Waits up to seconds for new mail with IMAP IDLE: true when the server told of some,
  // false when the time passed or stop said so. nullopt at once when the server offers no
  // IDLE (or the account is POP3's): the caller checks at its own pace then.
  std::optional<bool> WaitForMail(const MailboxAccount& account, int seconds,
                                  const std::function<bool()>& stop = {});

 private:
  // The client over this fetch's socket with its account and time-out (and the transcript
  // when keepLog), connected, and logged in where the account names a user.
  template <class Client>
  void Open(Client& client, const MailboxAccount& account, bool keepLog) {
    client.Account = account;
    client.TimeOut = TimeOut;
    if (keepLog) client.LogFile = LogFile;
    if (account.user.empty())
      client.Connect();
    else
      client.Login(Password ? Password() : std::string());
  }
  void Imap(const MailboxAccount& account, const ReplyRules& rules, ReplyStore& store,
            const std::string& folder, FetchReport& report);
  void Pop3(const MailboxAccount& account, const ReplyRules& rules, ReplyStore& store,
            const std::string& folder, FetchReport& report);

  Context& ctx_;
  Socket& socket_;
  const Clock& clock_;
};

// The wait between readings for a program that must never block for long: IMAP IDLE on a
// connection of its own, kept open across the readings (which go over another) and renewed
// before the server's 29-minute limit. No call waits longer than one reply of the server.
class MailboxIdle {
 public:
  MailboxIdle(Socket& socket, const Clock& clock);
  ~MailboxIdle();
  MailboxIdle(const MailboxIdle&) = delete;
  MailboxIdle& operator=(const MailboxIdle&) = delete;

  int TimeOut = 120;           // seconds for each reply of the server
  int RenewSeconds = 25 * 60;  // an IDLE this old is ended and sent anew
  // The password, asked only when a login is to be made.
  std::function<std::string()> Password;

  // Idles on account, connecting and logging in when it is not the one idled on already;
  // news told before is taken as read (the caller has just read the folder). False when the
  // server offers no IDLE (remembered: it is not logged in to again to learn it) or the
  // account is POP3's: the caller checks at its own pace then.
  // Throws MailboxError.
  bool Start(const MailboxAccount& account);
  // What the server told since, waiting at most waitMs for it: true when new mail came.
  // Throws MailboxError; the connection is closed then, and Start begins again.
  bool Poll(int waitMs = 1);
  bool Idling() const;
  // DONE and LOGOUT, given a few seconds at most; never throws.
  void Stop() noexcept;

 private:
  std::unique_ptr<ImapClient> client_;
  const Clock& clock_;
  std::string key_;     // the account idled on; empty: none
  std::string noIdle_;  // the account whose server offered no IDLE
  double since_ = 0;    // monotonic seconds the IDLE was sent
};

}  // namespace zorvik
