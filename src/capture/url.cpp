// SPDX-License-Identifier: MIT
#include "capture/url.h"

#include <algorithm>

#include "core/context.h"
#include "diag/messager.h"
#include "platform/windows.h"
#include "text/strutil.h"

namespace zorvik {

namespace {

// Tells supported URLs from mail-server requests, trims URLs to the part wanted, and decides
// whether a request needs a Yes/No question first. Both checks share one scheme test, so text that
// starts with a scheme is never a mail-server request, even when it holds "mailserver:".
// NormaliseURL and CompleteURL hand such requests back unchanged. ConfirmRequest applies the
// policy first and opens the dialog only when that asks for it.
bool HasScheme(const std::string& text) {
  return StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "ftp://") ||
         StartsWithNoCase(text, "news:") || StartsWithNoCase(text, "gopher://");
}

}  // namespace

bool IsSupportedURL(const std::string& text) {
  return text.find('\r') == std::string::npos && HasScheme(text);
}

bool IsMailserverRequest(const std::string& text) {
  return text.find("mailserver:") != std::string::npos && !HasScheme(text);
}

std::string NormaliseURL(const std::string& url) {
  if (IsMailserverRequest(url)) return url;
  if (!StartsWithNoCase(url, "http://")) return url;
  if (const auto f = FindNoCase(url, "ftp://"); f != std::string::npos) return url.substr(f);
  const std::size_t afterScheme = 7;
  if (const auto s = FindNoCase(url, "http://", afterScheme); s != std::string::npos)
    return url.substr(s);
  if (const auto h = url.find('#'); h != std::string::npos) return url.substr(0, h);
  return url;
}

std::string URLExtension(const std::string& url) {
  if (url.empty() || url.back() == '/') return {};
  const auto dot = url.rfind('.');
  return dot == std::string::npos ? std::string() : url.substr(dot + 1);
}

std::string CompleteURL(const std::string& url) {
  if (IsMailserverRequest(url)) return url;
  return std::count(url.begin(), url.end(), '/') < 3 ? url + "/" : url;
}

bool NeedsConfirmation(const std::string& url, int policy) {
  switch (policy) {
    case 0:
      return true;
    case 1: {
      const std::string e = URLExtension(url);
      return SameTextNoCase(e, "zip") || SameTextNoCase(e, "exe");
    }
    case 2:
      return false;
    default:
      return true;  // no choice shown: asking is the safe side
  }
}

bool AskToConfirm(Context& ctx, const std::string& url, const std::string& verb) {
  Windows* w = ctx.ports.windows;
  int top = 0;
  bool visible = false;
  if (w) {
    // Read before the window moves, since the restore below depends on both values. Without a
    // Windows port the question is still asked.
    top = w->mainTop();
    visible = w->mainVisible();
    w->moveMain(w->mainLeft(), -5000);
    w->setMainTopmost(false);
  }
  const int pressed =
      MessageBoxByKind(ctx, verb + url + " by e-mail?", IconKind::Question, kButtonsYesNo);
  if (w) {
    w->setMainVisible(visible);
    w->hideTaskbarEntry();
    w->moveMain(w->mainLeft(), top);
  }
  return pressed == kIdYes;
}

bool ConfirmRequest(Context& ctx, const std::string& url, const std::string& verb, int policy) {
  return NeedsConfirmation(url, policy) ? AskToConfirm(ctx, url, verb) : true;
}

}  // namespace zorvik
