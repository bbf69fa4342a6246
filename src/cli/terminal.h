// SPDX-License-Identifier: MIT
#pragma once
#include <memory>
#include <string>

#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/windows.h"

namespace zorvik::cli {
class QtModule;
}

namespace zorvik::cli {

// The ports for a terminal: nothing is drawn and nobody is waited for, so the tray program's
// routines can run inside the tool.

// Every message box and dialog goes to standard error, one text a line (CR LF shown as a line
// break), and is answered at once with the answer that commits to nothing: No where it is
// offered, else Cancel, else OK.
class TerminalDialogs final : public Dialogs {
 public:
  int messageBox(const std::string& text, const std::string& caption, IconKind icon,
                 int buttons) override;
  int messageDlg(const std::string& text, DlgType type, unsigned buttons, int helpContext) override;
  // Cancelled: a password comes from the options, the settings or the keyring.
  std::optional<std::string> askPassword(const std::string& prompt) override;
  void beep() override {}
  void showHelp(int) override {}
  bool showFolder(const std::string&) override { return false; }
};

// Windows that show nothing: the main window stays hidden, a send's progress is not drawn.
// A notice (a progress window shown modal) prints its text on standard error and is gone at
// once.
class TerminalWindows final : public Windows {
 public:
  Size screenSize() const override { return {1024, 768}; }
  Point cursorPos() const override { return {}; }
  Size mainSize() const override { return {}; }
  int mainLeft() const override { return 0; }
  int mainTop() const override { return 0; }
  void moveMain(int, int) override {}
  bool mainVisible() const override { return false; }
  void setMainVisible(bool) override {}
  void setMainTopmost(bool) override {}
  void bringMainToFront() override {}
  void mainStateChanged() override {}
  void hideTaskbarEntry() override {}
  std::unique_ptr<ProgressWindow> createProgress() override;
};

// Pending events are those of the Qt module's application object (its sockets' and the
// keyring's), when a command has loaded it; terminate leaves its loop.
class TerminalApplication final : public Application {
 public:
  explicit TerminalApplication(QtModule& module) : module_(module) {}
  void processMessages() override;
  void terminate() override;

 private:
  QtModule& module_;
};

class SilentTaskIcon final : public TaskIcon {
 public:
  void setBright(bool) override {}
  void setToolTip(const std::string&) override {}
  void setActive(bool) override {}
};

// The text as a terminal shows it: CR LF and lone CRs become line breaks.
std::string TerminalText(const std::string& text);

}  // namespace zorvik::cli
