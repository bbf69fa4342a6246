// SPDX-License-Identifier: MIT
// The Qt stand-ins for the ports, offscreen: they only move bytes and show windows, but what
// the system reads back from them must hold.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "platform/dialogs.h"
#include "qt/qtdialogs.h"
#include "qt/qtwindows.h"

namespace zorvik {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "test_qt_ports";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// Presses a button of the next message box once it is up.
void PressLater(const std::function<void(QMessageBox&)>& press) {
  QTimer::singleShot(20, [press] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return press(*box);
    ADD_FAILURE() << "no message box";
  });
}

TEST(QtDialogs, YesNoAnswersAndClosingCountsAsNo) {
  App();
  qt::QtDialogs dialogs;
  PressLater([](QMessageBox& b) { b.button(QMessageBox::Yes)->click(); });
  EXPECT_EQ(dialogs.messageBox("Request x by e-mail?", "Zorvik", IconKind::Question, kButtonsYesNo),
            kIdYes);
  PressLater([](QMessageBox& b) {
    EXPECT_EQ(b.defaultButton(), b.button(QMessageBox::Yes));
    EXPECT_EQ(b.windowTitle(), "Zorvik");
    b.reject();
  });
  EXPECT_EQ(dialogs.messageBox("q", "Zorvik", IconKind::Question, kButtonsYesNo), kIdNo);
  PressLater([](QMessageBox& b) { b.button(QMessageBox::Ok)->click(); });
  EXPECT_EQ(dialogs.messageBox("done", "Zorvik", IconKind::Information, kButtonsOk), kIdOk);
}

// The texts are bytes from the program's files and the clipboard: shown as they are, never
// read as markup.
TEST(QtDialogs, TextsShownAsPlainTextInTheProgramsEncoding) {
  App();
  qt::QtDialogs dialogs;
  PressLater([](QMessageBox& b) {
    EXPECT_EQ(b.text(), QString::fromUtf8("Request http://host/<b>caf\xC3\xA9</b> by e-mail?"));
    EXPECT_EQ(b.textFormat(), Qt::PlainText);
    EXPECT_EQ(b.windowTitle(), QString::fromUtf8("Zorvik \xE2\x80\x9COn\xE2\x80\x9D"));
    b.button(QMessageBox::Yes)->click();
  });
  dialogs.messageBox("Request http://host/<b>caf\xE9</b> by e-mail?", "Zorvik \x93On\x94",
                     IconKind::Question, kButtonsYesNo);
  PressLater([](QMessageBox& b) {
    EXPECT_EQ(b.text(), QString::fromUtf8("<i>\xE2\x82\xAC</i>"));
    EXPECT_EQ(b.textFormat(), Qt::PlainText);
    b.button(QMessageBox::Ok)->click();
  });
  dialogs.messageDlg("<i>\xE2\x82\xAC</i>", DlgType::Error, mbOK, 0);
}

TEST(QtDialogs, StandardDialogGivesTheModalResult) {
  App();
  qt::QtDialogs dialogs;
  PressLater([](QMessageBox& b) { b.button(QMessageBox::Retry)->click(); });
  EXPECT_EQ(dialogs.messageDlg("The Chunksize is not legal", DlgType::Error, mbRetry, 0), mrRetry);
  PressLater([](QMessageBox& b) {
    EXPECT_NE(b.button(QMessageBox::Help), nullptr);
    b.button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(dialogs.messageDlg("report", DlgType::Warning, mbOK | mbHelp, 9002), mrOk);
}

// Typed unseen, given as typed (UTF-8); a cancel gives nothing, not an empty password.
TEST(QtDialogs, PasswordQuestionHidesWhatIsTyped) {
  App();
  qt::QtDialogs dialogs;
  const auto answerLater = [](const std::function<void(QInputDialog&)>& answer) {
    QTimer::singleShot(20, [answer] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QInputDialog*>(w); d && d->isVisible()) return answer(*d);
      ADD_FAILURE() << "no password question";
    });
  };
  answerLater([](QInputDialog& d) {
    EXPECT_EQ(d.textEchoMode(), QLineEdit::Password);
    EXPECT_EQ(d.labelText(), "Password of me at mail.example.net");
    d.setTextValue(QString::fromUtf8("pa55 w\xC3\xB6rd"));
    d.accept();
  });
  EXPECT_EQ(dialogs.askPassword("Password of me at mail.example.net"),
            std::optional<std::string>("pa55 w\xC3\xB6rd"));
  answerLater([](QInputDialog& d) {
    d.setTextValue(QStringLiteral("typed"));
    d.reject();
  });
  EXPECT_EQ(dialogs.askPassword("again"), std::nullopt);
}

TEST(QtWindows, TheMainWindowIsMadeOnlyWhenItIsToBeShown) {
  App();
  qt::QtWindows windows;
  int made = 0;
  QWidget main;
  windows.setMainFactory([&]() -> QWidget* {
    ++made;
    main.resize(640, 342);
    return &main;
  });
  // What a start that keeps the window hidden asks.
  windows.setMainVisible(false);
  windows.setMainTopmost(false);
  windows.mainStateChanged();
  EXPECT_FALSE(windows.mainVisible());
  EXPECT_EQ(made, 0);
  // Centring it needs its size: it is made then, once.
  EXPECT_EQ(windows.mainSize().width, main.frameGeometry().width());
  windows.setMainVisible(true);
  EXPECT_TRUE(main.isVisible());
  EXPECT_EQ(made, 1);
  windows.setMainVisible(false);
}

TEST(QtWindows, ProgressWindowAndMainWindowPlacement) {
  App();
  qt::QtWindows windows;
  auto progress = windows.createProgress();
  EXPECT_EQ(progress->size().width, 192);
  EXPECT_EQ(progress->size().height, 32);
  progress->setLabel("...http://host/page");
  QLabel* label = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* l = w->findChild<QLabel*>(); l && l->text() == "...http://host/page") label = l;
  ASSERT_NE(label, nullptr);
  progress->setLabel("...<h1>caf\xE9</h1>");
  EXPECT_EQ(label->text(), QString::fromUtf8("...<h1>caf\xC3\xA9</h1>"));
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  // A tail wider than the window keeps its end, the file's name.
  progress->setLabel("...ple.com/harbour/moorings-and-tides-of-the-whole-coast.htm");
  EXPECT_TRUE(label->text().endsWith("coast.htm"));
  EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
  progress->setBar(40);
  progress->moveTo({300, 200});
  progress->show();
  progress->showModalFor(30);  // returns by itself

  QWidget main;
  main.resize(640, 342);
  windows.attachMain(&main);
  windows.moveMain(10, -5000);
  EXPECT_EQ(windows.mainTop(), -5000);
  windows.setMainVisible(true);
  EXPECT_TRUE(windows.mainVisible());
  windows.setMainTopmost(true);
  EXPECT_TRUE(main.isVisible()) << "a flag change must not hide a shown window";
  windows.setMainTopmost(false);
  windows.setMainVisible(false);
  EXPECT_FALSE(windows.mainVisible());
  int changes = 0;
  windows.onStateChanged = [&] { ++changes; };
  windows.mainStateChanged();
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace zorvik
