// SPDX-License-Identifier: MIT
#pragma once
#include "platform/dialogs.h"

namespace zorvik::qt {

class QtDialogs final : public Dialogs {
 public:
  int messageBox(const std::string& text, const std::string& caption, IconKind icon,
                 int buttons) override;
  int messageDlg(const std::string& text, DlgType type, unsigned buttons, int helpContext) override;
  std::optional<std::string> askPassword(const std::string& prompt) override;
  void beep() override;
  void showHelp(int context) override;
};

}  // namespace zorvik::qt
