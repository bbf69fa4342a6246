// SPDX-License-Identifier: MIT
#include <time.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/downloads.h"
#include "app/mailboxlogin.h"
#include "cli/commands.h"
#include "cli/compose_tool.h"
#include "mail/endpoint.h"
#include "text/readastr.h"
#include "text/strutil.h"
#include "tools/fetch.h"

namespace zorvik::cli {

namespace {

// Reads a mailbox from the command line and saves the files its replies complete. CmdFetch
// collects the options, checks the ones with a fixed form, starts the program session, lays the
// options over its mailbox settings and makes an account of the result. One MailboxFetch then
// serves the whole run: a single pass, or with --watch a loop of pass, Report and wait. The order
// matters, because the account is built from the settings as they stand once the options are in.
const char* const kFetchUsage =
    "fetch [--program-dir DIR] [--out DIR] [--watch] [--server HOST[:PORT]]\n"
    "      [--protocol imap|pop3] [--security none|starttls|tls] [--user NAME]\n"
    "      [--trust PEM-FILE|sha256:HEX] [--password-command CMD] [--folder NAME]";

// Progress goes to standard output and problems to standard error, so a script can read them
// apart. The flush shows a pass's lines at once even when output is piped, which matters under
// --watch.
void Report(const FetchReport& report) {
  for (const WaitingReply& w : report.waiting)
    std::printf("Waiting %s: %d of %d parts\n", w.name.c_str(), w.have, w.total);
  for (const std::string& p : report.problems) std::fprintf(stderr, "zorvik-tool: %s\n", p.c_str());
  std::fflush(stdout);
}

// Lets the sockets' events run for seconds.
void Pause(Application& application, const Clock& clock, int seconds) {
  // Events are handled between sleeps of 200 ms, so the wait neither spins nor leaves the sockets
  // unserved for long; it can overrun its end by about one step.
  const double end = clock.monotonicSeconds() + seconds;
  while (clock.monotonicSeconds() < end) {
    application.processMessages();
    const timespec step{0, 200L * 1000 * 1000};
    ::nanosleep(&step, nullptr);
  }
}

}  // namespace

// Reads the mailbox of [Mailbox] (the options win) once, or with --watch until interrupted,
// and saves the files the gateways' replies complete.
int CmdFetch(QtModule& qt, const Args& args) {
  std::string programDir, out, passwordCommand;
  // An empty optional means the option was not given, which differs from an empty value: --user ""
  // replaces the user from the settings with nothing.
  std::optional<std::string> server, protocol, security, user, trust, folder;
  bool watch = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--watch") {
      watch = true;
      continue;
    }
    // Stays null for the options handled by name further down as well as for unknown ones, so the
    // next line has to tell these apart.
    std::optional<std::string>* field = a == "--server"     ? &server
                                        : a == "--protocol" ? &protocol
                                        : a == "--security" ? &security
                                        : a == "--user"     ? &user
                                        : a == "--trust"    ? &trust
                                        : a == "--folder"   ? &folder
                                                            : nullptr;
    const bool known = field || a == "--program-dir" || a == "--out" || a == "--password-command";
    if (!known) return Usage(a.rfind("--", 0) == 0 ? "unknown option " + a : kFetchUsage);
    if (++i == args.size()) return Usage(a + " needs a value");
    const std::string& v = args[i];
    if (field) {
      *field = v;
    } else if (a == "--program-dir") {
      programDir = v;
    } else if (a == "--out") {
      if (v.empty()) return Usage("--out needs a DIR");
      out = v;
    } else {
      if (Trim(v).empty()) return Usage("--password-command needs a program");
      passwordCommand = v;
    }
  }
  // The parsed results are dropped; the calls are made for their errors, so that a mistyped value
  // ends as a usage message before any session starts.
  try {
    if (protocol) ParseMailProtocol(*protocol);
    if (security) ParseMailboxSecurity(*security);
    if (trust) ParseTlsTrust(*trust);
  } catch (const MailError& e) {
    return Usage(e.what());
  }

  ToolKeyring keyring(qt);
  ProgramSession program(qt, programDir);
  Context& ctx = program.ctx();
  Core& core = program.core();
  try {
    core.StartBesideProgram();
  } catch (const FileError& e) {
    std::fprintf(stderr, "zorvik-tool: %s\n", e.what());
    return 1;
  }
  MailboxSettings& m = core.settings().mailbox;
  // Runs after StartBesideProgram, on the settings that the session then holds. Options that were
  // not given leave their setting alone.
  for (const auto& [option, value] : {std::pair{&server, &m.server},
                                      {&protocol, &m.protocol},
                                      {&security, &m.security},
                                      {&user, &m.user},
                                      {&trust, &m.trust},
                                      {&folder, &m.folder}})
    if (*option) *value = Trim(**option);
  if (Trim(m.server).empty()) {
    std::fprintf(stderr, "zorvik-tool: no mailbox: give --server or set [Mailbox] Server in %s\n",
                 ctx.settingsFile().c_str());
    return 1;
  }
  MailboxAccount account;
  try {
    account = MailboxAccountOf(m);
  } catch (const MailboxError& e) {
    std::fprintf(stderr, "zorvik-tool: %s\n", e.what());
    return 1;
  }
  // The keyring is offered only when neither the option nor the settings name a password command.
  if (passwordCommand.empty() && Trim(m.passwordCommand).empty()) ctx.ports.keyring = &keyring;
  MailboxPassword password(ctx);
  password.Command = passwordCommand;
  MailboxFetch fetch(ctx, program.socket(), program.clock());
  // Captures m and account by reference, so both must outlive fetch.
  fetch.Password = [&] { return password.Get(m, account); };
  fetch.OnSaved = [](const SavedReply& s) {
    std::printf("Saved %s\n", s.path.c_str());
    std::fflush(stdout);
  };
  const std::string downloads = out.empty() ? DownloadFolder(ctx) : out;
  // Seconds between passes: a check of 2 gives 120, while zero or less falls back to 5 and gives
  // 300.
  const int pause = 60 * (m.check > 0 ? m.check : 5);
  for (;;) {
    try {
      const ReplyRules rules = ReplyRulesOf(ctx, core.servers(), MailboxFromList(m));
      Report(fetch.Run(account, rules, downloads));
    } catch (const MailboxError& e) {
      std::fprintf(stderr, "zorvik-tool: %s\n", e.what());
      // Connection and protocol errors may pass, so --watch carries on after them. Errors of
      // another kind would meet the next pass too, and end the run with 1 even when watching.
      const bool lasting =
          e.kind() != MailboxError::Kind::Connection && e.kind() != MailboxError::Kind::Protocol;
      if (!watch || lasting) return 1;
    } catch (const FileError& e) {
      std::fprintf(stderr, "zorvik-tool: %s\n", e.what());
      return 1;
    }
    if (!watch) return 0;
    // Remains empty when WaitForMail throws, and Pause then fills the interval, so a failing
    // server is not tried again at once. The test below asks whether a value is held, so a held
    // false also skips the pause.
    std::optional<bool> idled;
    try {
      idled = fetch.WaitForMail(account, pause);
    } catch (const MailboxError& e) {
      std::fprintf(stderr, "zorvik-tool: %s\n", e.what());
    }
    if (!idled) Pause(program.application(), program.clock(), pause);
  }
}

}  // namespace zorvik::cli
