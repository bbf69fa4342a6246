// SPDX-License-Identifier: MIT
#include "diag/messager.h"

#include "core/context.h"
#include "platform/windows.h"

namespace zorvik {

// Passes messages to the dialogs port and picks a fixed answer when there is none, so callers need
// not test for it; for Yes/No that answer is No.
int MessageBoxByKind(Context& ctx, const std::string& text, IconKind kind, int buttons) {
  if (!ctx.ports.dialogs) return buttons == kButtonsYesNo ? kIdNo : kIdOk;
  return ctx.ports.dialogs->messageBox(text, ctx.ApplicationTitle, kind, buttons);
}

int TopmostMessageDlg(Context& ctx, const std::string& text, DlgType type, unsigned buttons,
                      bool mainWindow, int helpContext) {
  Windows* w = mainWindow ? ctx.ports.windows : nullptr;
  // w is null when the caller leaves the main window out or there is no windows port.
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
