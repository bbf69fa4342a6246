// SPDX-License-Identifier: MIT
#include <cstdio>

#include "app/settings.h"
#include "app/startup.h"
#include "cli/commands.h"
#include "cli/compose_tool.h"
#include "compose/serverdir.h"
#include "compose/servers.h"
#include "diag/deblog.h"

namespace zorvik::cli {

ProgramSession::ProgramSession(std::string programDir)
    : app_(argc_, argv_),
      props_(ctx_),
      smtp_(socket_, clock_),
      sender_(ctx_, Window(), message_, smtp_) {
  if (programDir.empty()) programDir = ToolDir();
  if (programDir.back() != '/') programDir += '/';
  ctx_.ports.clock = &clock_;
  ctx_.ports.dialogs = &dialogs_;
  ctx_.ports.windows = &windows_;
  ctx_.ports.app = &application_;
  ctx_.ports.taskIcon = &taskIcon_;
  ctx_.ProgramDir = programDir;
  ctx_.SettingsDir = SettingsDirectory();
  // An installed program folder may not be writable: that costs the log, not the answer.
  ctx_.DebugLogFailed = [this](const std::string& error) {
    if (!logWarned_)
      std::fprintf(stderr, "zorvik-tool: debug log not written: %s\n", error.c_str());
    logWarned_ = true;
  };
}

SenderWindow ProgramSession::Window() {
  return SenderWindow{
      props_.addressEdit,
      props_.smtpServerEdit,
      props_.historyList,
      props_.queueList,
      props_.neverQueueBox,
      [this] { return props_.selectedServers(); },
      // History.Dat, Queue.Dat and the settings file belong to the tray program.
      [] {},
      [] {},
      [] {},
      [this](const std::string& word) {
        if (onStep) onStep(word);
      },
      &props_,
  };
}

void ProgramSession::StartUp() {
  LoadServerDirectory(ctx_, props_.pagesServers, props_.binaryServers, props_.ftpServers);
  SelectRoleServersWithoutAsking(ctx_, props_.pagesServers, props_.binaryServers,
                                 props_.ftpServers);
  WriteDebugLog(ctx_, "Loaded Server File");
  ReadSettings(props_);
  props_.ShowPreferenceValues();
  props_.RefreshWindowState();
}

}  // namespace zorvik::cli
