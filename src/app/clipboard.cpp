// SPDX-License-Identifier: MIT
#include "app/clipboard.h"

#include "app/dispatch.h"
#include "capture/url.h"
#include "compose/update.h"
#include "core/context.h"
#include "diag/deblog.h"
#include "text/strutil.h"

namespace zorvik {

ClipboardHooks ProgramClipboardHooks(Context& ctx, Dispatcher& dispatcher) {
  return {[&ctx](const std::string& text) {
            return ProcessUpdateFile(ctx, text) == UpdateOutcome::Restarting;
          },
          [&dispatcher](const std::string& url) { dispatcher.DispatchURL(url); }};
}

void ClipboardWatch::OnClipboardChange() {
  Clipboard& clipboard = *ctx_.ports.clipboard;
  // A change that arrives meanwhile is handled inside this one, which then reads whatever
  // the clipboard holds by then.
  ctx_.ports.app->processMessages();
  WriteDebugLog(ctx_, "CB change detected");
  if (!ctx_.DetailsComplete) return;

  // This entry's own copy: a change handled further in must not change what is done here.
  const std::string text = clipboard.text();
  if (ctx_.SuperDebug && text.size() < kMaxLoggedClipboard)
    WriteDebugLog(ctx_, "CB<<<" + text + ">>>");
  if (hooks_.processUpdateFile && hooks_.processUpdateFile(text)) return;
  // A terminal's copy brings a leading blank, a line of text its end: neither is the URL's.
  const std::string url = Trim(text);
  if (url.size() <= kMaxClipboardURL && IsSupportedURL(url) && hooks_.dispatchURL)
    hooks_.dispatchURL(url);
}

}  // namespace zorvik
