// SPDX-License-Identifier: MIT
// The Received page, offscreen, over the whole program with fake ports (the Qt window port
// excepted) and a reply store in the program folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "app/program.h"
#include "fakes/fakedesktop.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "mail/test_message_util.h"
#include "platform/dialogs.h"
#include "qt/mainwindow.h"
#include "qt/qtwindows.h"
#include "qt/testapp.h"
#include "qt/windowfixture.h"
#include "tools/inbox.h"
#include "tools/part_mails.h"
#include "tools/replies.h"

namespace zorvik {
namespace {

QApplication& App() { return test::KeptTestApp<QApplication>("test_qt_received"); }

class ReceivedQt : public test::WindowFixture {
 protected:
  void SetUp() override {
    App();
    storeSettings();
    env.ctx.ports.desktop = &desktop;
    start();
    folder = program->DownloadsDir();
  }
  // A mail taken into the store as a check of the mailbox takes it.
  void take(const std::string& key, const std::string& mail) {
    ReplyStore store(env.ctx);
    store.take(key, [&](const std::function<void(std::string_view)>& sink) { sink(mail); }, folder,
               {});
    store.joinComplete(folder, {}, {});
  }
  void openPage() {
    get<QTabWidget>("pages")->setCurrentIndex(static_cast<int>(Page::Received));
    QApplication::processEvents();
  }
  static QStringList Row(QTreeWidget* t, int row) {
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c) out << t->topLevelItem(row)->text(c);
    return out;
  }

  test::FakeDesktop desktop;
  std::string folder;
};

TEST_F(ReceivedQt, ShowsTheStoreWhenThePageComesOnShow) {
  RecordSentRequest(env.ctx.ProgramDir, "req-1@me.example", "ftp://ftp.example.org/a.txt");
  take("imap 1", "From: ftpmail@gateway.example\nIn-Reply-To: <req-1@me.example>\n\n" +
                     test::UUEncode("a.txt", std::string(2048, 'a')));
  take("imap 2", test::PartMails(test::UUEncode("w.bin", "wwww"), 3)[0]);
  auto* saved = get<QTreeWidget>("lstReceived");
  auto* waiting = get<QTreeWidget>("lstWaiting");
  EXPECT_EQ(saved->topLevelItemCount(), 0);  // read when the page is shown, not before
  openPage();
  ASSERT_EQ(saved->topLevelItemCount(), 1);
  const QStringList row = Row(saved, 0);
  EXPECT_EQ(row[0], "a.txt");
  EXPECT_EQ(row[1], "2.0 KB");
  EXPECT_FALSE(row[2].isEmpty());
  EXPECT_EQ(row[3], "ftp://ftp.example.org/a.txt");
  ASSERT_EQ(waiting->topLevelItemCount(), 1);
  EXPECT_EQ(Row(waiting, 0), QStringList({"w.bin", "1 of 3"}));
  EXPECT_FALSE(get<QPushButton>("btnOpenReceived")->isEnabled());
  EXPECT_FALSE(get<QPushButton>("btnDeleteReceived")->isEnabled());
}

TEST_F(ReceivedQt, OpenAndDeleteActOnTheSelectedFile) {
  take("imap 1", "From: ftpmail@gateway.example\n\n" + test::UUEncode("a.txt", "aaa"));
  openPage();
  auto* saved = get<QTreeWidget>("lstReceived");
  ASSERT_EQ(saved->topLevelItemCount(), 1);
  // Its request is not known: a screen reader says so instead of nothing.
  EXPECT_EQ(saved->topLevelItem(0)->text(3), "");
  EXPECT_EQ(saved->topLevelItem(0)->data(3, Qt::AccessibleTextRole).toString(),
            "Request not known");
  saved->setCurrentItem(saved->topLevelItem(0));
  QApplication::processEvents();
  EXPECT_EQ(program->received().savedIndex, 0);
  get<QPushButton>("btnOpenReceived")->click();
  EXPECT_EQ(desktop.opened, std::vector<std::string>{folder + "a.txt"});
  // Enter on the line opens it as well.
  emit saved->itemActivated(saved->topLevelItem(0), 0);
  EXPECT_EQ(desktop.opened.size(), 2u);

  // The Delete key asks as the button does; No keeps the file.
  env.dialogs.answers = {mrNo};
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  saved->setFocus();
  QApplication::sendEvent(saved, &del);
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  EXPECT_EQ(env.dialogs.shown[0].type, DlgType::Confirmation);
  EXPECT_TRUE(std::filesystem::exists(folder + "a.txt"));

  env.dialogs.answers = {mrYes};
  get<QPushButton>("btnDeleteReceived")->click();
  EXPECT_FALSE(std::filesystem::exists(folder + "a.txt"));
  EXPECT_EQ(saved->topLevelItemCount(), 0);
  EXPECT_FALSE(get<QPushButton>("btnDeleteReceived")->isEnabled());
}

}  // namespace
}  // namespace zorvik
