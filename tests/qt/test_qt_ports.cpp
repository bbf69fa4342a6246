// SPDX-License-Identifier: MIT
// The Qt stand-ins for the ports, offscreen: they only move bytes and show windows, but what
// the system reads back from them must hold.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "fakes/scopedenv.h"
#include "fakes/tempdir.h"
#include "platform/dialogs.h"
#include "pump.h"
#include "qt/qtdialogs.h"
#include "qt/qtwindows.h"
#include "qt/testapp.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;

QApplication& App() { return test::TestApp<QApplication>("test_qt_ports"); }

// Presses a button of the next message box once it is up.
void PressLater(const std::function<void(QMessageBox&)>& press) {
  // The dialog calls block until a button is pressed, so the press is set up beforehand and fires
  // inside the dialog's own event loop. The function is copied into the timer because the caller's
  // temporary is gone by then.
  QTimer::singleShot(20, [press] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return press(*box);
    // Reached only if no message box is visible when the timer fires, since a found box returns
    // from the loop above.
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
    // Yes is the default, so Enter accepts. These checks run while messageBox is still waiting,
    // before it returns its answer.
    EXPECT_EQ(b.defaultButton(), b.button(QMessageBox::Yes));
    EXPECT_EQ(b.windowTitle(), "Zorvik");
    // Rejects the box as Escape does, with no button clicked; the caller must still get kIdNo.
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
  // These are Windows-1252 bytes: E9 is an accented e, and 93 and 94 are curly quotes. The box
  // must show the characters that the UTF-8 strings above spell out.
  dialogs.messageBox("Request http://host/<b>caf\xE9</b> by e-mail?", "Zorvik \x93On\x94",
                     IconKind::Question, kButtonsYesNo);
  PressLater([](QMessageBox& b) {
    EXPECT_EQ(b.text(), QString::fromUtf8("<i>\xE2\x82\xAC</i>"));
    EXPECT_EQ(b.textFormat(), Qt::PlainText);
    b.button(QMessageBox::Ok)->click();
  });
  // Here the three bytes form one valid UTF-8 character, the euro sign, and must not come out as
  // three separate ones.
  dialogs.messageDlg("<i>\xE2\x82\xAC</i>", DlgType::Error, mbOK, 0);
}

TEST(QtDialogs, StandardDialogGivesTheModalResult) {
  App();
  qt::QtDialogs dialogs;
  PressLater([](QMessageBox& b) { b.button(QMessageBox::Retry)->click(); });
  EXPECT_EQ(dialogs.messageDlg("The Chunksize is not legal", DlgType::Error, mbRetry, 0), mrRetry);
  PressLater([](QMessageBox& b) {
    // Only the presence of Help is checked; Ok is what ends the dialog and gives mrOk.
    EXPECT_NE(b.button(QMessageBox::Help), nullptr);
    b.button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(dialogs.messageDlg("report", DlgType::Warning, mbOK | mbHelp, 9002), mrOk);
}

// Open Folder ends the dialog with its own result; the other buttons keep theirs.
TEST(QtDialogs, OpenFolderIsAButtonOfItsOwn) {
  App();
  qt::QtDialogs dialogs;
  const auto openFolder = [](QMessageBox& b) -> QAbstractButton* {
    for (QAbstractButton* button : b.buttons())
      if (button->text() == "Open &Folder") return button;
    return nullptr;
  };
  PressLater([&](QMessageBox& b) {
    QAbstractButton* open = openFolder(b);
    ASSERT_NE(open, nullptr);
    open->click();
  });
  EXPECT_EQ(dialogs.messageDlg("Decoded\r\n\n/x/f", DlgType::Information, mbOK | mbOpenFolder, 0),
            mrOpenFolder);
  PressLater([&](QMessageBox& b) { b.button(QMessageBox::Ok)->click(); });
  EXPECT_EQ(dialogs.messageDlg("Decoded", DlgType::Information, mbOK | mbOpenFolder, 0), mrOk);
  PressLater([&](QMessageBox& b) {
    EXPECT_EQ(openFolder(b), nullptr);
    b.button(QMessageBox::Ok)->click();
  });
  dialogs.messageDlg("Decoded", DlgType::Information, mbOK, 0);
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
  // Counts the factory's runs: none while the window is only hidden or updated, one from the first
  // real need onwards.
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
  // Showing it uses the window that the size question already made.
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
  // The progress window doesn't hand out its label, so the test finds it among the top-level
  // windows by the text just set.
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
  // Measured in the label's own font, so a text that kept its end but was still cut off would
  // fail.
  EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
  progress->setBar(40);
  progress->moveTo({300, 200});
  progress->show();
  progress->showModalFor(30);  // returns by itself

  QWidget main;
  main.resize(640, 342);
  windows.attachMain(&main);
  windows.moveMain(10, -5000);
  // A position far off the screen must be read back exactly as it was set.
  EXPECT_EQ(windows.mainTop(), -5000);
  windows.setMainVisible(true);
  EXPECT_TRUE(windows.mainVisible());
  // Qt hides a window when its flags change, so the port has to show it again if it was visible.
  windows.setMainTopmost(true);
  EXPECT_TRUE(main.isVisible()) << "a flag change must not hide a shown window";
  windows.setMainTopmost(false);
  windows.setMainVisible(false);
  EXPECT_FALSE(windows.mainVisible());
  // The callback must run exactly once for one reported change.
  int changes = 0;
  windows.onStateChanged = [&] { ++changes; };
  windows.mainStateChanged();
  EXPECT_EQ(changes, 1);
}

// The visible message box, when one is up.
QMessageBox* BoxUp() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

// Help hands the page to the desktop's opener. Where nothing could show it (no browser, no
// opener, no file), a box says where the help file is, instead of nothing happening.
TEST(QtDialogs, HelpThatNoBrowserCanShowSaysWhereTheFileIs) {
  App();
  test::TempDir dir;
  dir.write("zorvik.html", "<html></html>");
  fs::create_directory(dir.file("bin"));
  test::ScopedEnv path("PATH", dir.file("bin").c_str());
  test::ScopedEnv browser("BROWSER", nullptr), defaultBrowser("DEFAULT_BROWSER", nullptr),
      desktop("XDG_CURRENT_DESKTOP", nullptr);
  const auto opener = [&](int status) {
    dir.write("bin/xdg-open",
              "#!/bin/sh\necho \"$1\" >\"$0.tmp\"\n/bin/mv \"$0.tmp\" \"$0.asked\"\nexit " +
                  std::to_string(status) + "\n");
    fs::permissions(dir.file("bin/xdg-open"), fs::perms::owner_all);
    fs::remove(dir.file("bin/xdg-open.asked"));
  };
  const struct {
    const char* name;
    int opener;  // its exit status; -1: there is none
    bool file;
    const char* says;  // "": no box
  } rows[] = {
      {"a browser", 0, true, ""},
      {"no browser for the opener", 3, true, "No web browser could be started"},
      {"no opener and no browser", -1, true, "No web browser could be started"},
      {"no help file", 0, false, "The help file is missing"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(dir.file("bin/xdg-open"));
    if (r.opener >= 0) opener(r.opener);
    qt::QtDialogs dialogs;
    dialogs.helpFile = dir.file(r.file ? "zorvik.html" : "gone.html");
    dialogs.showHelp(9002);
    if (r.opener >= 0 && r.file) {
      ASSERT_TRUE(test::Pump([&] { return fs::exists(dir.file("bin/xdg-open.asked")); }));
      EXPECT_EQ(dir.read("bin/xdg-open.asked"), "file://" + dir.file("zorvik.html") + "#9002\n");
    }
    if (*r.says == '\0') {
      test::Pump([] { return BoxUp() != nullptr; }, 500);
      EXPECT_EQ(BoxUp(), nullptr);
      continue;
    }
    ASSERT_TRUE(test::Pump([] { return BoxUp() != nullptr; }, 5000));
    QMessageBox* box = BoxUp();
    EXPECT_TRUE(box->text().startsWith(QString::fromUtf8(r.says))) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains(QString::fromStdString(dialogs.helpFile)))
        << box->text().toStdString();
    const QPointer<QMessageBox> gone = box;
    box->button(QMessageBox::Ok)->click();
    // Closed, it deletes itself: the last one before the application goes.
    EXPECT_TRUE(test::Pump([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return gone.isNull();
    }));
  }
}

QWidget* ProgressFrame() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "progressWindow") return w;
  return nullptr;
}

// The progress window stands above every window, where the report of a failed send opens: it
// gives way to each box the program shows, and comes back when the last has closed.
TEST(QtWindows, TheProgressWindowNeverCoversABox) {
  App();
  qt::QtWindows windows;
  qt::QtDialogs dialogs;
  auto progress = windows.createProgress();
  QWidget* frame = ProgressFrame();
  ASSERT_NE(frame, nullptr);
  progress->moveTo({400, 300});
  progress->show();
  EXPECT_TRUE(frame->isVisible());
  bool seen = false, inner = false;
  PressLater([&](QMessageBox& report) {
    seen = true;
    EXPECT_FALSE(frame->isVisible());
    // The send goes on meanwhile: a new label and show() keep it out of the way.
    progress->setLabel("Close");
    progress->show();
    EXPECT_FALSE(frame->isVisible());
    // Help on the report opens another box; the first still stands after it closes.
    QMessageBox second(QMessageBox::Information, "Zorvik", "more");
    QTimer::singleShot(20, [&] {
      inner = !frame->isVisible();
      second.accept();
    });
    second.exec();
    EXPECT_TRUE(inner);
    EXPECT_FALSE(frame->isVisible());
    report.button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(dialogs.messageDlg("Error in Request Failed", DlgType::Warning, mbOK | mbHelp, 9002),
            mrOk);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(frame->isVisible()) << "back once the last box has closed";
  // A window the program asks questions in (a dialog) counts as a box too.
  QDialog dialog;
  dialog.show();
  EXPECT_FALSE(frame->isVisible());
  dialog.hide();
  EXPECT_TRUE(frame->isVisible());
  progress.reset();
  EXPECT_EQ(ProgressFrame(), nullptr);
  // A progress window never shown stays hidden when a box comes and goes.
  auto quiet = windows.createProgress();
  dialog.show();
  dialog.hide();
  EXPECT_FALSE(ProgressFrame()->isVisible());
}

}  // namespace
}  // namespace zorvik
