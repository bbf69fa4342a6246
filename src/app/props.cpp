// SPDX-License-Identifier: MIT
#include "app/props.h"

#include <cmath>

#include "app/core.h"
#include "app/mailboxlogin.h"
#include "app/pages.h"
#include "app/settings.h"
#include "compose/hicombo.h"
#include "core/context.h"
#include "diag/deblog.h"
#include "diag/markers.h"
#include "diag/messager.h"
#include "mail/smtp.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/keyring.h"
#include "text/ascii.h"
#include "text/strutil.h"

namespace zorvik {

namespace {

// Round half to even without relying on the floating-point environment.
int RoundHalfEven(double v) {
  const double lower = std::floor(v);
  const double rest = v - lower;
  double r = lower;
  // The floor makes this work for negative values as well: 2.5 gives 2 and 3.5 gives 4, while -2.5
  // has the floor -3, which is odd, and so becomes -2.
  if (rest > 0.5 || (rest == 0.5 && std::fmod(lower, 2.0) != 0.0)) r = lower + 1.0;
  return static_cast<int>(r);
}

std::string OnOff(bool on) { return on ? "ON" : "OFF"; }

void SelectChosen(ListView& list, const std::string& chosen) {
  // A view with no lines attached has nothing to look in, so it gets -1, no selection.
  list.itemIndex = list.lines ? IndexOfText(*list.lines, chosen, -1) : -1;
}

}  // namespace

// A 801 by 600 window on a 1920 by 1080 screen with both fractions 0.5 goes to (560, 240): 1119 *
// 0.5 is 559.5, whose even neighbour is 560. A window larger than the screen gives a negative
// position, which is not held to 0.
Point PlaceWindowPosition(Size screen, Size window, double fractionAcross, double fractionDown) {
  return {RoundHalfEven(static_cast<double>(screen.width - window.width) * fractionAcross),
          RoundHalfEven(static_cast<double>(screen.height - window.height) * fractionDown)};
}

// The views get pointers into the lists of core and ctx_ is a reference to its context, so core
// has to outlive this window.
SettingsWindow::SettingsWindow(Core& core) : ctx_(core.ctx()) {
  const ServerLists& servers = core.servers();
  pagesServers.lines = &servers.pages;
  binaryServers.lines = &servers.binary;
  ftpServers.lines = &servers.ftp;
  RequestLists& lists = core.lists();
  historyList.lines = &lists.history;
  queueList.lines = &lists.queue;
  // The hot list takes its lines through packed and HotListShownLine instead of lines, because its
  // stored lines differ from the ones shown.
  hotList.packed = &lists.hot;
  hotList.shown = HotListShownLine;
  historyList.changes = &lists.changes(ListName::History);
  queueList.changes = &lists.changes(ListName::Queue);
  hotList.changes = &lists.changes(ListName::Hot);
  // An edit of a request list reaches its view here, and then the front end is told. A list that
  // is neither History nor Queue is taken for the hot list, so a new ListName would need its own
  // case.
  lists.edited = [this](ListName list, const ListEdit& edit) {
    FollowEdit(list == ListName::History ? historyList
               : list == ListName::Queue ? queueList
                                         : hotList,
               edit);
    stateChanged();
  };
  lists_ = &lists;
}

// The callback holds this window's address. Clearing it keeps a later edit of the lists from
// calling into a destroyed window.
SettingsWindow::~SettingsWindow() { lists_->edited = nullptr; }

// The controls are filled directly, not through the change handlers, so showing the settings does
// not write them back. Going through onSmtpServerChanged, for one, could alter the security that
// is about to be shown.
void SettingsWindow::ShowSettings() {
  const Settings& s = ctx_.settings;
  addressEdit.text = s.address;
  smtpServerEdit.text = s.smtp.server.text;
  showSecurity();
  smtpUserEdit.text = s.smtp.user;
  showMailbox();
  confirmChoice.select(s.confirm);
  enabledChoice.select(s.enabled);
  dontRepeatBox.checked = s.checkHistory;
  queueWhenOffBox.checked = s.queueWhenOff;
  queueOnFailureBox.checked = s.queueOnFailure;
  sendByItselfBox.checked = s.sendQueueByItself;
  notificationsBox.checked = s.desktopNotifications;
  neverQueueBox.checked = s.neverQueue;
  stateChanged();
}

void SettingsWindow::showSecurity() {
  const std::optional<Security> security = ctx_.settings.smtp.security;
  // The enum value serves as the item index, so securityItems and Security must keep the same
  // order; onSecurityChosen casts the other way.
  securityChoice.itemIndex = security ? static_cast<int>(*security) : -1;
}

namespace {

// The item of a lower-case word among the items; -1 for a word that names none.
int ItemOfWord(const std::vector<std::string>& items, const std::string& word, int first) {
  const std::string w = LowerCase(Trim(word));
  // Items before first are passed over, so a caller can keep an item from being matched by its own
  // caption.
  for (std::size_t i = first; i < items.size(); ++i)
    if (LowerCase(items[i]) == w) return static_cast<int>(i);
  return -1;
}

}  // namespace

int SettingsWindow::mailboxProtocolItem() const {
  const std::string& word = ctx_.settings.mailbox.protocol;
  // A blank word shows item 0, IMAP. A word that is there but names no item gives -1, so the view
  // does not pass it off as IMAP.
  return Trim(word).empty() ? 0 : ItemOfWord(mailboxProtocolItems, word, 0);
}

int SettingsWindow::mailboxSecurityItem() const {
  const std::string& word = ctx_.settings.mailbox.security;
  // The search starts at 1 because "Automatic" is a caption and not a word of the file: a blank
  // word gives 0, "starttls" gives 2, and the word "automatic" itself gives -1.
  return Trim(word).empty() ? 0 : ItemOfWord(mailboxSecurityItems, word, 1);
}

void SettingsWindow::showMailbox() {
  const MailboxSettings& m = ctx_.settings.mailbox;
  mailboxServerEdit.text = m.server;
  mailboxProtocolChoice.itemIndex = mailboxProtocolItem();
  mailboxSecurityChoice.itemIndex = mailboxSecurityItem();
  mailboxUserEdit.text = m.user;
  mailboxTrustEdit.text = m.trust;
  mailboxFolderEdit.text = m.folder;
  mailboxCommandEdit.text = m.passwordCommand;
  mailboxCheckEdit.text = std::to_string(m.check);
}

// A change of one mailbox field takes all of them over, so showMailbox must have filled the
// controls before this runs, or empty controls would replace the loaded values.
void SettingsWindow::onMailboxChanged() {
  MailboxSettings& m = ctx_.settings.mailbox;
  m.server = mailboxServerEdit.text;
  // The file's word stays, in its letter case, until another item is chosen: a missing one
  // stays missing, one that names no item stays for the account to refuse.
  const int protocol = mailboxProtocolChoice.itemIndex;
  // The comparison is with the item the stored word shows now. "Pop3" shows item 1, so index 1
  // leaves it as written, while index 0 stores "imap". An unknown word shows -1 and stays as long
  // as the index is -1.
  if (protocol != mailboxProtocolItem() && protocol >= 0 &&
      protocol < static_cast<int>(mailboxProtocolItems.size()))
    m.protocol = LowerCase(mailboxProtocolItems[protocol]);
  const int security = mailboxSecurityChoice.itemIndex;
  // "Automatic" is stored as an empty word, which mailboxSecurityItem shows as item 0 again; "TLS"
  // is stored as "tls".
  if (security != mailboxSecurityItem() && security >= 0 &&
      security < static_cast<int>(mailboxSecurityItems.size()))
    m.security = security == 0 ? std::string() : LowerCase(mailboxSecurityItems[security]);
  m.user = mailboxUserEdit.text;
  m.trust = mailboxTrustEdit.text;
  m.folder = mailboxFolderEdit.text;
  m.passwordCommand = mailboxCommandEdit.text;
  const int minutes = SafeStrToInt(mailboxCheckEdit.text);
  // Anything below 1 falls back to the default of a fresh MailboxSettings. Only the setting is
  // mended: the field keeps what was typed, so that typing is not disturbed halfway through a
  // number.
  m.check = minutes >= 1 ? minutes : MailboxSettings{}.check;
}

void SettingsWindow::ShowServers() {
  const ServerSelection& chosen = ctx_.settings.gateways;
  SelectChosen(pagesServers, chosen.pages);
  SelectChosen(binaryServers, chosen.binary);
  SelectChosen(ftpServers, chosen.ftp);
  stateChanged();
}

void SettingsWindow::ShowTipState() {
  // The box follows the setting both ways here, whereas ShowPreferenceValues can only check it.
  showTipsBox.checked = ctx_.settings.tipEnabled;
  stateChanged();
}

void SettingsWindow::setTxtEmail(const std::string& text) {
  // Setting the text already shown does nothing, so SetReplyAddress runs for real changes only.
  if (addressEdit.text == text) return;
  addressEdit.text = text;
  onAddressChanged();
}

void SettingsWindow::setTxtSMTP(const std::string& text) {
  // The same text again must not reach SetSmtpServer, which would treat it as a newly typed
  // server.
  if (smtpServerEdit.text == text) return;
  smtpServerEdit.text = text;
  onSmtpServerChanged();
}

// The user name has no change handler to pass through, so the control and the setting are written
// together here.
void SettingsWindow::setSmtpUser(const std::string& text) {
  smtpUserEdit.text = text;
  ctx_.settings.smtp.user = text;
}

// RefreshWindowState takes these controls back into the settings, so they have to be filled here
// before its first run; otherwise their starting values, such as -1 for the binary format, would
// replace what was loaded.
void SettingsWindow::ShowPreferenceValues() {
  const Settings& s = ctx_.settings;
  binaryFormatChoice.select(s.binaryFormat);
  // The box asks the opposite of the setting: chunks true leaves it unchecked. RefreshWindowState
  // turns it round again.
  noSplitBox.checked = !s.chunks;
  chunkSizeEdit.text = std::to_string(s.chunkSize);
  if (s.tipEnabled) showTipsBox.checked = true;
  stateChanged();
}

void SettingsWindow::RefreshWindowState() {
  // The chunk-size dialog below lets events run, and the view's change events call back here.
  if (refreshing_) return;
  refreshing_ = true;
  // The destructor lowers the flag on every way out, an exception included. Left raised, it would
  // make each later refresh return at once.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{refreshing_};

  // Enter presses the button of the page on show.
  goButton.isDefault = activePage == Page::General;
  requestButton.isDefault = activePage == Page::HotList;
  sendQueueButton.isDefault = activePage == Page::QueuedRequests;
  // At most one of these four flags is set, since one page is active; on a page such as Servers
  // all four are false.
  friendSendButton.isDefault = activePage == Page::Friend;
  // Friend mail: untrimmed texts, so a blank counts as filled.
  friendSendButton.enabled = !friendNameEdit.text.empty() &&
                             friendAddressEdit.text.find('@') != std::string::npos &&
                             !myNameEdit.text.empty();
  // The search text is trimmed, unlike the friend fields above, so blanks alone leave the button
  // off.
  searchButton.enabled = !Trim(lookForEdit.text).empty();
  // Preferences take effect at once; OK only stores them.
  Settings& s = ctx_.settings;
  s.chunks = !noSplitBox.checked;
  s.binaryFormat = binaryFormatChoice.itemIndex;
  RefreshServerInfo();
  // Both chunks and chunkSize must be in the settings before ChunkSizeLegal looks at them, or it
  // would judge the values of the previous refresh.
  s.chunkSize = SafeStrToInt(chunkSizeEdit.text);
  chunkSizeLabel.enabled = !noSplitBox.checked;
  chunkSizeEdit.enabled = !noSplitBox.checked;
  // A split needs a size above 0: the size field is shown to be mended, and OK waits for it.
  if (!ChunkSizeLegal(s)) {
    // The refreshing_ flag is still up while this box is open, so a change event that arrives
    // meanwhile returns at once and does not open a second box.
    if (ctx_.ports.dialogs)
      ctx_.ports.dialogs->messageDlg(kChunkSizeNotLegal, DlgType::Error, mbRetry, 0);
    if (ctx_.ports.windows) ctx_.ports.windows->setMainVisible(true);
    // These are set after the message box has closed, so a page chosen while it was open gives way
    // to Preferences.
    activePage = Page::Preferences;
    focusedControl = "medChunksize";
    okButton.enabled = false;
  } else {
    // This releases an OK held back by an earlier refresh, as soon as the size is legal or
    // splitting is switched off.
    okButton.enabled = true;
  }
  // With "Never" checked nothing is queued, so the two queueing choices have no say.
  queueOnFailureBox.enabled = !neverQueueBox.checked;
  queueWhenOffBox.enabled = !neverQueueBox.checked;
  sendQueueButton.enabled = queueList.size() > 0;
  requestButton.enabled = hotList.hasSelection();
  stateChanged();
}

// The check stops at the first empty field, so the user gets one message at a time: the address
// first, then the server. The numbers are the help contexts behind each message's Help button.
bool SettingsWindow::CheckRequiredFields() {
  if (!CheckRequiredField(addressEdit, addressLabel, 2000)) return false;
  return CheckRequiredField(smtpServerEdit, smtpServerLabel, 2001);
}

// Blanks count as empty. On failure the window is centred, shown and turned to the field at fault,
// and false tells the caller to go no further.
bool SettingsWindow::CheckRequiredField(const EditControl& edit, const LabelControl& label,
                                        int helpContext) {
  if (!Trim(edit.text).empty()) return true;
  TopmostMessageDlg(ctx_,
                    "The required field, " + WithoutAcceleratorMarks(label.caption) + " is empty",
                    DlgType::Error, mbOK | mbHelp, true, helpContext);
  PlaceWindow(0.5, 0.5);
  if (ctx_.ports.windows) ctx_.ports.windows->setMainVisible(true);
  // The page is fixed, so this check suits fields of My Details only; a required field elsewhere
  // would need its page passed in.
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

// The labels are worked out from settings.gateways and not from the lists' selections, so a
// handler has to store its choice before calling this.
void SettingsWindow::RefreshServerInfo() {
  const ServerInfoLabels labels = ServerInfo(ctx_, ctx_.settings.gateways);
  pagesServerInfo.caption = labels.pages;
  binaryServerInfo.caption = labels.binary;
  ftpServerInfo.caption = labels.ftp;
  stateChanged();
}

void SettingsWindow::onTrayClick() {
  // Item 0 is "&Yes" and item 1 is "&No": with NotEnabled set a click chooses Yes, otherwise No.
  // The setting is written before RefreshTrayIcon so that the icon is refreshed with the new value
  // in place.
  enabledChoice.select(ctx_.NotEnabled ? 0 : 1);
  ctx_.settings.enabled = enabledChoice.itemIndex;
  RefreshTrayIcon(ctx_);
  stateChanged();
}

// The front end reports a double click as a click and then this: the first press has
// toggled, the second toggles back, so the state is as it was.
void SettingsWindow::onTrayDoubleClick() { onTrayClick(); }

void SettingsWindow::onTrayRightClick() {
  // The window is placed while it may still be hidden, so it comes up in the middle and does not
  // jump there.
  PlaceWindow(0.5, 0.5);
  if (Windows* w = ctx_.ports.windows) {
    w->setMainVisible(true);
    w->bringMainToFront();
  }
}

void SettingsWindow::onKeyDown(Key key, KeyModifiers held) {
  // Both Ctrl and Alt must be held, so plain typing of K or 2 does not reach the questions below.
  if (!held.ctrl || !held.alt) return;
  // Without a dialogs port the answer is false and the mode stays, since nobody could be asked.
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
  if (PageShown) PageShown(activePage);
}

void SettingsWindow::onPageChanged() {
  // The refresh goes first because an illegal chunk size turns activePage back to Preferences;
  // PageShown then hears of the page really on show.
  RefreshWindowState();
  if (PageShown) PageShown(activePage);
}

void SettingsWindow::onResize(bool minimised) {
  // A minimised window is hidden altogether; other size changes need nothing here.
  if (minimised && ctx_.ports.windows) ctx_.ports.windows->setMainVisible(false);
}

// Closing a visible window counts as Cancel: the settings are read back, the window is hidden and
// false refuses the close. With the window already hidden, or no windows port, the close may
// proceed.
bool SettingsWindow::onCloseQuery() {
  ctx_.StepMarker = marker::kCloseQueryBegin;
  const bool shown = ctx_.ports.windows && ctx_.ports.windows->mainVisible();
  if (shown) onCancel();
  ctx_.StepMarker = marker::kCloseQueryDone;
  return !shown;
}

void SettingsWindow::onOk() {
  // DetailsComplete is set on failure too, so the context also learns that a field has since been
  // emptied.
  ctx_.DetailsComplete = CheckRequiredFields();
  if (!ctx_.DetailsComplete) return;
  // Saving comes before hiding: if it throws, the window stays up with the user's entries and the
  // marker does not reach kOkStored.
  SaveSettings(ctx_);
  ctx_.StepMarker = marker::kOkStored;
  if (ctx_.ports.windows) ctx_.ports.windows->setMainVisible(false);
  stateChanged();
}

void SettingsWindow::onCancel() {
  ctx_.StepMarker = marker::kCancelBegin;
  // If the read throws, the window is not hidden and StepMarker stays at kCancelBegin, which shows
  // how far the cancel came.
  LoadSettingsShown();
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
  ctx_.settings.enabled = enabledChoice.itemIndex;
  RefreshTrayIcon(ctx_);
  stateChanged();
}

void SettingsWindow::onConfirmChoice() { ctx_.settings.confirm = confirmChoice.itemIndex; }

void SettingsWindow::onDontRepeatClicked() { ctx_.settings.checkHistory = dontRepeatBox.checked; }

void SettingsWindow::onQueueOnFailureClicked() {
  ctx_.settings.queueOnFailure = queueOnFailureBox.checked;
}

void SettingsWindow::onNotificationsClicked() {
  ctx_.settings.desktopNotifications = notificationsBox.checked;
}

void SettingsWindow::onSendByItselfClicked() {
  ctx_.settings.sendQueueByItself = sendByItselfBox.checked;
  // The setting is already written at this point, so a listener that reads it sees the new state
  // of the switch.
  if (SendByItselfChanged) SendByItselfChanged();
}

void SettingsWindow::onQueueWhenOffClicked() {
  ctx_.settings.queueWhenOff = queueWhenOffBox.checked;
}

void SettingsWindow::onNeverQueueReleased() {
  ctx_.settings.neverQueue = neverQueueBox.checked;
  // The enabled state of the two other queueing boxes depends on this one, hence the full refresh.
  RefreshWindowState();
}

void SettingsWindow::onBinaryFormatChoice() {
  ctx_.settings.binaryFormat = binaryFormatChoice.itemIndex;
}

void SettingsWindow::onAddressChanged() { SetReplyAddress(ctx_, addressEdit.text); }

void SettingsWindow::onSmtpServerChanged() {
  SetSmtpServer(ctx_, smtpServerEdit.text);
  // A new port may have changed the security setting, so its choice is shown afresh.
  showSecurity();
}

void SettingsWindow::onSecurityChosen() {
  const int index = securityChoice.itemIndex;
  // An index outside the items, such as -1, clears the setting, which showSecurity shows as -1
  // again.
  if (index >= 0 && index < static_cast<int>(securityItems.size()))
    ctx_.settings.smtp.security = static_cast<Security>(index);
  else
    ctx_.settings.smtp.security.reset();
}

void SettingsWindow::onPassword(
    const std::function<std::optional<std::string>(const std::string& prompt)>& ask) {
  // The trimmed name is used for the key, the prompt and the cut below, so stray blanks in the
  // field do not lead to a different secret.
  const std::string user = Trim(ctx_.settings.smtp.user);
  if (user.empty()) return tell("Enter your user name first: the password is kept for it");
  std::string key;
  try {
    // Without a usable server no key can be made; the SmtpError is turned into a message and no
    // password is asked for.
    key = SmtpPasswordKey(user, ctx_.settings.smtp.server);
  } catch (const SmtpError& e) {
    return tell(std::string(e.what()) + ": enter the SMTP server first");
  }
  // The key begins with the user name and one separating character, and the rest names the server
  // in the prompt. For the user "ann" the first 4 characters are dropped.
  keepPassword(ask, user, key.substr(user.size() + 1), key);
}

void SettingsWindow::onMailboxPassword(
    const std::function<std::optional<std::string>(const std::string& prompt)>& ask) {
  const MailboxSettings& m = ctx_.settings.mailbox;
  const std::string user = Trim(m.user);
  // User and server are checked first so that each gets a message of its own; MailboxAccountOf
  // then reports whatever else is wrong in the fields.
  if (user.empty()) return tell("Enter the mailbox user name first: the password is kept for it");
  if (Trim(m.server).empty()) return tell("Enter the mailbox server first");
  MailboxAccount account;
  try {
    account = MailboxAccountOf(m);
  } catch (const MailboxError& e) {
    return tell(e.what());
  }
  keepPassword(ask, user, LowerCase(account.host), MailboxPasswordKey(account));
}

void SettingsWindow::keepPassword(
    const std::function<std::optional<std::string>(const std::string&)>& ask,
    const std::string& user, const std::string& host, const std::string& key) {
  const std::optional<std::string> password =
      ask("Password of " + user + " at " + host + " (kept in the desktop's secret store)");
  // No value means the prompt was cancelled and the stored password stays. An empty string is an
  // answer and deletes it below.
  if (!password) return;
  // The store is looked for after the prompt, so a user who cancels gets no message about a
  // missing one.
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

void SettingsWindow::tell(const std::string& text) {
  if (ctx_.ports.dialogs) ctx_.ports.dialogs->messageDlg(text, DlgType::Error, mbOK, 0);
}

void SettingsWindow::onPagesServerChanged() {
  // The choice is stored first, because RefreshServerInfo reads it from the settings.
  ctx_.settings.gateways.pages = pagesServers.text();
  RefreshServerInfo();
}

void SettingsWindow::onBinaryServerChanged() {
  ctx_.settings.gateways.binary = binaryServers.text();
  RefreshServerInfo();
}

void SettingsWindow::onFtpServerChanged() {
  ctx_.settings.gateways.ftp = ftpServers.text();
  RefreshServerInfo();
}

void SettingsWindow::onServerInfoClicked(ServerRole role) {
  const ServerSelection& chosen = ctx_.settings.gateways;
  // A role that is neither Pages nor Binary is taken for FTP.
  ShowExpandedServerInfo(ctx_, role == ServerRole::Pages    ? chosen.pages
                               : role == ServerRole::Binary ? chosen.binary
                                                            : chosen.ftp);
}

void SettingsWindow::LoadSettingsShown() {
  // What was read is shown even when the LocalRoot write stops the load.
  struct Show {
    SettingsWindow& window;
    ~Show() { window.ShowSettings(); }
  } show{*this};
  LoadSettings(ctx_);
}

void SettingsWindow::stateChanged() {
  if (ctx_.ports.windows) ctx_.ports.windows->mainStateChanged();
}

// The match is by address and not by text, so edit has to be a member of this window. A control
// outside the table gives an empty name, which focusedControl takes as none; a new field that
// should get the focus must be added to the table.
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
