// SPDX-License-Identifier: MIT
// The tray icon's menu, offscreen, over the whole program with fake ports: its entries in
// order, the state it shows each time it opens, and each entry reaching its handler once the
// event that chose it is over.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/program.h"
#include "diag/error.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "ini/profile.h"
#include "qt/testapp.h"
#include "qt/traymenu.h"

// Failures name the texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace zorvik {
namespace {

namespace fs = std::filesystem;

QApplication& App() { return test::KeptTestApp<QApplication>("test_qt_traymenu"); }

// The windows the fakes stand for, with a joiner window that is counted.
class Windows : public test::FakeWindows {
 public:
  int joiners = 0;
  std::unique_ptr<DecodeWindow> createDecoder(PartJoiner&) override {
    ++joiners;
    return std::make_unique<test::FakeDecodeWindow>();
  }
};

class TrayMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    test::CopyShippedData(env.dir.path());
    ini::WritePrivateProfileString("Servers", "Used", "1", env.dir.file("Suggest.Ini"));
    env.dir.write("config/ZORVIK.INI",
                  "[General]\r\nEmail=me@example.net\r\nNewsLetterRequest=1\r\nTipEnabled=0\r\n"
                  "Confirm=2\r\n[Servers]\r\nSMTP=smtp.example.net\r\n");
    env.ctx.ports.windows = &windows;
    program = std::make_unique<Program>(env.ctx, socket);
    menu = std::make_unique<qt::TrayMenu>(*program);
    program->Start();
  }

  void TearDown() override {
    menu.reset();
    program.reset();
  }

  QAction* entry(const QString& text) {
    for (QAction* a : menu->actions())
      if (a->text() == text) return a;
    ADD_FAILURE() << "no entry " << text.toStdString();
    return nullptr;
  }

  // As a tray opens the menu.
  void open() { emit menu->aboutToShow(); }

  // The user chooses an entry; its handler runs once the tray's call has been answered.
  void choose(const QString& text) {
    QAction* a = entry(text);
    ASSERT_NE(a, nullptr);
    a->trigger();
    QCoreApplication::processEvents();
  }

  test::FakeEnv env;
  Windows windows;
  test::FakeSocket socket;
  std::unique_ptr<Program> program;
  std::unique_ptr<qt::TrayMenu> menu;
};

TEST_F(TrayMenuTest, HoldsTheTrayAndWindowActionsInOrder) {
  QStringList texts;
  for (const QAction* a : menu->actions()) texts << (a->isSeparator() ? "---" : a->text());
  EXPECT_EQ(texts, QStringList({"&Open Zorvik", "&Enabled", "&Send Queue", "Check &Mail",
                                "&UUDecoder...", "&Help", "---", "&Unload"}));
  EXPECT_TRUE(entry("&Enabled")->isCheckable());
  for (const QAction* a : menu->actions())
    EXPECT_EQ(a->isCheckable(), a->text() == "&Enabled") << a->text().toStdString();
}

TEST_F(TrayMenuTest, ShowsTheStateAsItIsEachTimeItOpens) {
  QAction* enabled = entry("&Enabled");
  QAction* send = entry("&Send Queue");
  open();
  EXPECT_TRUE(enabled->isChecked());
  EXPECT_FALSE(send->isEnabled()) << "an empty queue has nothing to send";

  // Changed elsewhere (the left click, the window, a failed send) while the menu was shut.
  program->onTrayClick(TrayClick::Click);
  program->core().lists().queue.push_back("http://waiting.example/");
  open();
  EXPECT_FALSE(enabled->isChecked());
  EXPECT_TRUE(send->isEnabled());

  program->onTrayClick(TrayClick::Click);
  program->core().lists().queue.clear();
  open();
  EXPECT_TRUE(enabled->isChecked());
  EXPECT_FALSE(send->isEnabled());
}

TEST_F(TrayMenuTest, EnabledSwitchesTheProgramOffAndOnAsTheLeftClickDoes) {
  QAction* enabled = entry("&Enabled");
  enabled->trigger();
  // The tray's call is answered first: the program has not been asked yet.
  EXPECT_FALSE(env.ctx.NotEnabled);
  QCoreApplication::processEvents();
  EXPECT_TRUE(env.ctx.NotEnabled);
  EXPECT_EQ(program->props().enabledChoice.itemIndex, 1);
  EXPECT_FALSE(env.taskIcon.bright);
  EXPECT_EQ(env.taskIcon.tip, "(Zorvik)");
  EXPECT_FALSE(enabled->isChecked());

  choose("&Enabled");
  EXPECT_FALSE(env.ctx.NotEnabled);
  EXPECT_EQ(program->props().enabledChoice.itemIndex, 0);
  EXPECT_TRUE(env.taskIcon.bright);
  EXPECT_EQ(env.taskIcon.tip, "Zorvik");
  EXPECT_TRUE(enabled->isChecked());
}

TEST_F(TrayMenuTest, OpenShowsTheMainWindowCentredAsTheRightClickDoes) {
  ASSERT_FALSE(windows.visible);
  choose("&Open Zorvik");
  EXPECT_TRUE(windows.visible);
  EXPECT_GT(windows.fronts, 0);
  EXPECT_EQ(windows.left, (windows.screen.width - windows.main.width) / 2);
  EXPECT_EQ(windows.top, (windows.screen.height - windows.main.height) / 2);
}

TEST_F(TrayMenuTest, SendQueueSendsWhatWaitsAndIsGreyedOnceItHasGone) {
  env.ctx.DontSend = true;  // each request is shown instead of mailed
  program->core().lists().queue = {"http://one.example/", "http://two.example/"};
  open();
  choose("&Send Queue");
  EXPECT_TRUE(program->core().lists().queue.empty());
  std::string shown;
  for (const std::string& t : env.dialogs.texts()) shown += t + "\n";
  EXPECT_NE(shown.find("send http://one.example/"), std::string::npos) << shown;
  EXPECT_NE(shown.find("send http://two.example/"), std::string::npos) << shown;
  open();
  EXPECT_FALSE(entry("&Send Queue")->isEnabled());
}

TEST_F(TrayMenuTest, TheOtherEntriesReachTheWindowsButtons) {
  choose("&UUDecoder...");
  EXPECT_EQ(windows.joiners, 1);
  choose("&Help");
  EXPECT_EQ(env.dialogs.helpShown, std::vector<int>({0}));
  EXPECT_FALSE(env.app.terminated);
  choose("&Unload");
  EXPECT_TRUE(env.app.terminated);
  EXPECT_EQ(env.ctx.StepMarker, 99999);
}

}  // namespace
}  // namespace zorvik
