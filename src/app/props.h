// SPDX-License-Identifier: MIT
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "app/settings.h"
#include "compose/composer.h"
#include "compose/servers.h"
#include "core/controls.h"
#include "platform/windows.h"

namespace zorvik {

struct Context;

// The notebook's pages, in their order on screen.
enum class Page {
  General,         // TabSheet1
  MyDetails,       // TabSheet2
  Servers,         // TabSheet3
  History,         // TabSheet4
  QueuedRequests,  // TabSheet5
  HotList,         // tbsHot
  Preferences,     // TabSheet6
  Friend,          // tbsFriend
  About,           // TabSheet7
};

// Key codes FormKeyDown knows, as Windows numbers them.
constexpr int kKeyK = 75;      // the K key
constexpr int kKeyAdd = 107;   // "+" of the numeric keypad
constexpr int kKeyMain2 = 50;  // "2" of the main keyboard (not the keypad's)

struct ShiftState {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};

// The main window's controls as plain state. The Qt window shows it, writes what the user
// changes into it, then calls the handler of the same name.
struct PropsState : ServersPage, SmtpAccountControls {
  // General
  RadioControl optEnabled{-1, 2};  // "Y&es", "&No"
  RadioControl optConfirm{-1, 3};  // ask all, ZIP and EXE only, just do it
  CheckControl chkCheckHistory;
  EditControl txtURL;
  ButtonControl btnGo;
  CheckControl chkShowTips;
  ButtonControl btnNow;
  // My Details
  LabelControl StaticText2{"A&ddress"};
  EditControl txtEmail;
  LabelControl StaticText3{"&SMTP server address"};
  EditControl txtSMTP;
  // Below it: cboSecurity, txtSMTPUser and btnPassword (SmtpAccountControls).
  // History and Queued Requests
  ListControl lstHistory;
  CheckControl chkOnFailure;
  CheckControl chkNotEnabled;
  CheckControl chkNever;
  ListControl lstQueue;
  ButtonControl btnSend;
  // Hot List
  EditControl txtLookFor;
  ButtonControl btnSearch;
  ButtonControl btnRequest;
  ListControl lstHot;
  // Preferences
  RadioControl optBinaryFormat{-1, 3};  // "&UUencoded", "&MIME", "&Btoa"
  CheckControl chkNoSplit;
  LabelControl lblChunkSize{"Chun&ksize (Kbytes)"};
  EditControl medChunksize;
  CheckControl chkAutostart;  // "Start Zorvik when I log in": shows whether the entry exists
  // Friend
  EditControl txtFName;
  EditControl txtFemail;
  EditControl txtMyName;
  ButtonControl btnFSend;
  // Along the bottom
  ButtonControl btnOk;
  ButtonControl btnCancel;
  ButtonControl btnUnload;
  ButtonControl btnHelp;
  ButtonControl btnDecoderTools;

  Page activePage = Page::General;
  std::string focusedControl;  // the control's name ("txtEmail", "medChunksize", ...); empty: none
};

// Where PlaceForm puts a window: (screen - window) * fraction on each axis, halves rounded to
// the even neighbour.
Point PlaceFormPosition(Size screen, Size window, double fractionAcross, double fractionDown);

// The main window, system side: its state and its handlers. Handlers that change the state
// call Windows::mainStateChanged() so the view shows it. Errors are left to the caller
// (the Qt side runs every handler inside Guarded()).
class TfrmProps : public PropsState {
 public:
  explicit TfrmProps(Context& ctx) : ctx_(ctx) {}
  TfrmProps(const TfrmProps&) = delete;
  TfrmProps& operator=(const TfrmProps&) = delete;

  Context& ctx() { return ctx_; }
  const Context& ctx() const { return ctx_; }

  // The selected server of each role, for the composer and the sender.
  ServerSelection selectedServers() const;

  // Text setters that fire the change events, as typing would.
  void setTxtEmail(const std::string& text);
  void setTxtSMTP(const std::string& text);

  // The start-up's copy of the program-wide preferences into their controls, and of
  // TipEnabled into chkShowTips (checked when true).
  void ShowPreferenceValues();

  // Re-derives the default buttons and enabled states from the controls, takes the
  // Preferences page into the program-wide values and refreshes the server info. A split
  // without a chunk size above 0 shows an error and holds OK back until it is mended.
  void RefreshWindowState();
  bool CheckRequiredFields();
  bool CheckRequiredField(const EditControl& edit, const LabelControl& label, int helpContext);
  // The main window, placed within the screen.
  void PlaceForm(double fractionAcross, double fractionDown);
  void RefreshServerInfo();

  // Tray icon.
  void TaskIcon1Click();
  void TaskIcon1DblClick();
  void TaskIcon1RightClick();

  // Window and buttons.
  void FormKeyDown(int key, ShiftState shift);
  void FormShow();
  void FormResize(bool minimised);
  // True when the close may go ahead (the window was hidden). When it throws, refuse it.
  bool FormCloseQuery();
  void btnOkClick();
  void btnCancelClick();
  void btnUnloadClick();
  void btnHelpClick();
  void mnuHelpClick();
  void optEnabledClick();
  // A choice of binary format counts at once, not only at the next refresh.
  void optBinaryFormatClick();
  void txtEmailChange();
  // A new port takes the security along when it showed the old port's default, so a
  // server typed as host:587 or host:465 needs no second choice.
  void txtSMTPChange();
  // The Password... button: ask shows the prompt with a hidden input and gives what was
  // typed (nullopt when cancelled); it goes to the secret store under SmtpPasswordKey, and
  // an empty one takes the stored one away. A missing user name or server, and a secret
  // store that fails, are shown in a message box. The password is kept nowhere else.
  void btnPasswordClick(
      const std::function<std::optional<std::string>(const std::string& prompt)>& ask);

  // Events whose only work is the window-state refresh.
  void PageControl1Change() { RefreshWindowState(); }
  void chkNoSplitClick() { RefreshWindowState(); }
  void medChunksizeChange() { RefreshWindowState(); }
  void chkNeverMouseUp() { RefreshWindowState(); }
  void txtFNameChange() { RefreshWindowState(); }
  void txtFemailChange() { RefreshWindowState(); }
  void txtMyNameChange() { RefreshWindowState(); }

  // Servers page.
  void cboHTTPServersPagesChange() { RefreshServerInfo(); }
  void cboHTTPServersBinaryChange() { RefreshServerInfo(); }
  void cboFTPserversChange() { RefreshServerInfo(); }
  // The click of any of the three info labels.
  void infoHTTPServersPagesClick(ServerRole role);

 private:
  void stateChanged();
  std::string nameOf(const EditControl& edit) const;

  Context& ctx_;
  bool refreshing_ = false;  // RefreshWindowState is running; change events it causes wait
  int securityPort_ = 25;    // the port txtSMTP named when the security last followed it
};

}  // namespace zorvik
