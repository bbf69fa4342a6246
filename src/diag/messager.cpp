// SPDX-License-Identifier: MIT
#include "diag/messager.h"

#include "core/context.h"
#include "platform/windows.h"

namespace zorvik {

int MessageBoxByKind(Context& ctx, const std::string& text, int kind, int buttons) {
  if (!ctx.ports.dialogs) return buttons == kButtonsYesNo ? kIdNo : kIdOk;
  IconKind icon = IconKind::None;
  switch (kind) {
    case 0:
      icon = IconKind::Exclamation;
      break;
    case 1:
      icon = IconKind::Stop;
      break;
    case 2:
      icon = IconKind::Information;
      break;
    case 3:
      icon = IconKind::Question;
      break;
    default:
      icon = IconKind::None;
      break;
  }
  return ctx.ports.dialogs->messageBox(text, ctx.ApplicationTitle, icon, buttons);
}

int TopmostMessageDlg(Context& ctx, const std::string& text, DlgType type, unsigned buttons,
                      bool mainWindow, int helpContext) {
  Windows* w = mainWindow ? ctx.ports.windows : nullptr;
  if (w) {
    w->setMainTopmost(true);
    w->setMainVisible(true);
    w->bringMainToFront();
  }
  const int result = ctx.ports.dialogs
                         ? ctx.ports.dialogs->messageDlg(text, type, buttons, helpContext)
                         : mrCancel;
  if (w) w->setMainTopmost(false);
  return result;
}

}  // namespace zorvik
