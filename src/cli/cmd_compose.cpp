// SPDX-License-Identifier: MIT
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/compose_tool.h"
#include "text/readastr.h"

namespace zorvik::cli {

namespace {

void Put(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

}  // namespace

// Prints the request mail the tray program would send now for TEXT; nothing is sent.
int CmdCompose(QtModule& qt, const Args& args) {
  std::string programDir, textArg;
  bool haveText = false, options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (options && args[i] == "--program-dir") {
      if (++i == args.size()) return Usage("--program-dir needs a directory");
      programDir = args[i];
    } else if (options && args[i] == "--") {
      options = false;
    } else if (!haveText) {
      textArg = args[i];
      haveText = true;
    } else {
      return Usage("compose takes one TEXT");
    }
  }
  if (!haveText) return Usage("compose [--program-dir DIR] TEXT");
  std::string text;
  if (!TextArgument(textArg, text)) return 1;

  ProgramSession program(qt, programDir);
  Core& core = program.core();
  const Message* mail = nullptr;
  try {
    core.StartBesideProgram();
    mail = core.Compose(text);
  } catch (const FileError& e) {
    std::fprintf(stderr, "zorvik-tool: cannot compose: %s\n", e.what());
    return 1;
  }
  if (!mail) {
    std::fprintf(stderr, "zorvik-tool: no request: %s\n", RefusalText(core).c_str());
    return 1;
  }
  const Message& msg = *mail;
  Put("To: " + (msg.Recipients.empty() ? std::string() : msg.Recipients.front().address) + "\n");
  Put("Subject: " + msg.Subject + "\n\n");
  // The body's last line ends like any other, whether or not the body gives it its own end.
  std::string body;
  for (const auto& item : msg.Body) body += item;
  if (!body.empty() && body.back() != '\n') body += '\n';
  Put(body);
  return 0;
}

}  // namespace zorvik::cli
