// SPDX-License-Identifier: MIT
#pragma once
#include <string>

#include "platform/dialogs.h"

namespace zorvik::qt {

class QtDialogs final : public Dialogs {
 public:
  // The help page; empty: the one beside the program, else the installed copy.
  std::string helpFile;

  int messageBox(const std::string& text, const std::string& caption, IconKind icon,
                 int buttons) override;
  int messageDlg(const std::string& text, DlgType type, unsigned buttons, int helpContext) override;
  std::optional<std::string> askPassword(const std::string& prompt) override;
  void beep() override;
  void showHelp(int context) override;
  bool showFolder(const std::string& folder) override;
};

}  // namespace zorvik::qt
