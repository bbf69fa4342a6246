// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "platform/application.h"

namespace zorvik {

struct Context;

// A clipboard text is looked at as a URL only up to this length, and logged in SuperDebug
// mode only below the second.
constexpr std::size_t kMaxClipboardURL = 512;
constexpr std::size_t kMaxLoggedClipboard = 1024;

// Where a clipboard text goes; the main window fills these in. An empty hook is skipped.
struct ClipboardHooks {
  // Every text, whatever its length. True when it installed an update file and the program is
  // restarting: the text is then looked at no further.
  std::function<bool(const std::string& text)> processUpdateFile;
  // A supported URL, exactly as read.
  std::function<void(const std::string& url)> dispatchURL;
};

class Dispatcher;

// The program's own: the update-file intake, and the dispatcher for URLs.
ClipboardHooks ProgramClipboardHooks(Context& ctx, Dispatcher& dispatcher);

// The main window's place in the chain of clipboard viewers, and what it makes of a change.
class ClipboardWatch {
 public:
  ClipboardWatch(Context& ctx, ClipboardHooks hooks) : ctx_(ctx), hooks_(std::move(hooks)) {}
  ClipboardWatch(const ClipboardWatch&) = delete;
  ClipboardWatch& operator=(const ClipboardWatch&) = delete;

  void setHooks(ClipboardHooks hooks) { hooks_ = std::move(hooks); }

  // Joins the chain and keeps the viewer that follows us.
  void JoinChain();
  // Leaves it, handing our follower over; nothing when the chain was never joined.
  void LeaveChain();

  // The clipboard's contents changed. The answer is the next viewer's, for the system.
  NoticeResult OnClipboardChange();
  // `leaving` leaves the chain and `follower` came after it.
  NoticeResult OnClipboardChainChange(ViewerHandle leaving, ViewerHandle follower);

  bool Joined() const { return joined_; }

  ViewerHandle NextClipboardViewer = 0;

 private:
  Context& ctx_;
  ClipboardHooks hooks_;
  bool joined_ = false;
};

}  // namespace zorvik
