// SPDX-License-Identifier: MIT
#include "app/settings.h"

#include <cctype>
#include <optional>

#include "app/props.h"
#include "core/context.h"
#include "diag/markers.h"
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
void ReadAccount(ini::IniFile& ini, SettingsWindow& form) {
  const std::string word = ini.ReadString("Servers", "SMTPSecurity", "");
  form.SMTPSecurityWord.clear();
  try {
    const std::optional<SmtpSecurity> security = ParseSmtpSecurity(word);
    form.securityChoice.itemIndex =
        SecurityIndex(security.value_or(DefaultSecurity(PortOf(form.smtpServerEdit.text))));
  } catch (const SmtpError&) {
    form.securityChoice.itemIndex = -1;
    form.SMTPSecurityWord = word;
  }
  form.smtpUserEdit.text = ini.ReadString("Servers", "SMTPUser", "");
  form.SMTPTrust = ini.ReadString("Servers", "SMTPTrust", "");
}

void ReadSettingsFile(SettingsWindow& form, bool recordProgramDir) {
  Context& ctx = form.ctx();
  ctx.StepMarker = marker::kReadBegin;
  ini::IniFile ini(ctx.settingsFile());
  ctx.StepMarker = marker::kReadOpen;
  form.setTxtEmail(ini.ReadString("General", "Email", ""));
  form.setTxtSMTP(ini.ReadString("Servers", "SMTP", ""));
  ReadAccount(ini, form);
  ctx.StepMarker = marker::kReadAccount;
  form.confirmChoice.select(ini.ReadInteger("General", "Confirm", 2));
  ctx.prefBinaryFormat = ini.ReadInteger("General", "prefBinaryFormat", 1);
  if (ctx.prefBinaryFormat < 0) ctx.prefBinaryFormat = 1;
  ctx.RequestCount = ini.ReadInteger("General", "RequestCount", 0);
  ctx.ChunkSize = ini.ReadInteger("General", "ChunkSize", 60);
  ctx.Chunks = ini.ReadBool("General", "Chunks", false);
  ctx.StepMarker = marker::kReadChoices;
  int enabled = ini.ReadInteger("General", "Enabled", 0);
  if (enabled > 1) enabled = 0;
  form.enabledChoice.select(enabled);
  RefreshTrayIcon(form);
  ctx.StepMarker = marker::kReadEnabled;
  form.dontRepeatBox.checked = ini.ReadBool("General", "CheckHistory", true);
  form.queueWhenOffBox.checked = ini.ReadBool("General", "chkNotEnabled", false);
  form.queueOnFailureBox.checked = ini.ReadBool("General", "chkOnFailure", true);
  form.neverQueueBox.checked = ini.ReadBool("General", "chkNever", false);
  ctx.StepMarker = marker::kReadSwitches;
  ctx.TipNumber = ini.ReadInteger("General", "TipNumber", 0);
  ctx.TipEnabled = ini.ReadBool("General", "TipEnabled", true);
  ctx.StepMarker = marker::kReadTips;
  if (recordProgramDir) ini.WriteString("General", "LocalRoot", ctx.ProgramDir);
  ctx.NewsLetterRequest = ini.ReadInteger("General", "NewsLetterRequest", 0);
  ctx.StepMarker = marker::kReadDone;
  if (ctx.ports.windows) ctx.ports.windows->mainStateChanged();
}

}  // namespace

SmtpSecurity ChosenSecurity(const SmtpLoginFields& account, const std::string& smtpServer) {
  const int index = account.securityChoice.itemIndex;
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

void LoadSettings(SettingsWindow& form) { ReadSettingsFile(form, true); }

void ReadSettings(SettingsWindow& form) { ReadSettingsFile(form, false); }

void SaveSettings(SettingsWindow& form) {
  Context& ctx = form.ctx();
  ctx.StepMarker = marker::kWriteBegin;
  ini::IniFile ini(ctx.settingsFile());
  ctx.StepMarker = marker::kWriteOpen;
  ini.WriteString("General", "Email", form.addressEdit.text);
  ini.WriteString("Servers", "SMTP", form.smtpServerEdit.text);
  static const char* const kSecurityWords[] = {"none", "starttls", "tls"};
  const int security = form.securityChoice.itemIndex;
  // None chosen: the key stays as it is (missing, or a word to be mended).
  if (security >= 0 && security < 3)
    ini.WriteString("Servers", "SMTPSecurity", kSecurityWords[security]);
  ini.WriteString("Servers", "SMTPUser", form.smtpUserEdit.text);
  ini.WriteString("Servers", "SMTPTrust", form.SMTPTrust);
  ctx.StepMarker = marker::kWriteAccount;
  ini.WriteInteger("General", "Confirm", form.confirmChoice.itemIndex);
  ini.WriteInteger("General", "prefBinaryFormat", ctx.prefBinaryFormat);
  ctx.StepMarker = marker::kWriteChoices;
  ini.WriteInteger("General", "Enabled", form.enabledChoice.itemIndex);
  ctx.StepMarker = marker::kWriteEnabled;
  ini.WriteBool("General", "CheckHistory", form.dontRepeatBox.checked);
  ini.WriteBool("General", "chkOnFailure", form.queueOnFailureBox.checked);
  ini.WriteBool("General", "chkNotEnabled", form.queueWhenOffBox.checked);
  ini.WriteBool("General", "chkNever", form.neverQueueBox.checked);
  ini.WriteInteger("General", "RequestCount", ctx.RequestCount);
  ini.WriteInteger("General", "ChunkSize", ctx.ChunkSize);
  ini.WriteBool("General", "Chunks", ctx.Chunks);
  ctx.StepMarker = marker::kWriteSwitches;
  ini.WriteString("Servers", "FTP", form.ftpServers.text());
  ini.WriteString("Servers", "HTTPBinary", form.binaryServers.text());
  ini.WriteString("Servers", "HTTPPages", form.pagesServers.text());
  ctx.StepMarker = marker::kWriteDone;
}

void SaveTipState(SettingsWindow& form) {
  Context& ctx = form.ctx();
  ini::IniFile ini(ctx.settingsFile());
  ini.WriteInteger("General", "TipNumber", ctx.TipNumber);
  ini.WriteBool("General", "TipEnabled", ctx.TipEnabled);
  form.showTipsBox.checked = ctx.TipEnabled;
  if (ctx.ports.windows) ctx.ports.windows->mainStateChanged();
}

void SaveNewsLetterState(Context& ctx) {
  ini::IniFile ini(ctx.settingsFile());
  ini.WriteInteger("General", "NewsLetterRequest", ctx.NewsLetterRequest);
}

void RefreshTrayIcon(SettingsWindow& form) {
  Context& ctx = form.ctx();
  ctx.NotEnabled = form.enabledChoice.itemIndex == 1;
  if (TaskIcon* tray = ctx.ports.taskIcon) {
    tray->setBright(!ctx.NotEnabled);
    tray->setToolTip(ctx.NotEnabled ? "(Zorvik)" : "Zorvik");
  }
}

}  // namespace zorvik
