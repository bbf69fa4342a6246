// SPDX-License-Identifier: MIT
#include "app/settings.h"

#include "app/props.h"
#include "core/context.h"
#include "ini/profile.h"
#include "platform/application.h"

namespace zorvik {

namespace {

void ReadSettingsFile(TfrmProps& form, bool recordProgramDir) {
  Context& ctx = form.ctx();
  ctx.StepMarker = 1001;
  ini::IniFile ini(ctx.settingsFile());
  ctx.StepMarker = 1002;
  form.setTxtEmail(ini.ReadString("General", "Email", ""));
  form.setTxtSMTP(ini.ReadString("Servers", "SMTP", ""));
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

void LoadSettings(TfrmProps& form) { ReadSettingsFile(form, true); }

void ReadSettings(TfrmProps& form) { ReadSettingsFile(form, false); }

void SaveSettings(TfrmProps& form) {
  Context& ctx = form.ctx();
  ctx.StepMarker = 1101;
  ini::IniFile ini(ctx.settingsFile());
  ctx.StepMarker = 1102;
  ini.WriteString("General", "Email", form.txtEmail.text);
  ini.WriteString("Servers", "SMTP", form.txtSMTP.text);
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
