// SPDX-License-Identifier: MIT
#pragma once
#include <string>

#include "core/controls.h"
#include "mail/smtp.h"

namespace zorvik {

struct Context;
class SettingsWindow;

// The login fields of the My Details page, below the SMTP server (the main window has them).
struct SmtpLoginFields {
  LabelControl securityLabel{"Secu&rity"};
  // In the order of SmtpSecurity; -1: none chosen, the port of the SMTP server decides.
  ListControl securityChoice{.items = {"None", "STARTTLS", "TLS"}};
  LabelControl smtpUserLabel{"User &name"};
  EditControl smtpUserEdit;  // empty: no login
  ButtonControl passwordButton;
  std::string SMTPTrust;  // no control: the settings file's [Servers] SMTPTrust
  // [Servers] SMTPSecurity as the file has it when it names none of the items (kept, and
  // refused at the next send, until one is chosen).
  std::string SMTPSecurityWord;
};

// The security the page asks for on smtpServer: the chosen item, else DefaultSecurity of
// its port. Throws SmtpError for an unknown SMTPSecurityWord with no item chosen.
SmtpSecurity ChosenSecurity(const SmtpLoginFields& account, const std::string& smtpServer);

// Where the SMTP password is kept in the secret store: this service, and the key
// "USER@host" (the host of the server text in lower case, without its port).
inline constexpr const char* kKeyringService = "Zorvik";
// Throws SmtpError for a server text that names no host.
std::string SmtpPasswordKey(const std::string& user, const std::string& smtpServer);

// The settings file ctx.settingsFile() (ZORVIK.INI in ctx.SettingsDir), read into the main
// window's controls and the program-wide values, and written back from them. Every routine
// opens and closes the file itself. A refused write throws ini::IniWriteError ("Unable to
// write to <file>") at that key, so the keys after it are not written. No password is ever
// among them: it is in the secret store (SmtpPasswordKey).

// Reads every key into the controls and values, writes ProgramDir to General/LocalRoot, and
// shows the Enabled choice in the tray. Step markers 1001 to 1013.
void LoadSettings(SettingsWindow& form);

// LoadSettings without the LocalRoot write: the file is left exactly as it is (not even
// created), for a tool that works beside the tray program.
void ReadSettings(SettingsWindow& form);

// Writes the controls and values back. Step markers 1101 to 1199.
void SaveSettings(SettingsWindow& form);

// Writes TipNumber and TipEnabled, then checks showTipsBox exactly when TipEnabled.
void SaveTipState(SettingsWindow& form);

// Writes NewsLetterRequest alone.
void SaveNewsLetterState(Context& ctx);

// NotEnabled from enabledChoice ("&No" selected), shown as the dim or bright icon and tool tip.
void RefreshTrayIcon(SettingsWindow& form);

}  // namespace zorvik
