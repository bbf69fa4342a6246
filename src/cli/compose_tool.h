// SPDX-License-Identifier: MIT
#pragma once
#include <QCoreApplication>
#include <functional>
#include <string>

#include "app/props.h"
#include "app/sender.h"
#include "cli/posix_clock.h"
#include "cli/terminal.h"
#include "core/context.h"
#include "mail/message.h"
#include "mail/smtp.h"
#include "qt/qtsocket.h"

namespace zorvik::cli {

// The tray program inside the tool, for compose and send: the program folder (the tool's own
// when programDir is empty), the tray program's settings folder and the terminal's ports,
// with the main window's state, the message, the SMTP component and the sending road of the
// tray program over them.
//
// The program's files stay as the tray program left them, apart from the debug log: the
// settings file and Suggest.Ini are only read, and the history and the queue start empty and
// are never saved. A debug log that cannot be written is reported once on standard error
// and stops nothing.
class ProgramSession {
 public:
  explicit ProgramSession(std::string programDir);
  ProgramSession(const ProgramSession&) = delete;
  ProgramSession& operator=(const ProgramSession&) = delete;

  // The start-up steps requests depend on, as the tray program runs them: the server
  // directory and the server choice (no question: the stored server, else the suggested one,
  // else the first), the settings, then the preferences shown in the window and taken back
  // by the window-state refresh. Throws FileError when the server directory cannot be read.
  void StartUp();

  Context& ctx() { return ctx_; }
  SettingsWindow& props() { return props_; }
  Message& message() { return message_; }
  RequestSender& sender() { return sender_; }

  // Hears each status word of the sending road as it is recorded; may be empty.
  std::function<void(const std::string& word)> onStep;

 private:
  SenderWindow Window();

  int argc_ = 1;
  char name_[12] = "zorvik-tool";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication app_;  // the socket's events
  PosixClock clock_;
  TerminalDialogs dialogs_;
  TerminalWindows windows_;
  TerminalApplication application_;
  SilentTaskIcon taskIcon_;
  bool logWarned_ = false;
  Context ctx_;
  SettingsWindow props_;
  Message message_;
  qt::QtSocket socket_;
  SmtpClient smtp_;
  RequestSender sender_;
};

}  // namespace zorvik::cli
