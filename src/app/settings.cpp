// SPDX-License-Identifier: MIT
#include "app/settings.h"

#include <cctype>
#include <optional>

#include "app/props.h"
#include "core/context.h"
#include "ini/profile.h"
#include "platform/application.h"
#include "text/strutil.h"

namespace zorvik {

namespace {

int SecurityIndex(SmtpSecurity security) { return static_cast<int>(security); }

int PortOf(const std::string& smtpServer) {
  try {
    return ParseSmtpServer(smtpServer).port;
  } catch (const SmtpError&) {
    return 25;  // no server yet: it says no port either
  }
}

// A missing SMTPSecurity is the port's default, so a file from before keeps its plain
// session on port 25.
void ReadAccount(ini::IniFile& ini, TfrmProps& form) {
  const std::string word = ini.ReadString("Servers", "SMTPSecurity", "");
  form.SMTPSecurityWord.clear();
  try {
    const std::optional<SmtpSecurity> security = ParseSmtpSecurity(word);
    form.cboSecurity.itemIndex =
        SecurityIndex(security.value_or(DefaultSecurity(PortOf(form.txtSMTP.text))));
  } catch (const SmtpError&) {
    form.cboSecurity.itemIndex = -1;
    form.SMTPSecurityWord = word;
  }
  form.txtSMTPUser.text = ini.ReadString("Servers", "SMTPUser", "");
  form.SMTPTrust = ini.ReadString("Servers", "SMTPTrust", "");
}

void ReadSettingsFile(TfrmProps& form, bool recordProgramDir) {
  Context& ctx = form.ctx();
  ctx.StepMarker = 1001;
  ini::IniFile ini(ctx.settingsFile());
  ctx.StepMarker = 1002;
  form.setTxtEmail(ini.ReadString("General", "Email", ""));
  form.setTxtSMTP(ini.ReadString("Servers", "SMTP", ""));
  ReadAccount(ini, form);
  ctx.StepMarker = 1003;
  form.optConfirm.select(ini.ReadInteger("General", "Confirm", 2));
  ctx.prefBinaryFormat = ini.ReadInteger("General", "prefBinaryFormat", 1);
  if (ctx.prefBinaryFormat < 0) ctx.prefBinaryFormat = 1;
  ctx.RequestCount = ini.ReadInteger("General", "RequestCount", 0);
  ctx.ChunkSize = ini.ReadInteger("General", "ChunkSize", 60);
  ctx.Chunks = ini.ReadBool("General", "Chunks", false);
  ctx.StepMarker = 1004;
  int enabled = ini.ReadInteger("General", "Enabled", 0);
  if (enabled > 1) enabled = 0;
  form.optEnabled.select(enabled);
  RefreshTrayIcon(form);
  ctx.StepMarker = 1006;
  form.chkCheckHistory.checked = ini.ReadBool("General", "CheckHistory", true);
  form.chkNotEnabled.checked = ini.ReadBool("General", "chkNotEnabled", false);
  form.chkOnFailure.checked = ini.ReadBool("General", "chkOnFailure", true);
  form.chkNever.checked = ini.ReadBool("General", "chkNever", false);
  ctx.StepMarker = 1011;
  ctx.TipNumber = ini.ReadInteger("General", "TipNumber", 0);
  ctx.TipEnabled = ini.ReadBool("General", "TipEnabled", true);
  ctx.StepMarker = 1012;
  if (recordProgramDir) ini.WriteString("General", "LocalRoot", ctx.ProgramDir);
  ctx.NewsLetterRequest = ini.ReadInteger("General", "NewsLetterRequest", 0);
  ctx.StepMarker = 1013;
  if (ctx.ports.windows) ctx.ports.windows->mainStateChanged();
}

}  // namespace

SmtpSecurity ChosenSecurity(const SmtpAccountControls& account, const std::string& smtpServer) {
  const int index = account.cboSecurity.itemIndex;
  if (index >= 0 && index <= SecurityIndex(SmtpSecurity::Tls))
    return static_cast<SmtpSecurity>(index);
  // The word is refused again here, with its reason.
  if (!account.SMTPSecurityWord.empty()) (void)ParseSmtpSecurity(account.SMTPSecurityWord);
  return DefaultSecurity(PortOf(smtpServer));
}

std::string SmtpPasswordKey(const std::string& user, const std::string& smtpServer) {
  std::string host = ParseSmtpServer(smtpServer).host;
  host = LowerCase(host);
  return Trim(user) + "@" + host;
}

void LoadSettings(TfrmProps& form) { ReadSettingsFile(form, true); }

void ReadSettings(TfrmProps& form) { ReadSettingsFile(form, false); }

void SaveSettings(TfrmProps& form) {
  Context& ctx = form.ctx();
  ctx.StepMarker = 1101;
  ini::IniFile ini(ctx.settingsFile());
  ctx.StepMarker = 1102;
  ini.WriteString("General", "Email", form.txtEmail.text);
  ini.WriteString("Servers", "SMTP", form.txtSMTP.text);
  static const char* const kSecurityWords[] = {"none", "starttls", "tls"};
  const int security = form.cboSecurity.itemIndex;
  // None chosen: the key stays as it is (missing, or a word to be mended).
  if (security >= 0 && security < 3)
    ini.WriteString("Servers", "SMTPSecurity", kSecurityWords[security]);
  ini.WriteString("Servers", "SMTPUser", form.txtSMTPUser.text);
  ini.WriteString("Servers", "SMTPTrust", form.SMTPTrust);
  ctx.StepMarker = 1103;
  ini.WriteInteger("General", "Confirm", form.optConfirm.itemIndex);
  ini.WriteInteger("General", "prefBinaryFormat", ctx.prefBinaryFormat);
  ctx.StepMarker = 1104;
  ini.WriteInteger("General", "Enabled", form.optEnabled.itemIndex);
  ctx.StepMarker = 1105;
  ini.WriteBool("General", "CheckHistory", form.chkCheckHistory.checked);
  ini.WriteBool("General", "chkOnFailure", form.chkOnFailure.checked);
  ini.WriteBool("General", "chkNotEnabled", form.chkNotEnabled.checked);
  ini.WriteBool("General", "chkNever", form.chkNever.checked);
  ini.WriteInteger("General", "RequestCount", ctx.RequestCount);
  ini.WriteInteger("General", "ChunkSize", ctx.ChunkSize);
  ini.WriteBool("General", "Chunks", ctx.Chunks);
  ctx.StepMarker = 1106;
  ini.WriteString("Servers", "FTP", form.cboFTPservers.text());
  ini.WriteString("Servers", "HTTPBinary", form.cboHTTPServersBinary.text());
  ini.WriteString("Servers", "HTTPPages", form.cboHTTPServersPages.text());
  ctx.StepMarker = 1199;
}

void SaveTipState(TfrmProps& form) {
  Context& ctx = form.ctx();
  ini::IniFile ini(ctx.settingsFile());
  ini.WriteInteger("General", "TipNumber", ctx.TipNumber);
  ini.WriteBool("General", "TipEnabled", ctx.TipEnabled);
  form.chkShowTips.checked = ctx.TipEnabled;
  if (ctx.ports.windows) ctx.ports.windows->mainStateChanged();
}

void SaveNewsLetterState(Context& ctx) {
  ini::IniFile ini(ctx.settingsFile());
  ini.WriteInteger("General", "NewsLetterRequest", ctx.NewsLetterRequest);
}

void RefreshTrayIcon(TfrmProps& form) {
  Context& ctx = form.ctx();
  ctx.NotEnabled = form.optEnabled.itemIndex == 1;
  if (TaskIcon* tray = ctx.ports.taskIcon) {
    tray->setBright(!ctx.NotEnabled);
    tray->setToolTip(ctx.NotEnabled ? "(Zorvik)" : "Zorvik");
  }
}

}  // namespace zorvik
