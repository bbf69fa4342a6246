// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "platform/application.h"

namespace zorvik {

struct Context;

// A clipboard text is looked at as a URL only up to this length (the blanks around it not
// counted), and logged in SuperDebug mode only below the second.
constexpr std::size_t kMaxClipboardURL = 512;
constexpr std::size_t kMaxLoggedClipboard = 1024;

// Where a clipboard text goes; the main window fills these in. An empty hook is skipped.
struct ClipboardHooks {
  // Every text, whatever its length. True when it installed an update file and the program is
  // restarting: the text is then looked at no further.
  std::function<bool(const std::string& text)> processUpdateFile;
  // A supported URL, as read less the blanks and line ends around it.
  std::function<void(const std::string& url)> dispatchURL;
};

class Dispatcher;

// The program's own: the update-file intake, and the dispatcher for URLs.
ClipboardHooks ProgramClipboardHooks(Context& ctx, Dispatcher& dispatcher);

// Whether the program looks at clipboard changes, and what it makes of one. The front end
// reports every change; the watch looks at them from the start step to the end step.
class ClipboardWatch {
 public:
  ClipboardWatch(Context& ctx, ClipboardHooks hooks) : ctx_(ctx), hooks_(std::move(hooks)) {}
  ClipboardWatch(const ClipboardWatch&) = delete;
  ClipboardWatch& operator=(const ClipboardWatch&) = delete;

  void setHooks(ClipboardHooks hooks) { hooks_ = std::move(hooks); }

  // From here on the changes are looked at; until Stop.
  void Start() { watching_ = true; }
  void Stop() { watching_ = false; }
  bool Watching() const { return watching_; }

  // The clipboard's contents changed.
  void OnClipboardChange();

 private:
  Context& ctx_;
  ClipboardHooks hooks_;
  bool watching_ = false;
};

}  // namespace zorvik
