// SPDX-License-Identifier: MIT
// The URL rules on any text (the clipboard's):
// - a supported URL starts with one of the five schemes and holds no CR; a text is never both
//   a supported URL and a mail-server request;
// - normalising and completing keep a supported URL supported and a mail-server request as
//   it is, normalising only ever keeps a part of the text, completing adds a "/" to a URL
//   with fewer than three;
// - the extension is what follows the text's last full stop;
// - the confirmation policies: 0 and unknown ones ask, 2 never, 1 for zip and exe alone.
#include "capture/url.h"

#include <algorithm>
#include <string>

#include "common.h"

namespace {

bool StartsNoCase(const std::string& s, const std::string& prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool HasScheme(const std::string& s) {
  return StartsNoCase(s, "http://") || StartsNoCase(s, "https://") || StartsNoCase(s, "ftp://") ||
         StartsNoCase(s, "news:") || StartsNoCase(s, "gopher://");
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik;
  using zorvik::fuzz::Shown;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string shown = "text " + Shown(text);

  const bool supported = IsSupportedURL(text);
  const bool mailserver = IsMailserverRequest(text);
  FUZZ_CHECK(supported == (HasScheme(text) && text.find('\r') == std::string::npos), shown);
  FUZZ_CHECK(!(supported && mailserver), shown);
  FUZZ_CHECK(mailserver == (!HasScheme(text) && text.find("mailserver:") != std::string::npos),
             shown);

  const std::string normal = NormaliseURL(text);
  FUZZ_CHECK(text.find(normal) != std::string::npos, shown + "\nnormalised " + Shown(normal));
  if (!StartsNoCase(text, "http://") && !StartsNoCase(text, "https://"))
    FUZZ_CHECK(normal == text, shown);
  if (supported) FUZZ_CHECK(IsSupportedURL(normal), shown + "\nnormalised " + Shown(normal));

  const std::string complete = CompleteURL(normal);
  if (IsMailserverRequest(normal)) {
    FUZZ_CHECK(complete == normal, shown);
  } else {
    const bool fewSlashes = std::count(normal.begin(), normal.end(), '/') < 3;
    FUZZ_CHECK(complete == (fewSlashes ? normal + "/" : normal), shown);
  }
  if (supported) FUZZ_CHECK(IsSupportedURL(complete), shown + "\ncompleted " + Shown(complete));

  const std::string ext = URLExtension(text);
  FUZZ_CHECK(ext.find('.') == std::string::npos, shown + "\nextension " + Shown(ext));
  if (text.empty() || text.back() == '/' || text.find('.') == std::string::npos) {
    FUZZ_CHECK(ext.empty(), shown + "\nextension " + Shown(ext));
  } else {
    FUZZ_CHECK(text.size() > ext.size() &&
                   text.compare(text.size() - ext.size(), ext.size(), ext) == 0 &&
                   text[text.size() - ext.size() - 1] == '.',
               shown + "\nextension " + Shown(ext));
  }

  const bool archive = Lower(ext) == "zip" || Lower(ext) == "exe";
  for (const int policy : {-1, 0, 1, 2, 3}) {
    const bool asks = NeedsConfirmation(text, policy);
    const bool expected = policy == 2 ? false : policy == 1 ? archive : true;
    FUZZ_CHECK(asks == expected, shown + "\npolicy " + std::to_string(policy));
  }
  return 0;
}
