// SPDX-License-Identifier: MIT
#include <cstdio>

#include "app/startup.h"
#include "cli/commands.h"
#include "cli/compose_tool.h"
#include "compose/composer.h"
#include "diag/deblog.h"

namespace zorvik::cli {

namespace {

// The ports go into the context before the core is built over it.
Context& WithPorts(Context& ctx, ToolClock& clock, TerminalDialogs& dialogs,
                   TerminalWindows& windows, TerminalApplication& application,
                   SilentTaskIcon& taskIcon) {
  ctx.ports.clock = &clock;
  ctx.ports.dialogs = &dialogs;
  ctx.ports.windows = &windows;
  ctx.ports.app = &application;
  ctx.ports.taskIcon = &taskIcon;
  return ctx;
}

}  // namespace

ProgramSession::ProgramSession(QtModule& module, std::string programDir, Core::Role role)
    : clock_(module),
      application_(module),
      socket_(module),
      core_(WithPorts(ctx_, clock_, dialogs_, windows_, application_, taskIcon_), socket_, role) {
  if (programDir.empty()) programDir = ToolDir();
  if (programDir.back() != '/') programDir += '/';
  ctx_.ProgramDir = programDir;
  ctx_.SettingsDir = SettingsDirectory();
  // Each send adds to the log: it is kept to the tray program's limit, as at its start.
  TrimDebugLogQuietly(ctx_);
  // An installed program folder may not be writable: that costs the log, not the answer.
  ctx_.DebugLogFailed = [this](const std::string& error) {
    if (!logWarned_)
      std::fprintf(stderr, "zorvik-tool: debug log not written: %s\n", error.c_str());
    logWarned_ = true;
  };
}

std::string RefusalText(const Core& core) {
  const std::string& reason = core.RefusalReason();
  return IsNoServerRefusal(reason) ? ServersPageAdvice(reason) : reason;
}

}  // namespace zorvik::cli
