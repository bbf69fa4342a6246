// SPDX-License-Identifier: MIT
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/compose_tool.h"
#include "text/readastr.h"
#include "text/strutil.h"

namespace zorvik::cli {

// Mails TEXT as the tray program would, printing each status word as it comes. History.Dat
// and Queue.Dat belong to the tray program and are left alone.
int CmdSend(const Args& args) {
  std::string programDir, smtpHost, from, textArg;
  bool haveSmtp = false, haveFrom = false, haveText = false, options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options && (a == "--smtp" || a == "--from" || a == "--program-dir")) {
      if (++i == args.size()) return Usage(a + " needs a value");
      if (a == "--smtp")
        smtpHost = args[i], haveSmtp = true;
      else if (a == "--from")
        from = args[i], haveFrom = true;
      else
        programDir = args[i];
    } else if (options && a == "--") {
      options = false;
    } else if (options && a.rfind("--", 0) == 0) {
      return Usage("unknown option " + a);
    } else if (!haveText) {
      textArg = a;
      haveText = true;
    } else {
      return Usage("send takes one TEXT");
    }
  }
  if (!haveText)
    return Usage("send [--smtp HOST[:PORT]] [--from ADDRESS] [--program-dir DIR] TEXT");
  std::string text;
  if (!TextArgument(textArg, text)) return 1;

  ProgramSession program(programDir);
  try {
    program.StartUp();
  } catch (const FileError& e) {
    std::fprintf(stderr, "zorvik-tool: cannot compose: %s\n", e.what());
    return 1;
  }
  // What the options give stands in for the My Details page, as if typed there; blanks
  // around a value are no part of it, as for the window's required-field check.
  TfrmProps& props = program.props();
  if (haveSmtp) props.txtSMTP.text = Trim(smtpHost);
  if (haveFrom) props.txtEmail.text = Trim(from);
  if (Trim(props.txtSMTP.text).empty()) {
    std::fprintf(stderr, "zorvik-tool: no SMTP server: give --smtp or set it in %s\n",
                 program.ctx().settingsFile().c_str());
    return 1;
  }
  if (Trim(props.txtEmail.text).empty()) {
    std::fprintf(stderr, "zorvik-tool: no reply address: give --from or set it in %s\n",
                 program.ctx().settingsFile().c_str());
    return 1;
  }

  bool sent = false;
  std::string last;
  program.onStep = [&](const std::string& word) {
    sent = sent || word == "Sent";
    // One line for the text however many pieces it goes in.
    if (word == "Progress" && last == word) return;
    last = word;
    std::printf("%s\n", word.c_str());
    std::fflush(stdout);
  };
  bool ok = false;
  try {
    // A failure is reported by the program's own routine, on standard error.
    ok = program.sender().SendRequest(text) != SendResult::Failed;
  } catch (const FileError& e) {
    std::fprintf(stderr, "zorvik-tool: cannot compose: %s\n", e.what());
    return 1;
  }
  if (sent) return 0;
  if (!ok) {
    std::fprintf(stderr, "zorvik-tool: %s\n", program.sender().FailureReason().c_str());
  } else {
    std::fprintf(stderr, "zorvik-tool: no request: %s\n", program.sender().RefusalReason().c_str());
  }
  return 1;
}

}  // namespace zorvik::cli
