// SPDX-License-Identifier: MIT
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/keys.h"
#include "compose/servers.h"
#include "core/controls.h"
#include "platform/windows.h"

namespace zorvik {

class Core;
class RequestLists;
struct Context;

// The notebook's pages, in their order on screen.
enum class Page {
  General,
  MyDetails,
  Servers,
  History,
  QueuedRequests,
  HotList,
  Received,
  Preferences,
  Friend,
  About,
};

// The main window's controls as plain state: what the window shows, nothing more. The Qt
// window shows it, writes what the user changes into it, then calls the handler of the same
// name. The lists' lines are the program's (Core): the views hold the selection and the top.
struct SettingsWindowState {
  // General
  RadioControl enabledChoice{-1, 2};  // "&Yes", "&No"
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
  LabelControl securityLabel{"Secu&rity"};
  // In the order of Security; -1: none chosen (the file names none of them).
  const std::vector<std::string> securityItems{"None", "STARTTLS", "TLS"};
  ListView securityChoice{&securityItems};
  LabelControl smtpUserLabel{"User &name"};
  EditControl smtpUserEdit;  // empty: no login
  ButtonControl passwordButton;
  // My Details, the mailbox the replies are read from ([Mailbox]). The two choices show -1
  // for a word of the file that names none of theirs, which is kept until another is chosen.
  LabelControl mailboxServerLabel{"Mailbo&x server"};
  EditControl mailboxServerEdit;  // empty: no mailbox is read
  LabelControl mailboxProtocolLabel{"Protoco&l"};
  const std::vector<std::string> mailboxProtocolItems{"IMAP", "POP3"};
  ListView mailboxProtocolChoice{&mailboxProtocolItems};
  LabelControl mailboxSecurityLabel{"Secur&ity"};
  // "Automatic": the file names none, and the port decides.
  const std::vector<std::string> mailboxSecurityItems{"Automatic", "None", "STARTTLS", "TLS"};
  ListView mailboxSecurityChoice{&mailboxSecurityItems};
  LabelControl mailboxUserLabel{"User na&me"};
  EditControl mailboxUserEdit;
  LabelControl mailboxTrustLabel{"&Trust"};
  EditControl mailboxTrustEdit;
  LabelControl mailboxFolderLabel{"&Folder"};
  EditControl mailboxFolderEdit;
  LabelControl mailboxCommandLabel{"Password comm&and"};
  EditControl mailboxCommandEdit;
  LabelControl mailboxCheckLabel{"Chec&k (minutes)"};
  EditControl mailboxCheckEdit;
  ButtonControl mailboxPasswordButton;
  // Servers: the server directory's role lists, each with its info label
  ListView pagesServers;
  ListView binaryServers;
  ListView ftpServers;
  LabelControl pagesServerInfo;
  LabelControl binaryServerInfo;
  LabelControl ftpServerInfo;
  // History and Queued Requests
  ListView historyList;
  CheckControl queueOnFailureBox;
  CheckControl queueWhenOffBox;
  CheckControl neverQueueBox;
  CheckControl sendByItselfBox;  // "Send queued requests by itself"
  ListView queueList;
  ButtonControl sendQueueButton;
  // The switch was turned: the queue's own tries start or stop.
  std::function<void()> SendByItselfChanged;
  // A page came on show (the notebook's choice, or the window shown on it).
  std::function<void(Page)> PageShown;
  // Hot List
  EditControl lookForEdit;
  ButtonControl searchButton;
  ButtonControl requestButton;
  ListView hotList;
  // Preferences: what the page shows, taken into the settings at each refresh of the window
  RadioControl binaryFormatChoice{-1, 3};  // "UUe&ncoded", "&MIME", "&Btoa"
  CheckControl noSplitBox;
  LabelControl chunkSizeLabel{"Chun&ksize (Kbytes)"};
  EditControl chunkSizeEdit;
  CheckControl notificationsBox;  // "Tell me with desktop notifications"
  CheckControl autostartBox;      // "Start Zorvik when I log in": shows whether the entry exists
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

// The main window, system side: its state and its handlers. It shows ctx.settings and
// edits a copy of it in its controls; a choice made there counts at once, as the program has
// always taken it (the tray's toggle, a preference, the server typed for the next request),
// OK stores the settings in their file and Cancel reads them back. Handlers that change the
// state call Windows::mainStateChanged() so the view shows it. Errors are left to the caller
// (the Qt side runs every handler as an event of the Program, inside Guarded()).
class SettingsWindow : public SettingsWindowState {
 public:
  explicit SettingsWindow(Core& core);
  ~SettingsWindow();
  SettingsWindow(const SettingsWindow&) = delete;
  SettingsWindow& operator=(const SettingsWindow&) = delete;

  Context& ctx() { return ctx_; }
  const Context& ctx() const { return ctx_; }

  // The settings into the controls that show them, as a load of the settings file leaves
  // them: My Details, the Enabled and confirmation choices and the queueing switches. The
  // Preferences page, the tips box and the server lists keep what they show.
  void ShowSettings();
  // The start-up's copy of the preferences into the Preferences page, and of TipEnabled into
  // showTipsBox (checked when true).
  void ShowPreferenceValues();
  // Each server list selects its chosen server (of equal names the last).
  void ShowServers();
  // LoadSettings, then ShowSettings (also when the load stops at its LocalRoot write).
  void LoadSettingsShown();
  // TipEnabled as a save of the tip state leaves it: showTipsBox checked exactly when true.
  void ShowTipState();

  // Text changes, as typing makes them: each is logged and counts at once.
  void setTxtEmail(const std::string& text);
  void setTxtSMTP(const std::string& text);
  void setSmtpUser(const std::string& text);

  // Re-derives the default buttons and enabled states from the controls, takes the
  // Preferences page into the settings and refreshes the server info. A split without a chunk
  // size above 0 shows an error and holds OK back until it is mended.
  void RefreshWindowState();
  bool CheckRequiredFields();
  bool CheckRequiredField(const EditControl& edit, const LabelControl& label, int helpContext);
  // The main window, placed within the screen.
  void PlaceWindow(double fractionAcross, double fractionDown);
  void RefreshServerInfo();

  // Tray icon. A click switches the program off or on; a double click, which comes as a click
  // and then the double click, leaves it as it was.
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
  void onConfirmChoice();
  void onDontRepeatClicked();
  // A choice of binary format counts at once, not only at the next refresh.
  void onBinaryFormatChoice();
  void onAddressChanged();
  // A new port takes the security along when it showed the old port's default, so a
  // server typed as host:587 or host:465 needs no second choice.
  void onSmtpServerChanged();
  void onSecurityChosen();
  // The Password... button: ask shows the prompt with a hidden input and gives what was
  // typed (nullopt when cancelled); it goes to the secret store under SmtpPasswordKey, and
  // an empty one takes the stored one away. A missing user name or server, and a secret
  // store that fails, are shown in a message box. The password is kept nowhere else.
  void onPassword(const std::function<std::optional<std::string>(const std::string& prompt)>& ask);
  // The mailbox's fields, each taken into settings.mailbox as typed or chosen: an empty or
  // nought Check is the default 5.
  void onMailboxChanged();
  // The mailbox's Password... button, as the SMTP one, under MailboxPasswordKey; a mailbox
  // whose fields cannot be read is shown with the field that is wrong.
  void onMailboxPassword(
      const std::function<std::optional<std::string>(const std::string& prompt)>& ask);

  // Events whose only work is the window-state refresh.
  void onPageChanged();
  void onNoSplitClicked() { RefreshWindowState(); }
  void onChunkSizeChanged() { RefreshWindowState(); }
  void onFriendNameChanged() { RefreshWindowState(); }
  void onFriendAddressChanged() { RefreshWindowState(); }
  void onMyNameChanged() { RefreshWindowState(); }
  // The queueing switches count at once; "Never" refreshes the window too.
  void onQueueOnFailureClicked();
  void onQueueWhenOffClicked();
  void onNeverQueueReleased();
  void onSendByItselfClicked();
  void onNotificationsClicked();

  // Servers page: the chosen server of the role, then the server info.
  void onPagesServerChanged();
  void onBinaryServerChanged();
  void onFtpServerChanged();
  // The click of any of the three info labels.
  void onServerInfoClicked(ServerRole role);

 private:
  void stateChanged();
  void showSecurity();
  void showMailbox();
  // The item the mailbox's word shows (-1: none).
  int mailboxProtocolItem() const;
  int mailboxSecurityItem() const;
  void tell(const std::string& text);
  // Asks for the password of user at host and keeps it under key (empty: takes it away).
  void keepPassword(const std::function<std::optional<std::string>(const std::string&)>& ask,
                    const std::string& user, const std::string& host, const std::string& key);
  std::string nameOf(const EditControl& edit) const;

  Context& ctx_;
  RequestLists* lists_;
  bool refreshing_ = false;  // RefreshWindowState is running; change events it causes wait
};

}  // namespace zorvik
