// SPDX-License-Identifier: MIT
// The settings pages of the main window: General, My Details, Servers and Preferences.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <functional>
#include <optional>

#include "app/autostart.h"
#include "app/program.h"
#include "qt/mainwindow.h"
#include "qt/mainwindow_parts.h"
#include "qt/qttext.h"

namespace zorvik::qt {

QWidget* MainWindow::buildGeneral() {
  SettingsWindow& p = program_.props();
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("generalPage"));
  auto* v = new QVBoxLayout(page);

  auto* top = new QHBoxLayout;
  QGroupBox* enabled =
      makeRadios("optEnabled", "Enabled", "When to make Zorvik active", {"&Yes", "&No"}, 2,
                 p.enabledChoice, [&p] { p.onEnabledChoice(); });
  QGroupBox* confirm =
      makeRadios("optConfirm", "When requesting files or pages", "User confirmation of requests",
                 {"&Ask me to confirm all requests", "Ask me to confirm &ZIP and EXE files only",
                  "&Just do it"},
                 1, p.confirmChoice, [&p] { p.onConfirmChoice(); });
  top->addWidget(enabled, 0, Qt::AlignTop);
  top->addWidget(confirm, 1);
  v->addLayout(top);

  v->addWidget(makeCheck("chkCheckHistory", "Don't &repeat requests",
                         "Check History for duplicates", p.dontRepeatBox,
                         [&p] { p.onDontRepeatClicked(); }));

  QLabel* manualCaption =
      Text(QStringLiteral("&Manual entry: Type a URL from a book, magazine, etc. and press Go"));
  v->addWidget(manualCaption);
  auto* manual = new QHBoxLayout;
  QLineEdit* url = makeEdit("txtURL", nullptr, p.urlEdit,
                            [&p](const std::string& text) { p.urlEdit.text = text; });
  manualCaption->setBuddy(url);
  manual->addWidget(url, 1);
  RequestPages& pages = program_.pages();
  manual->addWidget(makeButton("btnGo", "&Go", nullptr, p.goButton, [&pages] { pages.onGo(); }));
  v->addLayout(manual);

  auto* tips = new QGroupBox(QStringLiteral("Tip Of The Day"));
  auto* t = new QHBoxLayout(tips);
  t->addWidget(makeCheck("chkShowTips", "Ena&bled", nullptr, p.showTipsBox,
                         [this] { program_.onShowTipsClicked(); }));
  t->addWidget(
      makeButton("btnNow", "No&w", nullptr, p.tipNowButton, [this] { program_.onTipNow(); }));
  t->addStretch(1);
  v->addWidget(tips);
  v->addStretch(1);
  return page;
}

QWidget* MainWindow::buildMyDetails() {
  SettingsWindow& p = program_.props();
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("detailsPage"));
  auto* v = new QVBoxLayout(page);
  auto* group = new QGroupBox(QStringLiteral(
      "Where to return files and pages. Check the SMTP settings with your Service Provider"));
  detailsForm_ = new QFormLayout(group);
  QLineEdit* email =
      makeEdit("txtEmail", "Your e-mail address for delivery of pages and files", p.addressEdit,
               [&p](const std::string& text) { p.setTxtEmail(text); });
  QLineEdit* smtp = makeEdit("txtSMTP", "The mail server used to send mail", p.smtpServerEdit,
                             [&p](const std::string& text) { p.setTxtSMTP(text); });
  detailsForm_->addRow(makeLabel("lblEmail", p.addressLabel, email), email);
  detailsForm_->addRow(makeLabel("lblSMTP", p.smtpServerLabel, smtp), smtp);
  // The login, below the server; the password goes to the desktop's keyring only.
  QComboBox* security = makeCombo("cboSecurity", p.securityChoice, [&p] { p.onSecurityChosen(); });
  security->setToolTip(QStringLiteral(
      "How the mail is protected: STARTTLS on port 587, TLS on port 465 (your provider says)"));
  detailsForm_->addRow(makeLabel("lblSecurity", p.securityLabel, security), security);
  QLineEdit* user = makeEdit("txtSMTPUser", "Your login at the mail server; empty: none",
                             p.smtpUserEdit, [&p](const std::string& t) { p.setSmtpUser(t); });
  detailsForm_->addRow(makeLabel("lblSMTPUser", p.smtpUserLabel, user), user);
  const auto askPassword = [this](const std::string& prompt) -> std::optional<std::string> {
    bool ok = false;
    const QString typed = QInputDialog::getText(this, QStringLiteral("Password"),
                                                ScreenText(prompt), QLineEdit::Password, {}, &ok);
    if (!ok) return std::nullopt;
    return Bytes(typed);
  };
  detailsForm_->addRow(
      QString(),
      makeButton("btnPassword", "&Password...", "Keep the password in the desktop's keyring",
                 p.passwordButton, [&p, askPassword] { p.onPassword(askPassword); }));
  v->addWidget(group);
  v->addWidget(buildMailbox(askPassword));
  v->addStretch(1);
  return page;
}

QWidget* MainWindow::buildMailbox(
    const std::function<std::optional<std::string>(const std::string&)>& askPassword) {
  SettingsWindow& p = program_.props();
  auto* group = new QGroupBox(QStringLiteral("The mailbox the replies are read from"));
  group->setObjectName(QStringLiteral("grpMailbox"));
  // Two pairs a row, so the page is no taller than a small screen has room for. The short
  // captions are read out with the group's word before them.
  auto* grid = new QGridLayout(group);
  constexpr int kPairs = 2;
  for (int i = 0; i < kPairs; ++i) grid->setColumnStretch(2 * i + 1, 1);
  int at = 0;
  const auto place = [&](QLabel* label, QWidget* field) {
    grid->addWidget(label, at / kPairs, (at % kPairs) * 2);
    grid->addWidget(field, at / kPairs, (at % kPairs) * 2 + 1);
    const QString said = QString(label->text()).remove(QLatin1Char('&'));
    field->setAccessibleName(said.startsWith(QStringLiteral("Mailbox"))
                                 ? said
                                 : QStringLiteral("Mailbox ") + said.toLower());
    ++at;
  };
  const auto changed = [&p](EditControl& edit) {
    return [&p, &edit](const std::string& text) {
      edit.text = text;
      p.onMailboxChanged();
    };
  };
  struct Field {
    const char* name;
    const char* label;
    const char* hint;
    EditControl& state;
    LabelControl& caption;
  };
  const auto edit = [&](const Field& f) {
    QLineEdit* e = makeEdit(f.name, f.hint, f.state, changed(f.state));
    place(makeLabel(f.label, f.caption, e), e);
    return e;
  };
  edit({"txtMailboxServer", "lblMailboxServer",
        "host or host:port of your IMAP or POP3 server; empty: no mailbox is read",
        p.mailboxServerEdit, p.mailboxServerLabel});
  QComboBox* protocol =
      makeCombo("cboMailboxProtocol", p.mailboxProtocolChoice, [&p] { p.onMailboxChanged(); });
  protocol->setMinimumContentsLength(5);
  place(makeLabel("lblMailboxProtocol", p.mailboxProtocolLabel, protocol), protocol);
  QComboBox* security =
      makeCombo("cboMailboxSecurity", p.mailboxSecurityChoice, [&p] { p.onMailboxChanged(); });
  security->setMinimumContentsLength(9);
  security->setToolTip(
      QStringLiteral("How the mailbox's connection is protected; Automatic: TLS on ports 993 "
                     "and 995, else STARTTLS"));
  place(makeLabel("lblMailboxSecurity", p.mailboxSecurityLabel, security), security);
  edit({"txtMailboxUser", "lblMailboxUser", "Your login at the mailbox server", p.mailboxUserEdit,
        p.mailboxUserLabel});
  edit({"txtMailboxFolder", "lblMailboxFolder",
        "The IMAP folder the replies arrive in; empty: INBOX", p.mailboxFolderEdit,
        p.mailboxFolderLabel});
  QLineEdit* check = edit({"txtMailboxCheck", "lblMailboxCheck",
                           "Minutes between checks where the server cannot tell of new mail",
                           p.mailboxCheckEdit, p.mailboxCheckLabel});
  check->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), check));
  edit({"txtMailboxTrust", "lblMailboxTrust",
        "Empty: the system's certificates; a PEM file of CAs; or sha256: and the server's digest",
        p.mailboxTrustEdit, p.mailboxTrustLabel});
  edit({"txtMailboxCommand", "lblMailboxCommand",
        "A program that prints the password; empty: the desktop's keyring", p.mailboxCommandEdit,
        p.mailboxCommandLabel});
  QPushButton* password = makeButton(
      "btnMailboxPassword", "Pass&word...", "Keep the mailbox password in the desktop's keyring",
      p.mailboxPasswordButton, [&p, askPassword] { p.onMailboxPassword(askPassword); });
  password->setAccessibleName(QStringLiteral("Mailbox password"));
  grid->addWidget(password, at / kPairs, (at % kPairs) * 2, 1, 2, Qt::AlignLeft);
  return group;
}

QWidget* MainWindow::buildServers() {
  SettingsWindow& p = program_.props();
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("serversPage"));
  auto* v = new QVBoxLayout(page);
  auto* group =
      new QGroupBox(QStringLiteral("The \"ByMail\" servers used to fetch files and pages"));
  group->setObjectName(QStringLiteral("grpServers"));
  auto* grid = new QGridLayout(group);
  grid->setColumnStretch(1, 1);
  struct Role {
    const char* caption;
    const char* list;
    const char* info;
    ListView& state;
    LabelControl& infoState;
    void (SettingsWindow::*change)();
  };
  const Role roles[] = {
      {"Http (www) server for &pages", "cboHTTPServersPages", "infoHTTPServersPages",
       p.pagesServers, p.pagesServerInfo, &SettingsWindow::onPagesServerChanged},
      {"Http (www) server for progra&m/binary files", "cboHTTPServersBinary",
       "infoHTTPServersBinary", p.binaryServers, p.binaryServerInfo,
       &SettingsWindow::onBinaryServerChanged},
      {"&Ftp server", "cboFTPservers", "infoFTPservers", p.ftpServers, p.ftpServerInfo,
       &SettingsWindow::onFtpServerChanged},
  };
  int row = 0;
  for (int i = 0; i < 3; ++i) {
    const Role& r = roles[i];
    QComboBox* c = makeCombo(r.list, r.state, [&p, change = r.change] { (p.*change)(); });
    QLabel* caption = Text(QString::fromUtf8(r.caption));
    caption->setBuddy(c);
    // A description's length must not decide the window's size: three lines of it show,
    // and a click shows it whole.
    QLabel* info = makeLabel(r.info, r.infoState, nullptr, new WrappedText({}, 36, 3));
    info->setToolTip(QStringLiteral("Click to expand"));
    info->setCursor(Qt::PointingHandCursor);
    info->setFocusPolicy(Qt::TabFocus);  // Enter or Space opens it too; a click keeps the focus
    info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    infoLabels_[i] = info;
    grid->addWidget(caption, row++, 0, 1, 2);
    grid->addWidget(c, row, 0, Qt::AlignTop);
    grid->addWidget(info, row++, 1);
  }
  v->addWidget(group);
  v->addStretch(1);
  return page;
}

QWidget* MainWindow::buildPreferences() {
  SettingsWindow& p = program_.props();
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("preferencesPage"));
  auto* v = new QVBoxLayout(page);
  v->addWidget(new WrappedText(QStringLiteral("IMPORTANT: This page allows you to express "
                                              "preferences. You will not always get the option "
                                              "you prefer because not all servers support all "
                                              "modes."),
                               72));
  v->addWidget(makeRadios("optBinaryFormat", " Binary file return format ", nullptr,
                          {"UUe&ncoded", "&MIME", "&Btoa"}, 3, p.binaryFormatChoice,
                          [&p] { p.onBinaryFormatChoice(); }));
  auto* split = new QGroupBox(QStringLiteral(" Splitting binary files into multiple e-mails "));
  split->setObjectName(QStringLiteral("grpSplitting"));
  auto* s = new QHBoxLayout(split);
  s->addWidget(makeCheck("chkNoSplit", "&Don't split", nullptr, p.noSplitBox,
                         [&p] { p.onNoSplitClicked(); }));
  s->addSpacing(fontMetrics().averageCharWidth() * 4);
  QLineEdit* size =
      makeEdit("medChunksize", nullptr, p.chunkSizeEdit, [&p](const std::string& text) {
        p.chunkSizeEdit.text = text;
        p.onChunkSizeChanged();
      });
  // Digits only; the program turns the text into a number and judges it.
  size->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), size));
  size->setMaximumWidth(fontMetrics().averageCharWidth() * 12);
  s->addWidget(makeLabel("lblChunkSize", p.chunkSizeLabel, size));
  s->addWidget(size);
  s->addStretch(1);
  v->addWidget(split);
  // Whether the login entry is there is read as the page is built and after each click.
  ShowAutostart(p);
  v->addWidget(makeCheck("chkAutostart", "Start Zorvik when I &log in", nullptr, p.autostartBox,
                         [&p] { onAutostartClicked(p); }));
  v->addWidget(makeCheck("chkNotifications", "&Tell me with desktop notifications", nullptr,
                         p.notificationsBox, [&p] { p.onNotificationsClicked(); }));
  v->addStretch(1);
  return page;
}

}  // namespace zorvik::qt
