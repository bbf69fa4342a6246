// SPDX-License-Identifier: MIT
#include "capture/url.h"

#include <algorithm>
#include <string_view>

#include "core/context.h"
#include "diag/messager.h"
#include "platform/windows.h"
#include "text/ascii.h"
#include "text/strutil.h"

namespace zorvik {

namespace {

// Sorts request texts by their scheme or the "mailserver:" marker, cuts a URL down to the address
// wanted, and settles whether the user is asked before a request goes out. The text functions keep
// no state and work on their arguments alone; AskToConfirm is the one that acts on the context,
// through its window port and a message box. ConfirmRequest joins the two halves:
// NeedsConfirmation weighs policy and extension, and AskToConfirm runs if the answer is yes.
constexpr std::string_view kHttp = "http://", kHttps = "https://";

// The length of the http:// or https:// at the start of text; 0 when there is neither.
std::size_t HttpSchemeLength(const std::string& text) {
  if (StartsWithNoCase(text, kHttp)) return kHttp.size();
  if (StartsWithNoCase(text, kHttps)) return kHttps.size();
  return 0;
}

}  // namespace

bool HasRequestScheme(const std::string& text) {
  return HttpSchemeLength(text) > 0 || StartsWithNoCase(text, "ftp://") ||
         StartsWithNoCase(text, "news:") || StartsWithNoCase(text, "gopher://");
}

bool IsSupportedURL(const std::string& text) {
  return text.find('\r') == std::string::npos && HasRequestScheme(text);
}

bool IsMailserverRequest(const std::string& text) {
  return text.find("mailserver:") != std::string::npos && !HasRequestScheme(text);
}

std::string NormaliseURL(const std::string& url) {
  if (IsMailserverRequest(url)) return url;
  const std::size_t afterScheme = HttpSchemeLength(url);
  if (afterScheme == 0) return url;
  if (const auto f = FindNoCase(url, "ftp://"); f != std::string::npos) return url.substr(f);
  // A link through a redirector names the page it leads to; now mostly an https:// one.
  const auto s =
      std::min(FindNoCase(url, kHttp, afterScheme), FindNoCase(url, kHttps, afterScheme));
  if (s != std::string::npos) return url.substr(s);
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
    // Saved before the move to -5000, which would otherwise lose it. Without a window port the
    // question is still asked.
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
