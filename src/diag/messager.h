// SPDX-License-Identifier: MIT
#pragma once
#include <string>

#include "platform/dialogs.h"

namespace zorvik {

struct Context;

// buttons: kButtonsOk or kButtonsYesNo. Caption is the application title. Returns the
// pressed button id; without a dialogs port kIdNo for Yes/No, else kIdOk.
int MessageBoxByKind(Context& ctx, const std::string& text, IconKind kind, int buttons);

// The standard message dialog with the main window (when mainWindow) shown and kept on top
// for its duration; afterwards it stays shown, no longer on top. mrCancel without a dialogs
// port.
int TopmostMessageDlg(Context& ctx, const std::string& text, DlgType type, unsigned buttons,
                      bool mainWindow, int helpContext);

}  // namespace zorvik
