// SPDX-License-Identifier: MIT
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "app/keys.h"
#include "app/settings.h"
#include "compose/composer.h"
#include "compose/servers.h"
#include "core/controls.h"
#include "platform/windows.h"

namespace zorvik {

struct Context;

// The notebook's pages, in their order on screen.
enum class Page {
  General,
  MyDetails,
  Servers,
  History,
  QueuedRequests,
  HotList,
  Preferences,
  Friend,
  About,
};

// The main window's controls as plain state. The Qt window shows it, writes what the user
// changes into it, then calls the handler of the same name.
struct SettingsWindowState : ServersPage, SmtpLoginFields {
  // General
  RadioControl enabledChoice{-1, 2};  // "Y&es", "&No"
  RadioControl confirmChoice{-1, 3};  // ask all, ZIP and EXE only, just do it
  CheckControl dontRepeatBox;
  EditControl urlEdit;
  ButtonControl goButton;
  CheckControl showTipsBox;
  ButtonControl tipNowButton;
  // My Details
  LabelControl addressLabel{"A&ddress"};
  EditControl addressEdit;
  LabelControl smtpServerLabel{"&SMTP server address"};
  EditControl smtpServerEdit;
  // Below it: securityChoice, smtpUserEdit and passwordButton (SmtpLoginFields).
  // History and Queued Requests
  ListControl historyList;
  CheckControl queueOnFailureBox;
  CheckControl queueWhenOffBox;
  CheckControl neverQueueBox;
  ListControl queueList;
  ButtonControl sendQueueButton;
  // Hot List
  EditControl lookForEdit;
  ButtonControl searchButton;
  ButtonControl requestButton;
  ListControl hotList;
  // Preferences
  RadioControl binaryFormatChoice{-1, 3};  // "&UUencoded", "&MIME", "&Btoa"
  CheckControl noSplitBox;
  LabelControl chunkSizeLabel{"Chun&ksize (Kbytes)"};
  EditControl chunkSizeEdit;
  CheckControl autostartBox;  // "Start Zorvik when I log in": shows whether the entry exists
  // Friend
  EditControl friendNameEdit;
  EditControl friendAddressEdit;
  EditControl myNameEdit;
  ButtonControl friendSendButton;
  // Along the bottom
  ButtonControl okButton;
  ButtonControl cancelButton;
  ButtonControl unloadButton;
  ButtonControl helpButton;
  ButtonControl joinerButton;

  Page activePage = Page::General;
  std::string
      focusedControl;  // the control's name ("addressEdit", "chunkSizeEdit", ...); empty: none
};

// Where PlaceWindow puts a window: (screen - window) * fraction on each axis, halves rounded to
// the even neighbour.
Point PlaceWindowPosition(Size screen, Size window, double fractionAcross, double fractionDown);

// The main window, system side: its state and its handlers. Handlers that change the state
// call Windows::mainStateChanged() so the view shows it. Errors are left to the caller
// (the Qt side runs every handler as an event of the Program, inside Guarded()).
class SettingsWindow : public SettingsWindowState {
 public:
  explicit SettingsWindow(Context& ctx) : ctx_(ctx) {}
  SettingsWindow(const SettingsWindow&) = delete;
  SettingsWindow& operator=(const SettingsWindow&) = delete;

  Context& ctx() { return ctx_; }
  const Context& ctx() const { return ctx_; }

  // The selected server of each role, for the composer and the sender.
  ServerSelection selectedServers() const;

  // Text setters that fire the change events, as typing would.
  void setTxtEmail(const std::string& text);
  void setTxtSMTP(const std::string& text);

  // The start-up's copy of the program-wide preferences into their controls, and of
  // TipEnabled into showTipsBox (checked when true).
  void ShowPreferenceValues();

  // Re-derives the default buttons and enabled states from the controls, takes the
  // Preferences page into the program-wide values and refreshes the server info. A split
  // without a chunk size above 0 shows an error and holds OK back until it is mended.
  void RefreshWindowState();
  bool CheckRequiredFields();
  bool CheckRequiredField(const EditControl& edit, const LabelControl& label, int helpContext);
  // The main window, placed within the screen.
  void PlaceWindow(double fractionAcross, double fractionDown);
  void RefreshServerInfo();

  // Tray icon.
  void onTrayClick();
  void onTrayDoubleClick();
  void onTrayRightClick();

  // Window and buttons.
  void onKeyDown(Key key, KeyModifiers held);
  void onShow();
  void onResize(bool minimised);
  // True when the close may go ahead (the window was hidden). When it throws, refuse it.
  bool onCloseQuery();
  void onOk();
  void onCancel();
  void onUnload();
  void onHelp();
  void onHelpMenu();
  void onEnabledChoice();
  // A choice of binary format counts at once, not only at the next refresh.
  void onBinaryFormatChoice();
  void onAddressChanged();
  // A new port takes the security along when it showed the old port's default, so a
  // server typed as host:587 or host:465 needs no second choice.
  void onSmtpServerChanged();
  // The Password... button: ask shows the prompt with a hidden input and gives what was
  // typed (nullopt when cancelled); it goes to the secret store under SmtpPasswordKey, and
  // an empty one takes the stored one away. A missing user name or server, and a secret
  // store that fails, are shown in a message box. The password is kept nowhere else.
  void onPassword(const std::function<std::optional<std::string>(const std::string& prompt)>& ask);

  // Events whose only work is the window-state refresh.
  void onPageChanged() { RefreshWindowState(); }
  void onNoSplitClicked() { RefreshWindowState(); }
  void onChunkSizeChanged() { RefreshWindowState(); }
  void onNeverQueueReleased() { RefreshWindowState(); }
  void onFriendNameChanged() { RefreshWindowState(); }
  void onFriendAddressChanged() { RefreshWindowState(); }
  void onMyNameChanged() { RefreshWindowState(); }

  // Servers page.
  void onPagesServerChanged() { RefreshServerInfo(); }
  void onBinaryServerChanged() { RefreshServerInfo(); }
  void onFtpServerChanged() { RefreshServerInfo(); }
  // The click of any of the three info labels.
  void onServerInfoClicked(ServerRole role);

 private:
  void stateChanged();
  std::string nameOf(const EditControl& edit) const;

  Context& ctx_;
  bool refreshing_ = false;  // RefreshWindowState is running; change events it causes wait
  int securityPort_ = 25;    // the port smtpServerEdit named when the security last followed it
};

}  // namespace zorvik
