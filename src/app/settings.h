// SPDX-License-Identifier: MIT
#pragma once

namespace zorvik {

struct Context;
class TfrmProps;

// The settings file ctx.settingsFile() (ZORVIK.INI in ctx.SettingsDir), read into the main
// window's controls and the program-wide values, and written back from them. Every routine
// opens and closes the file itself. A refused write throws ini::IniWriteError ("Unable to
// write to <file>") at that key, so the keys after it are not written.

// Reads every key into the controls and values, writes ProgramDir to General/LocalRoot, and
// shows the Enabled choice in the tray. Step markers 1001 to 1013.
void LoadSettings(TfrmProps& form);

// LoadSettings without the LocalRoot write: the file is left exactly as it is (not even
// created), for a tool that works beside the tray program.
void ReadSettings(TfrmProps& form);

// Writes the controls and values back. Step markers 1101 to 1199.
void SaveSettings(TfrmProps& form);

// Writes TipNumber and TipEnabled, then checks chkShowTips exactly when TipEnabled.
void SaveTipState(TfrmProps& form);

// Writes NewsLetterRequest alone.
void SaveNewsLetterState(Context& ctx);

// NotEnabled from optEnabled ("&No" selected), shown as the dim or bright icon and tool tip.
void RefreshTrayIcon(TfrmProps& form);

}  // namespace zorvik
