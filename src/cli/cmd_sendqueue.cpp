// SPDX-License-Identifier: MIT
#include <cstdio>
#include <string>

#include "app/settings.h"
#include "cli/commands.h"
#include "cli/compose_tool.h"
#include "text/readastr.h"
#include "text/strutil.h"

namespace zorvik::cli {

namespace {

const char* const kSendQueueUsage = "send-queue [--program-dir DIR]";

}  // namespace

// Sends Queue.Dat from the top as the tray program's Send Queue does, in its stead: each line
// leaves the file (and goes into History.Dat) as the server takes its mail. The tray program
// owns both files while it runs, so the tool holds its single-instance lock throughout and
// refuses while the program holds it; a tray program started meanwhile ends as beside a copy of its
// own.
int CmdSendQueue(QtModule& qt, const Args& args) {
  std::string programDir;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--program-dir") {
      if (++i == args.size()) return Usage("--program-dir needs a value");
      programDir = args[i];
    } else {
      return Usage(args[i].rfind("--", 0) == 0 ? "unknown option " + args[i]
                                               : std::string(kSendQueueUsage));
    }
  }

  ToolKeyring keyring(qt);
  ProgramSession program(qt, programDir, Core::Role::ToolWithLists);
  std::string lockProblem;
  const auto lock = qt.services().takeProgramLock(lockProblem);
  if (!lock && !lockProblem.empty()) {
    std::fprintf(stderr, "zorvik-tool: %s\n", lockProblem.c_str());
    return 1;
  }
  if (!lock) {
    std::fprintf(stderr,
                 "zorvik-tool: the tray program is running and sends its queue itself; "
                 "use its Send Queue\n");
    return 1;
  }

  Core& core = program.core();
  Context& ctx = program.ctx();
  try {
    core.StartBesideProgram();
    core.lists().Load();
  } catch (const FileError& e) {
    std::fprintf(stderr, "zorvik-tool: cannot read the program's files: %s\n", e.what());
    return 1;
  }
  RequestLists& lists = core.lists();
  const auto waiting = [&lists] {
    std::printf("Waiting %zu\n", lists.queue.size());
    return lists.queue.empty() ? 0 : 1;
  };
  if (lists.queue.empty()) return waiting();
  const Settings& settings = core.settings();
  if (Trim(settings.smtp.server.text).empty() || Trim(settings.address).empty()) {
    std::fprintf(stderr, "zorvik-tool: no SMTP server or reply address in %s\n",
                 ctx.settingsFile().c_str());
    return waiting();
  }

  RequestSender& sender = core.sender();
  sender.ReasonInReport = false;  // printed below, once
  ctx.ports.keyring = &keyring;
  sender.OnStep = [&sender](const std::string& word) {
    if (word != "Sent") return;
    std::printf("Sent %s\n", sender.InTransit().c_str());
    std::fflush(stdout);
  };
  core.dispatcher().SendQueue();
  if (!sender.FailureReason().empty())
    std::fprintf(stderr, "zorvik-tool: %s\n", sender.FailureReason().c_str());
  return waiting();
}

}  // namespace zorvik::cli
