// SPDX-License-Identifier: MIT
#pragma once
#include <string>

#include "app/core.h"
#include "cli/qtservices.h"
#include "cli/terminal.h"
#include "cli/toolports.h"
#include "core/context.h"

namespace zorvik::cli {

// The terminal's ports and the program's core over them, for compose and send: the program
// folder (the tool's own when programDir is empty) and the tray program's settings folder.
//
// The program's files stay as the tray program left them, apart from the debug log: the
// settings file and Suggest.Ini are only read, and the history and the queue start empty and
// are never saved (Core::Role::Tool; send-queue, which stands in for the tray program, keeps
// them: Core::Role::ToolWithLists). A debug log that cannot be written is reported once on
// standard error and stops nothing.
class ProgramSession {
 public:
  ProgramSession(QtModule& module, std::string programDir, Core::Role role = Core::Role::Tool);
  ProgramSession(const ProgramSession&) = delete;
  ProgramSession& operator=(const ProgramSession&) = delete;

  Context& ctx() { return ctx_; }
  Core& core() { return core_; }
  Socket& socket() { return socket_; }
  const Clock& clock() const { return clock_; }
  Application& application() { return application_; }

 private:
  ToolClock clock_;
  TerminalDialogs dialogs_;
  TerminalWindows windows_;
  TerminalApplication application_;
  SilentTaskIcon taskIcon_;
  bool logWarned_ = false;
  Context ctx_;
  ToolSocket socket_;
  Core core_;
};

// Why the core refused its text, as the user is told it: a missing or placeholder server
// names the Servers page, as the tray program's message does.
std::string RefusalText(const Core& core);

}  // namespace zorvik::cli
