// SPDX-License-Identifier: MIT
#include "app/props.h"

#include <cmath>

#include "app/settings.h"
#include "core/context.h"
#include "diag/deblog.h"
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
  // floor keeps rest between 0 and 1 for negative values too. 2.5 gives lower 2, which is even, so
  // 2; 3.5 gives lower 3, which is odd, so 4; -1.5 gives lower -2, so -2.
  const double lower = std::floor(v);
  const double rest = v - lower;
  double r = lower;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(lower, 2.0) != 0.0)) r = lower + 1.0;
  return static_cast<int>(r);
}

std::string OnOff(bool on) { return on ? "ON" : "OFF"; }

}  // namespace

Point PlaceFormPosition(Size screen, Size window, double fractionAcross, double fractionDown) {
  // A 401 by 300 window on a 1024 by 768 screen at 0.5 and 0.5 gives 311.5, rounded to 312, across
  // and 234 down. A window larger than the screen gives a negative position.
  return {RoundHalfEven(static_cast<double>(screen.width - window.width) * fractionAcross),
          RoundHalfEven(static_cast<double>(screen.height - window.height) * fractionDown)};
}

ServerSelection TfrmProps::selectedServers() const {
  ServerSelection s;
  s.pages = cboHTTPServersPages.text();
  s.binary = cboHTTPServersBinary.text();
  s.ftp = cboFTPservers.text();
  return s;
}

void TfrmProps::setTxtEmail(const std::string& text) {
  // An unchanged text fires no change event, so nothing is logged for it.
  if (txtEmail.text == text) return;
  txtEmail.text = text;
  txtEmailChange();
}

void TfrmProps::setTxtSMTP(const std::string& text) {
  if (txtSMTP.text == text) return;
  // Stored before the handler is called, because txtSMTPChange reads the port out of the control.
  txtSMTP.text = text;
  txtSMTPChange();
}

void TfrmProps::ShowPreferenceValues() {
  optBinaryFormat.select(ctx_.prefBinaryFormat);
  // The box says "no split", so it holds the opposite of Chunks; RefreshWindowState inverts it
  // again on the way back.
  chkNoSplit.checked = !ctx_.Chunks;
  medChunksize.text = std::to_string(ctx_.ChunkSize);
  // This only ever checks the box; a false TipEnabled leaves it as it is.
  if (ctx_.TipEnabled) chkShowTips.checked = true;
  stateChanged();
}

void TfrmProps::RefreshWindowState() {
  // The chunk-size dialog below lets events run, and the view's change events call back here.
  if (refreshing_) return;
  refreshing_ = true;
  // Clears the flag on every way out. Left set by an exception, it would make each later refresh
  // return at once.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{refreshing_};

  // Enter presses the button of the page on show.
  btnGo.isDefault = activePage == Page::General;
  btnRequest.isDefault = activePage == Page::HotList;
  btnSend.isDefault = activePage == Page::QueuedRequests;
  btnFSend.isDefault = activePage == Page::Friend;
  // Friend mail: untrimmed texts, so a blank counts as filled.
  btnFSend.enabled = !txtFName.text.empty() && txtFemail.text.find('@') != std::string::npos &&
                     !txtMyName.text.empty();
  btnSearch.enabled = !Trim(txtLookFor.text).empty();
  // Preferences take effect at once; OK only stores them.
  ctx_.Chunks = !chkNoSplit.checked;
  ctx_.prefBinaryFormat = optBinaryFormat.itemIndex;
  RefreshServerInfo();
  ctx_.ChunkSize = SafeStrToInt(medChunksize.text);
  lblChunkSize.enabled = !chkNoSplit.checked;
  medChunksize.enabled = !chkNoSplit.checked;
  // A split needs a size above 0: the size field is shown to be mended, and OK waits for it.
  if (ctx_.ChunkSize <= 0 && ctx_.Chunks) {
    if (ctx_.ports.dialogs)
      ctx_.ports.dialogs->messageDlg("The Chunksize is not legal", DlgType::Error, mbRetry, 0);
    if (ctx_.ports.windows) ctx_.ports.windows->setMainVisible(true);
    activePage = Page::Preferences;
    focusedControl = "medChunksize";
    btnOk.enabled = false;
  } else {
    btnOk.enabled = true;
  }
  // With "Never" checked nothing is queued, so the two queueing choices have no say.
  chkOnFailure.enabled = !chkNever.checked;
  chkNotEnabled.enabled = !chkNever.checked;
  btnSend.enabled = !lstQueue.items.empty();
  // Both ends are checked, since the index is negative with no selection and may point past the
  // end of a shortened list: index 3 with 3 items disables the button.
  btnRequest.enabled =
      lstHot.itemIndex >= 0 && lstHot.itemIndex < static_cast<int>(lstHot.items.size());
  stateChanged();
}

bool TfrmProps::CheckRequiredFields() {
  // Stops at the first empty field, so the user gets one message at a time and the focus stays on
  // the field it named.
  if (!CheckRequiredField(txtEmail, StaticText2, 2000)) return false;
  return CheckRequiredField(txtSMTP, StaticText3, 2001);
}

bool TfrmProps::CheckRequiredField(const EditControl& edit, const LabelControl& label,
                                   int helpContext) {
  // Blanks alone count as empty here, unlike in the Friend page's fields.
  if (!Trim(edit.text).empty()) return true;
  TopmostMessageDlg(ctx_, "The required field, " + label.caption + " is empty", DlgType::Error,
                    mbOK | mbHelp, true, helpContext);
  PlaceForm(0.5, 0.5);
  if (ctx_.ports.windows) ctx_.ports.windows->setMainVisible(true);
  activePage = Page::MyDetails;
  // nameOf compares addresses, so edit must be the member control itself; a copy would give an
  // empty name and no focus.
  focusedControl = nameOf(edit);
  stateChanged();
  return false;
}

void TfrmProps::PlaceForm(double fractionAcross, double fractionDown) {
  Windows* w = ctx_.ports.windows;
  if (!w) return;
  const Point p = PlaceFormPosition(w->screenSize(), w->mainSize(), fractionAcross, fractionDown);
  w->moveMain(p.x, p.y);
}

void TfrmProps::RefreshServerInfo() {
  // The qualifier picks the free function; without it the name would find this member, which takes
  // no arguments.
  zorvik::RefreshServerInfo(ctx_, *this);
  stateChanged();
}

void TfrmProps::TaskIcon1Click() {
  // Index 0 is Yes and 1 is No, so this selects the opposite of the present state: NotEnabled true
  // selects Yes.
  optEnabled.select(ctx_.NotEnabled ? 0 : 1);
  RefreshTrayIcon(*this);
  stateChanged();
}

// Its two left-button releases have already toggled twice.
void TfrmProps::TaskIcon1DblClick() {}

void TfrmProps::TaskIcon1RightClick() {
  PlaceForm(0.5, 0.5);
  if (Windows* w = ctx_.ports.windows) {
    w->setMainVisible(true);
    w->bringMainToFront();
  }
}

void TfrmProps::FormKeyDown(int key, ShiftState shift) {
  // Both Ctrl and Alt must be held; any other combination is ignored before the key is looked at.
  if (!shift.ctrl || !shift.alt) return;
  auto ask = [this](const std::string& text) {
    // Only No leaves the mode as it was; closing the question counts as a change.
    return ctx_.ports.dialogs &&
           ctx_.ports.dialogs->messageDlg(text, DlgType::Confirmation, mbYes | mbNo, 0) != mrNo;
  };
  if (key == kKeyK || key == kKeyAdd) {
    if (ask("Super debug status is: " + OnOff(ctx_.SuperDebug) + ". Change?"))
      ctx_.SuperDebug = !ctx_.SuperDebug;
  }
  if (key == kKeyMain2) {
    if (ask("Don't send mode is: " + OnOff(ctx_.DontSend) + ". Change?"))
      ctx_.DontSend = !ctx_.DontSend;
  }
}

void TfrmProps::FormShow() {
  if (ctx_.ports.windows) ctx_.ports.windows->bringMainToFront();
}

void TfrmProps::FormResize(bool minimised) {
  if (minimised && ctx_.ports.windows) ctx_.ports.windows->setMainVisible(false);
}

bool TfrmProps::FormCloseQuery() {
  ctx_.StepMarker = 91000;
  // Read before btnCancelClick, which hides the window; read afterwards, the first close would
  // already count as one of a hidden window. A visible window is therefore only cancelled and
  // hidden, and false is returned.
  const bool shown = ctx_.ports.windows && ctx_.ports.windows->mainVisible();
  if (shown) btnCancelClick();
  ctx_.StepMarker = 91010;
  return !shown;
}

void TfrmProps::btnOkClick() {
  // With a field missing, nothing is saved and the window stays open on the field that
  // CheckRequiredField chose.
  ctx_.DetailsComplete = CheckRequiredFields();
  if (!ctx_.DetailsComplete) return;
  // Saved before hiding, so a save that throws leaves the window open with the user's entries in
  // it.
  SaveSettings(*this);
  ctx_.StepMarker = 2345;
  if (ctx_.ports.windows) ctx_.ports.windows->setMainVisible(false);
  stateChanged();
}

void TfrmProps::btnCancelClick() {
  ctx_.StepMarker = 4410;
  // Preferences reach the context while they are being edited, so hiding alone would not cancel
  // them; the stored settings are loaded again.
  LoadSettings(*this);
  ctx_.StepMarker = 4411;
  if (ctx_.ports.windows) ctx_.ports.windows->setMainVisible(false);
  stateChanged();
}

void TfrmProps::btnUnloadClick() {
  ctx_.StepMarker = 99999;
  if (ctx_.ports.app) ctx_.ports.app->terminate();
}

void TfrmProps::btnHelpClick() {
  if (ctx_.ports.dialogs) ctx_.ports.dialogs->showHelp(0);
}

void TfrmProps::mnuHelpClick() {
  if (ctx_.ports.dialogs) ctx_.ports.dialogs->showHelp(10);
}

void TfrmProps::optEnabledClick() {
  RefreshTrayIcon(*this);
  stateChanged();
}

void TfrmProps::optBinaryFormatClick() { ctx_.prefBinaryFormat = optBinaryFormat.itemIndex; }

void TfrmProps::txtEmailChange() { WriteDebugLog(ctx_, "Email: " + txtEmail.text); }

void TfrmProps::txtSMTPChange() {
  WriteDebugLog(ctx_, "SMTP: " + txtSMTP.text);
  int port = 0;
  try {
    port = ParseSmtpServer(txtSMTP.text).port;
  } catch (const SmtpError&) {
    return;  // half typed: the port it will have is not known yet
  }
  // Follows only while the choice still equals the old port's default. Going from port 25 to 587,
  // a box showing the default for 25 moves to the default for 587, and any other choice stays.
  if (cboSecurity.itemIndex == static_cast<int>(DefaultSecurity(securityPort_)))
    cboSecurity.itemIndex = static_cast<int>(DefaultSecurity(port));
  // Updated after the comparison, and even when the choice was kept, so the next change is
  // compared with the port before it. Typing 587 passes through 5 and 58, and the box follows each
  // step.
  securityPort_ = port;
}

void TfrmProps::btnPasswordClick(
    const std::function<std::optional<std::string>(const std::string& prompt)>& ask) {
  const auto tell = [this](const std::string& text) {
    if (ctx_.ports.dialogs) ctx_.ports.dialogs->messageDlg(text, DlgType::Error, mbOK, 0);
  };
  const std::string user = Trim(txtSMTPUser.text);
  if (user.empty()) return tell("Enter your user name first: the password is kept for it");
  std::string key;
  try {
    // The key is built from the trimmed name, and a server text that cannot be parsed ends here,
    // before any password is asked for.
    key = SmtpPasswordKey(user, txtSMTP.text);
  } catch (const SmtpError& e) {
    return tell(std::string(e.what()) + ": enter the SMTP server first");
  }
  // Relies on the key being the user name, one separator character and then the host: for a name
  // of 3 characters the host starts at index 4. A change to the key's layout must be matched here.
  const std::string host = key.substr(user.size() + 1);
  const std::optional<std::string> password =
      ask("Password of " + user + " at " + host + " (kept in the desktop's secret store)");
  // Cancelling leaves a stored password alone, whereas an empty answer goes on and deletes it.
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

void TfrmProps::infoHTTPServersPagesClick(ServerRole role) {
  ShowExpandedServerInfo(ctx_, *this, role);
}

void TfrmProps::stateChanged() {
  // The port may be absent; the state then changes with no view told of it.
  if (ctx_.ports.windows) ctx_.ports.windows->mainStateChanged();
}

std::string TfrmProps::nameOf(const EditControl& edit) const {
  struct Named {
    const EditControl* edit;
    const char* name;
  };
  // Controls are told apart by address, not by text, as two fields may hold the same text. An edit
  // control missing from this table gets an empty name, which focusedControl takes as none.
  const Named names[] = {
      {&txtEmail, "txtEmail"},     {&txtSMTP, "txtSMTP"},           {&txtURL, "txtURL"},
      {&txtLookFor, "txtLookFor"}, {&medChunksize, "medChunksize"}, {&txtFName, "txtFName"},
      {&txtFemail, "txtFemail"},   {&txtMyName, "txtMyName"}};
  for (const auto& n : names)
    if (n.edit == &edit) return n.name;
  return {};
}

}  // namespace zorvik
