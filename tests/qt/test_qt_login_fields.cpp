// SPDX-License-Identifier: MIT
// The login fields of the My Details page, offscreen, over the whole program with fake ports
// (the Qt window port excepted) and a fake secret store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "fakes/fakekeyring.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "qt/mainwindow.h"
#include "qt/qtwindows.h"
#include "qt/testapp.h"
#include "qt/windowfixture.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;

// Works the login and mailbox controls as a user would, then checks the program's SettingsWindow
// state, config/ZORVIK.INI and the fake keyring. The fixture stores settings and sets the keyring
// port before it starts the program, and the tests then find widgets by object name. Qt's setters
// don't send the signals a user's edit sends, so the tests emit those themselves before looking at
// the state.
QApplication& App() { return test::KeptTestApp<QApplication>("test_qt_login_fields"); }

class LoginFields : public test::WindowFixture {
 protected:
  void SetUp() override {
    App();
    storeSettings("SMTP=smtp.example.net:587\r\nSMTPUser=me\r\n");
    env.ctx.ports.keyring = &keyring;
    start();
  }
  // Presses Password... and answers its dialog with text (or cancels it when null).
  void enterPassword(const char* text) {
    // The timer has to be queued before the click: the click opens a modal dialog, and the zero
    // timer then fires inside that dialog's event loop. Queued afterwards, it would come too late
    // to answer it.
    QTimer::singleShot(0, [text] {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      // A failed ASSERT here leaves the lambda only, not the calling test.
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->textEchoMode(), QLineEdit::Password);
      if (text == nullptr) return dialog->reject();
      dialog->setTextValue(QString::fromUtf8(text));
      dialog->accept();
    });
    get<QPushButton>("btnPassword")->click();
  }

  test::FakeKeyring keyring;
};

TEST_F(LoginFields, SitBelowTheServerAndShowTheSettings) {
  QFormLayout* form = window->detailsForm();
  const char* rows[] = {"txtEmail", "txtSMTP", "cboSecurity", "txtSMTPUser", "btnPassword"};
  ASSERT_EQ(form->rowCount(), 5);
  for (int i = 0; i < 5; ++i) {
    // FieldRole is the column beside the labels, so the names are compared row by row from the
    // top.
    QLayoutItem* field = form->itemAt(i, QFormLayout::FieldRole);
    ASSERT_NE(field, nullptr) << i;
    EXPECT_EQ(field->widget()->objectName(), rows[i]);
  }
  auto* security = get<QComboBox>("cboSecurity");
  ASSERT_EQ(security->count(), 3);
  // The stored address ends in :587, which gives STARTTLS.
  EXPECT_EQ(security->currentText(), "STARTTLS");  // the port's, as none is stored
  EXPECT_EQ(get<QLineEdit>("txtSMTPUser")->text(), "me");
}

TEST_F(LoginFields, ChoicesReachTheStateAndOkStoresThem) {
  SettingsWindow& props = program->props();
  auto* security = get<QComboBox>("cboSecurity");
  security->setCurrentIndex(2);
  // setCurrentIndex doesn't emit activated, and setText below doesn't emit textEdited; without
  // both emits the state would keep its old values.
  emit security->activated(2);
  get<QLineEdit>("txtSMTPUser")->setText("other");
  emit get<QLineEdit>("txtSMTPUser")->textEdited("other");
  // Checked before Ok, so a lost signal shows up apart from a failed save.
  EXPECT_EQ(props.securityChoice.itemIndex, 2);
  EXPECT_EQ(props.smtpUserEdit.text, "other");
  get<QPushButton>("btnOk")->click();
  const std::string ini = env.dir.read("config/ZORVIK.INI");
  EXPECT_NE(ini.find("SMTPSecurity=tls"), std::string::npos) << ini;
  EXPECT_NE(ini.find("SMTPUser=other"), std::string::npos) << ini;
}

TEST_F(LoginFields, PasswordGoesToTheSecretStoreOnly) {
  enterPassword("pa55");
  EXPECT_EQ(keyring.readSecret("Zorvik", "me@smtp.example.net"), "pa55");
  enterPassword(nullptr);               // cancelled: nothing changes
  // readSecret is itself recorded in calls, so a write from the cancelled dialog would make three.
  EXPECT_EQ(keyring.calls.size(), 2u);  // the write, and the read just above
  get<QPushButton>("btnOk")->click();
  EXPECT_EQ(env.dir.read("config/ZORVIK.INI").find("pa55"), std::string::npos);
  EXPECT_EQ(env.log().find("pa55"), std::string::npos);
}

TEST_F(LoginFields, AFailingSecretStoreIsShown) {
  // Set before the dialog is answered, so that the write of the password is what fails.
  keyring.failure = "no secret store is running";
  enterPassword("pa55");
  ASSERT_FALSE(env.dialogs.shown.empty());
  EXPECT_NE(env.dialogs.shown.back().text.find("no secret store is running"), std::string::npos)
      << env.dialogs.shown.back().text;
}

// The mailbox's fields in the group below the login, in the order Tab takes them, each
// showing the settings and writing what is typed into them.
TEST_F(LoginFields, MailboxFieldsFollowTheLoginInTabOrder) {
  // The program has already started, so the new section is appended to the text read back, which
  // keeps the SMTP lines, and LoadSettingsShown then brings it into the fields.
  env.dir.write("config/ZORVIK.INI", env.dir.read("config/ZORVIK.INI") +
                                         "[Mailbox]\r\nServer=imap.example.net\r\nUser=me\r\n"
                                         "Check=7\r\n");
  program->props().LoadSettingsShown();
  const char* order[] = {"btnPassword",        "txtMailboxServer", "cboMailboxProtocol",
                         "cboMailboxSecurity", "txtMailboxUser",   "txtMailboxFolder",
                         "txtMailboxCheck",    "txtMailboxTrust",  "txtMailboxCommand",
                         "btnMailboxPassword"};
  QWidget* w = get<QWidget>(order[0]);
  for (std::size_t i = 1; i < std::size(order); ++i) {
    // Steps at least once, then passes over widgets that Tab would skip: those without Tab focus
    // and those disabled.
    do {
      w = w->nextInFocusChain();
    } while (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled());
    EXPECT_EQ(w->objectName(), order[i]) << i;
  }
  EXPECT_TRUE(get<QWidget>("grpMailbox")->isAncestorOf(get<QWidget>("txtMailboxServer")));
  EXPECT_EQ(get<QLineEdit>("txtMailboxServer")->text(), "imap.example.net");
  EXPECT_EQ(get<QLineEdit>("txtMailboxCheck")->text(), "7");
  EXPECT_EQ(get<QComboBox>("cboMailboxSecurity")->currentText(), "Automatic");
  EXPECT_EQ(get<QComboBox>("cboMailboxProtocol")->currentText(), "IMAP");

  auto* server = get<QLineEdit>("txtMailboxServer");
  server->setText("pop.example.net:995");
  emit server->textEdited(server->text());
  auto* protocol = get<QComboBox>("cboMailboxProtocol");
  protocol->setCurrentIndex(1);
  emit protocol->activated(1);
  get<QPushButton>("btnOk")->click();
  const std::string ini = env.dir.read("config/ZORVIK.INI");
  EXPECT_NE(ini.find("Server=pop.example.net:995"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Protocol=pop3"), std::string::npos) << ini;
  // The leading newline keeps a line such as SMTPSecurity= from matching.
  EXPECT_EQ(ini.find("\nSecurity="), std::string::npos) << ini;  // automatic stays missing
}

TEST_F(LoginFields, MailboxPasswordGoesToTheSecretStoreUnderItsOwnKey) {
  SettingsWindow& props = program->props();
  props.mailboxServerEdit.text = "IMAP.example.net:993";
  props.mailboxUserEdit.text = "box";
  // The fields were set in the state, not through the widgets, so the change handler is called by
  // hand.
  props.onMailboxChanged();
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->textEchoMode(), QLineEdit::Password);
    dialog->setTextValue(QStringLiteral("m41l"));
    dialog->accept();
  });
  get<QPushButton>("btnMailboxPassword")->click();
  EXPECT_EQ(keyring.calls, std::vector<std::string>{"write Zorvik box@imap.example.net"});
  EXPECT_EQ(keyring.readSecret("Zorvik", "box@imap.example.net"), "m41l");
  get<QPushButton>("btnOk")->click();
  // Looked for after Ok has saved the settings, since a password leaked into the file could appear
  // only then.
  EXPECT_EQ(env.dir.read("config/ZORVIK.INI").find("m41l"), std::string::npos);
  EXPECT_EQ(env.log().find("m41l"), std::string::npos);
}

}  // namespace
}  // namespace zorvik
