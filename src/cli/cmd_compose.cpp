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
int CmdCompose(const Args& args) {
  std::string programDir, text;
  bool haveText = false, options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (options && args[i] == "--program-dir") {
      if (++i == args.size()) return Usage("--program-dir needs a directory");
      programDir = args[i];
    } else if (options && args[i] == "--") {
      options = false;
    } else if (!haveText) {
      text = args[i];
      haveText = true;
    } else {
      return Usage("compose takes one TEXT");
    }
  }
  if (!haveText) return Usage("compose [--program-dir DIR] TEXT");

  ProgramSession program(programDir);
  bool composed = false;
  try {
    program.StartUp();
    composed = program.sender().PrepareRequest(text);
  } catch (const FileError& e) {
    std::fprintf(stderr, "zorvik-tool: cannot compose: %s\n", e.what());
    return 1;
  }
  if (!composed) {
    std::fprintf(stderr, "zorvik-tool: no request: %s\n", program.sender().RefusalReason().c_str());
    return 1;
  }
  const Message& msg = program.message();
  Put("To: " + (msg.Recipients.empty() ? std::string() : msg.Recipients.front().address) + "\n");
  Put("Subject: " + msg.Subject + "\n\n");
  for (const auto& item : msg.Body) Put(item);
  return 0;
}

}  // namespace zorvik::cli
