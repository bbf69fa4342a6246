// SPDX-License-Identifier: MIT
#include <cstdio>

#include "capture/url.h"
#include "cli/commands.h"
#include "text/strutil.h"

namespace zorvik::cli {

int CmdUrl(const Args& args) {
  if (args.size() != 1) return Usage("url takes exactly one TEXT");
  // Judged as the program judges a copied text: without the blanks around it.
  const std::string t = Trim(args[0]);
  auto line = [](const char* label, const std::string& value) {
    std::fwrite(label, 1, std::char_traits<char>::length(label), stdout);
    std::fwrite(value.data(), 1, value.size(), stdout);
    std::fputc('\n', stdout);
  };
  line("supported: ", IsSupportedURL(t) ? "yes" : "no");
  line("mailserver: ", IsMailserverRequest(t) ? "yes" : "no");
  line("normalised: ", NormaliseURL(t));
  line("extension: ", URLExtension(t));
  line("dispatch: ", NormaliseURL(CompleteURL(t)));
  return 0;
}

}  // namespace zorvik::cli
