// SPDX-License-Identifier: MIT
#pragma once
#include <functional>
#include <string>

#include "tools/fetch.h"

namespace zorvik {

struct Context;

// The tray program's checks of the mailbox: at start, then as IDLE or the Check minutes say,
// and after each request that went out. A check is never re-entered: one asked while another
// runs (a window message handled during the socket's waits) runs once when that one is done.
// Each saved file is told through ctx.ports.notifier; a mailbox that cannot be read is told
// once per run (the debug log and one notice), not at every check.
class MailboxWatch {
 public:
  // read does one reading of the mailbox (MailboxFetch::Run with the account and rules of
  // the settings as they are then) and may throw MailboxError or FileError.
  MailboxWatch(Context& ctx, std::function<FetchReport()> read)
      : ctx_(ctx), read_(std::move(read)) {}

  // Heard after each check, however it went (what it saved is in the store by then).
  std::function<void()> Checked;

  // Checks now, or as soon as the check under way is done.
  void Check();
  bool Checking() const { return running_; }
  // The mailbox could not be read at the last check.
  bool Down() const { return down_; }
  // The files saved and waiting as the last check left them.
  const FetchReport& LastReport() const { return last_; }

 private:
  void Once();

  Context& ctx_;
  std::function<FetchReport()> read_;
  bool running_ = false;
  bool again_ = false;
  bool down_ = false;
  bool told_ = false;  // the mailbox's failure was told in this run
  FetchReport last_;
};

}  // namespace zorvik
