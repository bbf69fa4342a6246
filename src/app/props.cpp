// SPDX-License-Identifier: MIT
#include "app/props.h"

#include <cmath>

#include "app/settings.h"
#include "core/context.h"
#include "diag/deblog.h"
#include "diag/markers.h"
#include "diag/messager.h"
#include "mail/smtp.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/keyring.h"
#include "text/strutil.h"

namespace zorvik {

namespace {

// Round half to even without relying on the floating-point environment.
int RoundHalfEven(double v) {
  const double lower = std::floor(v);
  const double rest = v - lower;
  double r = lower;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(lower, 2.0) != 0.0)) r = lower + 1.0;
  return static_cast<int>(r);
}

std::string OnOff(bool on) { return on ? "ON" : "OFF"; }

}  // namespace

Point PlaceWindowPosition(Size screen, Size window, double fractionAcross, double fractionDown) {
  return {RoundHalfEven(static_cast<double>(screen.width - window.width) * fractionAcross),
          RoundHalfEven(static_cast<double>(screen.height - window.height) * fractionDown)};
}

ServerSelection SettingsWindow::selectedServers() const {
  ServerSelection s;
  s.pages = pagesServers.text();
  s.binary = binaryServers.text();
  s.ftp = ftpServers.text();
  return s;
}

void SettingsWindow::setTxtEmail(const std::string& text) {
  if (addressEdit.text == text) return;
  addressEdit.text = text;
  onAddressChanged();
}

void SettingsWindow::setTxtSMTP(const std::string& text) {
  if (smtpServerEdit.text == text) return;
  smtpServerEdit.text = text;
  onSmtpServerChanged();
}

void SettingsWindow::ShowPreferenceValues() {
  binaryFormatChoice.select(ctx_.prefBinaryFormat);
  noSplitBox.checked = !ctx_.Chunks;
  chunkSizeEdit.text = std::to_string(ctx_.ChunkSize);
  if (ctx_.TipEnabled) showTipsBox.checked = true;
  stateChanged();
}

void SettingsWindow::RefreshWindowState() {
  // The chunk-size dialog below lets events run, and the view's change events call back here.
  if (refreshing_) return;
  refreshing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{refreshing_};

  // Enter presses the button of the page on show.
  goButton.isDefault = activePage == Page::General;
  requestButton.isDefault = activePage == Page::HotList;
  sendQueueButton.isDefault = activePage == Page::QueuedRequests;
  friendSendButton.isDefault = activePage == Page::Friend;
  // Friend mail: untrimmed texts, so a blank counts as filled.
  friendSendButton.enabled = !friendNameEdit.text.empty() &&
                             friendAddressEdit.text.find('@') != std::string::npos &&
                             !myNameEdit.text.empty();
  searchButton.enabled = !Trim(lookForEdit.text).empty();
  // Preferences take effect at once; OK only stores them.
  ctx_.Chunks = !noSplitBox.checked;
  ctx_.prefBinaryFormat = binaryFormatChoice.itemIndex;
  RefreshServerInfo();
  ctx_.ChunkSize = SafeStrToInt(chunkSizeEdit.text);
  chunkSizeLabel.enabled = !noSplitBox.checked;
  chunkSizeEdit.enabled = !noSplitBox.checked;
  // A split needs a size above 0: the size field is shown to be mended, and OK waits for it.
  if (ctx_.ChunkSize <= 0 && ctx_.Chunks) {
    if (ctx_.ports.dialogs)
      ctx_.ports.dialogs->messageDlg("The Chunksize is not legal", DlgType::Error, mbRetry, 0);
    if (ctx_.ports.windows) ctx_.ports.windows->setMainVisible(true);
    activePage = Page::Preferences;
    focusedControl = "medChunksize";
    okButton.enabled = false;
  } else {
    okButton.enabled = true;
  }
  // With "Never" checked nothing is queued, so the two queueing choices have no say.
  queueOnFailureBox.enabled = !neverQueueBox.checked;
  queueWhenOffBox.enabled = !neverQueueBox.checked;
  sendQueueButton.enabled = !queueList.items.empty();
  requestButton.enabled =
      hotList.itemIndex >= 0 && hotList.itemIndex < static_cast<int>(hotList.items.size());
  stateChanged();
}

bool SettingsWindow::CheckRequiredFields() {
  if (!CheckRequiredField(addressEdit, addressLabel, 2000)) return false;
  return CheckRequiredField(smtpServerEdit, smtpServerLabel, 2001);
}

bool SettingsWindow::CheckRequiredField(const EditControl& edit, const LabelControl& label,
                                        int helpContext) {
  if (!Trim(edit.text).empty()) return true;
  TopmostMessageDlg(ctx_, "The required field, " + label.caption + " is empty", DlgType::Error,
                    mbOK | mbHelp, true, helpContext);
  PlaceWindow(0.5, 0.5);
  if (ctx_.ports.windows) ctx_.ports.windows->setMainVisible(true);
  activePage = Page::MyDetails;
  focusedControl = nameOf(edit);
  stateChanged();
  return false;
}

void SettingsWindow::PlaceWindow(double fractionAcross, double fractionDown) {
  Windows* w = ctx_.ports.windows;
  if (!w) return;
  const Point p = PlaceWindowPosition(w->screenSize(), w->mainSize(), fractionAcross, fractionDown);
  w->moveMain(p.x, p.y);
}

void SettingsWindow::RefreshServerInfo() {
  zorvik::RefreshServerInfo(ctx_, *this);
  stateChanged();
}

void SettingsWindow::onTrayClick() {
  enabledChoice.select(ctx_.NotEnabled ? 0 : 1);
  RefreshTrayIcon(*this);
  stateChanged();
}

// Its two left-button releases have already toggled twice.
void SettingsWindow::onTrayDoubleClick() {}

void SettingsWindow::onTrayRightClick() {
  PlaceWindow(0.5, 0.5);
  if (Windows* w = ctx_.ports.windows) {
    w->setMainVisible(true);
    w->bringMainToFront();
  }
}

void SettingsWindow::onKeyDown(Key key, KeyModifiers held) {
  if (!held.ctrl || !held.alt) return;
  auto ask = [this](const std::string& text) {
    // Only No leaves the mode as it was; closing the question counts as a change.
    return ctx_.ports.dialogs &&
           ctx_.ports.dialogs->messageDlg(text, DlgType::Confirmation, mbYes | mbNo, 0) != mrNo;
  };
  if (key == Key::K || key == Key::KeypadPlus) {
    if (ask("Super debug status is: " + OnOff(ctx_.SuperDebug) + ". Change?"))
      ctx_.SuperDebug = !ctx_.SuperDebug;
  }
  if (key == Key::Two) {
    if (ask("Don't send mode is: " + OnOff(ctx_.DontSend) + ". Change?"))
      ctx_.DontSend = !ctx_.DontSend;
  }
}

void SettingsWindow::onShow() {
  if (ctx_.ports.windows) ctx_.ports.windows->bringMainToFront();
}

void SettingsWindow::onResize(bool minimised) {
  if (minimised && ctx_.ports.windows) ctx_.ports.windows->setMainVisible(false);
}

bool SettingsWindow::onCloseQuery() {
  ctx_.StepMarker = marker::kCloseQueryBegin;
  const bool shown = ctx_.ports.windows && ctx_.ports.windows->mainVisible();
  if (shown) onCancel();
  ctx_.StepMarker = marker::kCloseQueryDone;
  return !shown;
}

void SettingsWindow::onOk() {
  ctx_.DetailsComplete = CheckRequiredFields();
  if (!ctx_.DetailsComplete) return;
  SaveSettings(*this);
  ctx_.StepMarker = marker::kOkStored;
  if (ctx_.ports.windows) ctx_.ports.windows->setMainVisible(false);
  stateChanged();
}

void SettingsWindow::onCancel() {
  ctx_.StepMarker = marker::kCancelBegin;
  LoadSettings(*this);
  ctx_.StepMarker = marker::kCancelRead;
  if (ctx_.ports.windows) ctx_.ports.windows->setMainVisible(false);
  stateChanged();
}

void SettingsWindow::onUnload() {
  ctx_.StepMarker = marker::kUnload;
  if (ctx_.ports.app) ctx_.ports.app->terminate();
}

void SettingsWindow::onHelp() {
  if (ctx_.ports.dialogs) ctx_.ports.dialogs->showHelp(0);
}

void SettingsWindow::onHelpMenu() {
  if (ctx_.ports.dialogs) ctx_.ports.dialogs->showHelp(10);
}

void SettingsWindow::onEnabledChoice() {
  RefreshTrayIcon(*this);
  stateChanged();
}

void SettingsWindow::onBinaryFormatChoice() {
  ctx_.prefBinaryFormat = binaryFormatChoice.itemIndex;
}

void SettingsWindow::onAddressChanged() { WriteDebugLog(ctx_, "Email: " + addressEdit.text); }

void SettingsWindow::onSmtpServerChanged() {
  WriteDebugLog(ctx_, "SMTP: " + smtpServerEdit.text);
  int port = 0;
  try {
    port = ParseSmtpServer(smtpServerEdit.text).port;
  } catch (const SmtpError&) {
    return;  // half typed: the port it will have is not known yet
  }
  if (securityChoice.itemIndex == static_cast<int>(DefaultSecurity(securityPort_)))
    securityChoice.itemIndex = static_cast<int>(DefaultSecurity(port));
  securityPort_ = port;
}

void SettingsWindow::onPassword(
    const std::function<std::optional<std::string>(const std::string& prompt)>& ask) {
  const auto tell = [this](const std::string& text) {
    if (ctx_.ports.dialogs) ctx_.ports.dialogs->messageDlg(text, DlgType::Error, mbOK, 0);
  };
  const std::string user = Trim(smtpUserEdit.text);
  if (user.empty()) return tell("Enter your user name first: the password is kept for it");
  std::string key;
  try {
    key = SmtpPasswordKey(user, smtpServerEdit.text);
  } catch (const SmtpError& e) {
    return tell(std::string(e.what()) + ": enter the SMTP server first");
  }
  const std::string host = key.substr(user.size() + 1);
  const std::optional<std::string> password =
      ask("Password of " + user + " at " + host + " (kept in the desktop's secret store)");
  if (!password) return;
  if (!ctx_.ports.keyring) return tell("The password cannot be kept: no secret store is running");
  try {
    if (password->empty())
      ctx_.ports.keyring->deleteSecret(kKeyringService, key);
    else
      ctx_.ports.keyring->writeSecret(kKeyringService, key, *password);
  } catch (const KeyringError& e) {
    tell(std::string("The password cannot be kept: ") + e.what());
  }
}

void SettingsWindow::onServerInfoClicked(ServerRole role) {
  ShowExpandedServerInfo(ctx_, *this, role);
}

void SettingsWindow::stateChanged() {
  if (ctx_.ports.windows) ctx_.ports.windows->mainStateChanged();
}

std::string SettingsWindow::nameOf(const EditControl& edit) const {
  struct Named {
    const EditControl* edit;
    const char* name;
  };
  const Named names[] = {{&addressEdit, "txtEmail"},
                         {&smtpServerEdit, "txtSMTP"},
                         {&urlEdit, "txtURL"},
                         {&lookForEdit, "txtLookFor"},
                         {&chunkSizeEdit, "medChunksize"},
                         {&friendNameEdit, "txtFName"},
                         {&friendAddressEdit, "txtFemail"},
                         {&myNameEdit, "txtMyName"}};
  for (const auto& n : names)
    if (n.edit == &edit) return n.name;
  return {};
}

}  // namespace zorvik
