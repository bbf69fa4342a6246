// SPDX-License-Identifier: MIT
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "cli/commands.h"
#include "cli/compose_tool.h"
#include "mail/smtp.h"
#include "posix/command.h"
#include "text/readastr.h"
#include "text/strutil.h"

namespace zorvik::cli {

namespace {

const char* const kSendUsage =
    "send [--smtp HOST[:PORT]] [--from ADDRESS] [--security none|starttls|tls] [--user NAME]\n"
    "     [--trust PEM-FILE|sha256:HEX] [--password-command CMD] [--program-dir DIR] TEXT";

}  // namespace

// Mails TEXT as the tray program would, with the account the settings file and the options
// give, printing each status word as it comes. History.Dat and Queue.Dat belong to the tray
// program and are left alone.
int CmdSend(QtModule& qt, const Args& args) {
  std::string programDir, smtpHost, from, textArg, user, trust;
  std::optional<SmtpSecurity> security;
  std::vector<std::string> passwordCommand;
  bool haveSmtp = false, haveFrom = false, haveText = false, haveUser = false, haveTrust = false;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options && (a == "--smtp" || a == "--from" || a == "--program-dir" || a == "--security" ||
                    a == "--user" || a == "--trust" || a == "--password-command")) {
      if (++i == args.size()) return Usage(a + " needs a value");
      const std::string& v = args[i];
      try {
        if (a == "--smtp") {
          smtpHost = v, haveSmtp = true;
        } else if (a == "--from") {
          from = v, haveFrom = true;
        } else if (a == "--security") {
          security = ParseSmtpSecurity(v);
          if (!security) return Usage("--security takes none, starttls or tls");
        } else if (a == "--user") {
          user = Trim(v), haveUser = true;
        } else if (a == "--trust") {
          ParseSmtpTrust(v);
          trust = Trim(v), haveTrust = true;
        } else if (a == "--password-command") {
          passwordCommand = posix::SplitCommand(v);
          if (passwordCommand.empty()) return Usage("--password-command needs a program");
        } else {
          programDir = v;
        }
      } catch (const SmtpError& e) {
        return Usage(e.what());
      }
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
  if (!haveText) return Usage(kSendUsage);
  std::string text;
  if (!TextArgument(textArg, text)) return 1;

  // The secret store answers over the session's D-Bus, in the program's event loop.
  ToolKeyring keyring(qt);
  ProgramSession program(qt, programDir);
  Core& core = program.core();
  try {
    core.StartBesideProgram();
  } catch (const FileError& e) {
    std::fprintf(stderr, "zorvik-tool: cannot compose: %s\n", e.what());
    return 1;
  }
  // The settings from the file with what the options give; blanks around a value are no part
  // of it, as for the window's required-field check. A new server takes the security of its
  // port along unless another was chosen, as in the window.
  Context& ctx = program.ctx();
  Settings& settings = core.settings();
  if (haveSmtp) SetSmtpServer(ctx, Trim(smtpHost));
  if (haveFrom) settings.address = Trim(from);
  if (security) {
    settings.smtp.security = *security;
    settings.smtp.securityWord.clear();
  }
  if (haveUser) settings.smtp.user = user;
  if (haveTrust) settings.smtp.trust = trust;
  if (Trim(settings.smtp.server.text).empty()) {
    std::fprintf(stderr, "zorvik-tool: no SMTP server: give --smtp or set it in %s\n",
                 ctx.settingsFile().c_str());
    return 1;
  }
  if (Trim(settings.address).empty()) {
    std::fprintf(stderr, "zorvik-tool: no reply address: give --from or set it in %s\n",
                 ctx.settingsFile().c_str());
    return 1;
  }
  RequestSender& sender = core.sender();
  sender.ReasonInReport = false;  // printed below, once
  if (!passwordCommand.empty()) {
    sender.PasswordSource = [&passwordCommand] {
      return posix::RunPasswordCommand(passwordCommand);
    };
  } else {
    ctx.ports.keyring = &keyring;
  }

  bool sent = false;
  std::string last;
  sender.OnStep = [&](const std::string& word) {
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
    ok = core.Send(text) != SendResult::Failed;
  } catch (const FileError& e) {
    std::fprintf(stderr, "zorvik-tool: cannot compose: %s\n", e.what());
    return 1;
  }
  if (sent) return 0;
  if (!ok) {
    std::fprintf(stderr, "zorvik-tool: %s\n", core.FailureReason().c_str());
  } else {
    std::fprintf(stderr, "zorvik-tool: no request: %s\n", RefusalText(core).c_str());
  }
  return 1;
}

}  // namespace zorvik::cli
