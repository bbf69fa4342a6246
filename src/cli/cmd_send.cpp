// SPDX-License-Identifier: MIT
#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <string>

#include "app/startup.h"
#include "cli/commands.h"
#include "cli/compose_tool.h"
#include "cli/posix_clock.h"
#include "core/context.h"
#include "ini/profile.h"
#include "mail/message.h"
#include "mail/smtp.h"
#include "qt/qtsocket.h"
#include "text/readastr.h"

namespace zorvik::cli {

namespace {

void Word(const char* word) {
  std::printf("%s\n", word);
  std::fflush(stdout);
}

}  // namespace

// Mails TEXT as the tray program would, printing each status word as it comes. History.Dat
// and Queue.Dat belong to the tray program and are left alone.
int CmdSend(const Args& args) {
  std::string programDir, smtpHost, from, text;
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
      text = a;
      haveText = true;
    } else {
      return Usage("send takes one TEXT");
    }
  }
  if (!haveText)
    return Usage("send [--smtp HOST[:PORT]] [--from ADDRESS] [--program-dir DIR] TEXT");
  PosixClock clock;
  Context ctx;
  SetUpProgramContext(ctx, clock, programDir);
  const ini::IniFile settings(ctx.settingsFile());
  if (!haveSmtp) smtpHost = settings.ReadString("Servers", "SMTP", "");
  if (!haveFrom) from = settings.ReadString("General", "Email", "");
  if (smtpHost.empty()) {
    std::fprintf(stderr, "zorvik-tool: no SMTP server: give --smtp or set it in %s\n",
                 ctx.settingsFile().c_str());
    return 1;
  }
  if (from.empty()) {
    std::fprintf(stderr, "zorvik-tool: no reply address: give --from or set it in %s\n",
                 ctx.settingsFile().c_str());
    return 1;
  }

  Message msg;
  std::string reason;
  try {
    if (!ComposeAsProgram(ctx, text, msg, reason)) {
      std::fprintf(stderr, "zorvik-tool: no request: %s\n", reason.c_str());
      return 1;
    }
  } catch (const FileError& e) {
    std::fprintf(stderr, "zorvik-tool: cannot compose: %s\n", e.what());
    return 1;
  }
  msg.Sender = from.substr(0, 255);

  int argc = 1;
  char name[] = "zorvik-tool";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  qt::QtSocket socket;
  std::string last;
  bool sent = false;
  {
    SmtpClient smtp(socket, clock);
    smtp.Host = smtpHost;
    smtp.Message = &msg;
    auto step = [&](const char* word) {
      last = word;
      Word(word);
    };
    smtp.OnOpen = [&] { step("Openning"); };
    smtp.OnPrepare = [&] { step("Preparing"); };
    smtp.OnSending = [&] { step("Sending"); };
    smtp.OnProgress = [&](int) {
      if (last != "Progress") step("Progress");
    };
    smtp.OnMailSent = [&] {
      sent = true;
      step("Sent");
    };
    smtp.OnClosing = [&] { step("Closing"); };
    smtp.OnClosed = [&] { step("Close"); };
    try {
      smtp.Connect();
      step("Connection Open");
      smtp.Send();
    } catch (const std::exception& e) {
      if (!sent) {
        std::fprintf(stderr,
                     "Error in Request Failed.0 with The last successful operation was <%s>\n",
                     last.c_str());
        std::fprintf(stderr, "zorvik-tool: %s\n", e.what());
        return 1;
      }
    }
  }
  return sent ? 0 : 1;
}

}  // namespace zorvik::cli
