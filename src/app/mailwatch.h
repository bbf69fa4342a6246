// SPDX-License-Identifier: MIT
#pragma once
#include <functional>
#include <string>

#include "tools/fetch.h"

namespace zorvik {

struct Context;

// How the tray program waits between checks: IMAP IDLE (MailboxIdle), as three calls so
// that a test can stand in for the server. Empty: checks at the Check minutes only.
struct MailboxWait {
  // Waits from now on: false when the server cannot (no IDLE, POP3). Throws MailboxError.
  std::function<bool()> start;
  // Looks without blocking: true when new mail was told. Throws MailboxError (wait lost).
  std::function<bool()> poll;
  std::function<void()> stop;  // never throws
};

// The tray program's checks of the mailbox: at start, then as IDLE or the Check minutes say,
// and after each request that went out. A check is never re-entered: one asked while another
// runs (a window message handled during the socket's waits) runs once when that one is done.
// Each saved file is told through ctx.ports.notifier; a mailbox that cannot be read is told
// once per run (the debug log and one notice), not at every check.
class MailboxWatch {
 public:
  // read does one reading of the mailbox (MailboxFetch::Run with the account and rules of
  // the settings as they are then) and may throw MailboxError or FileError.
  MailboxWatch(Context& ctx, std::function<FetchReport()> read, MailboxWait wait = {})
      : ctx_(ctx), read_(std::move(read)), wait_(std::move(wait)) {}

  // Heard after each check, however it went (what it saved is in the store by then).
  std::function<void()> Checked;

  // Checks now, or as soon as the check under way is done; then waits with IDLE where the
  // server offers it.
  void Check();
  // One tick of the program's 6-second timer: checks when IDLE told of new mail (or was
  // lost), when a request went out since the last check, or, without IDLE, when the Check
  // minutes have passed.
  void Tick();
  // Ends the IDLE; no check runs after it until Resume, which checks at the next tick.
  void Stop() noexcept;
  void Resume();
  bool Checking() const { return running_; }
  // The server told of new mail by IDLE since the last check, and will again.
  bool Idling() const { return idling_; }
  // The mailbox could not be read at the last check.
  bool Down() const { return down_; }
  // The files saved and waiting as the last check left them.
  const FetchReport& LastReport() const { return last_; }

 private:
  void Once();
  void Wait();

  Context& ctx_;
  std::function<FetchReport()> read_;
  MailboxWait wait_;
  bool running_ = false;  // a check or a look at the IDLE is under way
  bool again_ = false;
  bool down_ = false;
  bool told_ = false;      // the mailbox's failure was told in this run
  bool idleTold_ = false;  // a failure to start IDLE was logged in this run
  bool idling_ = false;
  bool stopped_ = false;
  int ticks_ = 0;          // since the last check
  int requestsSeen_ = -1;  // settings.requestCount at the last check; -1: none yet
  FetchReport last_;
};

}  // namespace zorvik
