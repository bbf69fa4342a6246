// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/props.h"
#include "app/settings.h"
#include "core/context.h"
#include "fakes/fakecore.h"
#include "fakes/fakes.h"
#include "ini/profile.h"
#include "text/readastr.h"
#include "tools/tip.h"

namespace zorvik {
namespace {

// A main window whose tip state is stored by the real settings routine.
class Tips : public ::testing::Test {
 protected:
  test::FakeEnv env;
  test::CoreOverFakes program{env};
  SettingsWindow props{program.core};
  SaveTipStateFn save = [this] {
    SaveTipState(env.ctx);
    props.ShowTipState();
  };
  TipOfTheDay tips{env.ctx, save};

  void writeTips(const std::string& text) { env.dir.write("tips.dat", text); }
  // Five tips, topic 0 for the first and ten times the index for the others.
  void writeFive() { writeTips("0,tip 0\r\n10,tip 1\r\n20,tip 2\r\n30,tip 3\r\n40,tip 4\r\n"); }
  int storedTipNumber() const {
    return ini::GetPrivateProfileInt("General", "TipNumber", -99, env.ctx.settingsFile());
  }
  std::string storedTipEnabled() const {
    return ini::GetPrivateProfileString("General", "TipEnabled", "<missing>",
                                        env.ctx.settingsFile());
  }
};

struct FileCase {
  const char* name;
  const char* file;  // nullptr: no tips.dat
  std::size_t fileSize;
  int tipNumber;  // before the window is prepared
  int shownNumber;
  const char* text;
  int helpContext;
};

class TipsFile : public Tips, public ::testing::WithParamInterface<FileCase> {};

// A prepared window moves one on from the tip shown last and stores where it is at once.
TEST_P(TipsFile, PreparedWindowShowsTheNextTip) {
  const auto& c = GetParam();
  if (c.file) writeTips(std::string(c.file, c.fileSize));
  env.ctx.settings.tipNumber = c.tipNumber;
  TipViewer form(env.ctx, save);
  EXPECT_EQ(env.ctx.settings.tipNumber, c.shownNumber);
  EXPECT_EQ(storedTipNumber(), c.shownNumber);
  EXPECT_EQ(form.tipText.caption, c.text);
  EXPECT_EQ(form.TipHelpContext(), c.helpContext);
  EXPECT_EQ(form.helpButton.enabled, c.helpContext != 0);
  EXPECT_TRUE(env.dialogs.shown.empty());
}

#define FILE_CASE(name, text, number, shown, tip, help) \
  FileCase { name, text, sizeof(text) - 1, number, shown, tip, help }

INSTANTIATE_TEST_SUITE_P(
    Tips, TipsFile,
    ::testing::Values(
        // A fresh settings file starts at 0, so the first tip on show is the second line.
        FILE_CASE("FreshStartShowsTheSecondLine", "0,first\r\n0,second\r\n0,third\r\n", 0, 1,
                  "second", 0),
        FILE_CASE("LastWrapsToTheFirst", "0,a\r\n0,b\r\n0,c\r\n", 2, 0, "a", 0),
        FILE_CASE("ShortenedFileWrapsToTheFirst", "0,a\r\n0,b\r\n", 9, 0, "a", 0),
        FILE_CASE("NegativeNumberWrapsToTheFirst", "0,a\r\n0,b\r\n", -4, 0, "a", 0),
        FILE_CASE("FurtherCommasBelongToTheText", "0,a\r\n25,one, two,three\r\n", 0, 1,
                  "one, two,three", 25),
        FILE_CASE("NoCommaIsAllTextWithNoTopic", "0,a\r\nno comma here\r\n", 0, 1, "no comma here",
                  0),
        FILE_CASE("NumberThatIsNotWholeCountsAsZero", "0,a\r\n12x,text\r\n", 0, 1, "text", 0),
        FILE_CASE("EmptyNumberCountsAsZero", "0,a\r\n,text\r\n", 0, 1, "text", 0),
        FILE_CASE("BlanksAroundTheNumber", "0,a\r\n 12 , text\r\n", 0, 1, " text", 12),
        FILE_CASE("EmptyText", "0,a\r\n7,\r\n", 0, 1, "", 7),
        FILE_CASE("LoneLineFeeds", "0,a\n0,b\n", 0, 1, "b", 0),
        FILE_CASE("LoneCarriageReturns", "0,a\r0,b\r", 0, 1, "b", 0),
        FILE_CASE("NoEndOnTheLastLine", "0,a\r\n0,b", 0, 1, "b", 0),
        FILE_CASE("EmptyLineIsAnEmptyTip", "0,a\r\n\r\n0,c\r\n", 0, 1, "", 0),
        // Past a NUL the file holds no tips: two lines, so 1 is the last.
        FILE_CASE("NulEndsTheText", "0,a\r\n0,b\0\r\n0,c\r\n", 1, 0, "a", 0),
        FILE_CASE("EmptyFileShowsNoTip", "", 3, 0, "", 0),
        FileCase{"MissingFileShowsNoTip", nullptr, 0, 3, 0, "", 0}),
    [](const auto& row) { return std::string(row.param.name); });

#undef FILE_CASE

TEST_F(Tips, NextAndPreviousWrapAroundAndStoreAtOnce) {
  writeFive();
  env.ctx.settings.tipNumber = 3;
  TipViewer form(env.ctx, save);  // shows 4
  form.onNext();
  EXPECT_EQ(env.ctx.settings.tipNumber, 0);
  EXPECT_EQ(storedTipNumber(), 0);
  EXPECT_EQ(form.tipText.caption, "tip 0");
  EXPECT_FALSE(form.helpButton.enabled);
  form.onPrevious();
  EXPECT_EQ(env.ctx.settings.tipNumber, 4);
  EXPECT_EQ(storedTipNumber(), 4);
  EXPECT_EQ(form.tipText.caption, "tip 4");
  EXPECT_TRUE(form.helpButton.enabled);
  EXPECT_EQ(form.TipHelpContext(), 40);
  form.onPrevious();
  EXPECT_EQ(form.tipText.caption, "tip 3");
  form.onNext();
  form.onNext();
  EXPECT_EQ(form.tipText.caption, "tip 0");
  EXPECT_EQ(storedTipNumber(), 0);
}

// Without tips there is nothing to go back to; the number stays a valid index.
TEST_F(Tips, PreviousWithoutTipsStaysAtTheFirst) {
  TipViewer form(env.ctx, save);
  form.onPrevious();
  EXPECT_EQ(env.ctx.settings.tipNumber, 0);
  EXPECT_EQ(form.tipText.caption, "");
  EXPECT_FALSE(form.helpButton.enabled);
}

TEST_F(Tips, BoxFollowsTipEnabledAndItsClickReachesTheMainWindow) {
  writeFive();
  env.ctx.settings.tipEnabled = false;
  EXPECT_FALSE(TipViewer(env.ctx, save).showTipsBox.checked);
  env.ctx.settings.tipEnabled = true;
  props.showTipsBox.checked = true;
  TipViewer form(env.ctx, save);
  EXPECT_TRUE(form.showTipsBox.checked);

  form.showTipsBox.checked = false;
  form.onShowTipsClicked();
  EXPECT_FALSE(env.ctx.settings.tipEnabled);
  EXPECT_EQ(storedTipEnabled(), "0");
  EXPECT_FALSE(props.showTipsBox.checked);  // the General page's "Enabled" at once

  form.showTipsBox.checked = true;
  form.onShowTipsClicked();
  EXPECT_TRUE(env.ctx.settings.tipEnabled);
  EXPECT_EQ(storedTipEnabled(), "1");
  EXPECT_TRUE(props.showTipsBox.checked);
}

TEST_F(Tips, ShownModallyWithTheTrayIconOutOfTheTray) {
  writeFive();
  bool iconWhileShown = true;
  std::string textShown;
  env.windows.onTipShown = [&](TipViewer& form) {
    iconWhileShown = env.taskIcon.active;
    textShown = form.tipText.caption;
    form.onNext();
    form.onOk();
  };
  tips.ShowTip();
  EXPECT_FALSE(iconWhileShown);
  EXPECT_TRUE(env.taskIcon.active);
  EXPECT_EQ(textShown, "tip 1");
  EXPECT_EQ(*env.windows.tips,
            (std::vector<std::string>{"create", "show", "state", "close", "destroy"}));
  EXPECT_EQ(storedTipNumber(), 2);
  EXPECT_FALSE(tips.TipShowing());
  EXPECT_TRUE(env.dialogs.helpShown.empty());
}

TEST_F(Tips, HelpOpensTheTopicThenCloses) {
  writeFive();
  env.ctx.settings.tipNumber = 1;
  env.windows.onTipShown = [](TipViewer& form) { form.onHelp(); };
  tips.ShowTip();
  EXPECT_EQ(env.dialogs.helpShown, (std::vector<int>{20}));
  EXPECT_EQ(*env.windows.tips, (std::vector<std::string>{"create", "show", "close", "destroy"}));
}

TEST_F(Tips, NoSecondWindowWhileOneIsOnShow) {
  writeFive();
  int inner = 0;
  env.windows.onTipShown = [&](TipViewer&) {
    EXPECT_TRUE(tips.TipShowing());
    if (inner++ == 0) tips.ShowTip();  // the daily timer, while the window is open
  };
  tips.ShowTip();
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(env.ctx.settings.tipNumber, 1);  // the inner call prepared nothing
  EXPECT_EQ(env.taskIcon.activeHistory, (std::vector<bool>{false, true}));
  tips.ShowTip();  // once it is closed, the next one shows
  EXPECT_EQ(inner, 2);
  EXPECT_EQ(env.ctx.settings.tipNumber, 2);
}

TEST_F(Tips, PreparedWithoutShowingStillMovesOn) {
  writeFive();
  tips.PrepareTip();
  tips.PrepareTip();
  EXPECT_EQ(storedTipNumber(), 2);
  EXPECT_TRUE(env.windows.tips->empty());
  EXPECT_TRUE(env.taskIcon.activeHistory.empty());
}

TEST_F(Tips, WithoutAWindowNothingIsShownButTheTipMovesOn) {
  writeFive();
  env.ctx.ports.windows = nullptr;
  tips.ShowTip();
  EXPECT_EQ(storedTipNumber(), 1);
  EXPECT_TRUE(env.taskIcon.active);
  EXPECT_FALSE(tips.TipShowing());
}

// A settings file that cannot be written: the error reaches the caller, and neither the tray
// icon nor the next tip is lost to it.
TEST_F(Tips, RefusedSaveLeavesTheIconAndTheNextTip) {
  writeFive();
  ASSERT_EQ(::mkdir(env.ctx.settingsFile().c_str(), 0700), 0);
  EXPECT_THROW(tips.ShowTip(), ini::IniWriteError);
  EXPECT_TRUE(env.taskIcon.active);
  EXPECT_FALSE(tips.TipShowing());
  EXPECT_TRUE(env.windows.tips->empty());

  ASSERT_EQ(::rmdir(env.ctx.settingsFile().c_str()), 0);
  env.windows.onTipShown = [&](TipViewer& form) {
    ASSERT_EQ(std::remove(env.ctx.settingsFile().c_str()), 0);
    ASSERT_EQ(::mkdir(env.ctx.settingsFile().c_str(), 0700), 0);
    form.onNext();  // throws out of the modal window
  };
  EXPECT_THROW(tips.ShowTip(), ini::IniWriteError);
  EXPECT_TRUE(env.taskIcon.active);
  EXPECT_FALSE(tips.TipShowing());
  EXPECT_EQ(env.windows.tips->back(), "destroy");
}

// A tips.dat that is there but cannot be read is an error, not an empty list of tips.
TEST_F(Tips, UnreadableFileIsThrownAndTheIconStays) {
  ASSERT_EQ(::mkdir(env.dir.file("tips.dat").c_str(), 0700), 0);
  env.ctx.settings.tipNumber = 3;
  EXPECT_THROW(tips.ShowTip(), FileError);
  EXPECT_EQ(env.ctx.settings.tipNumber, 3);
  EXPECT_TRUE(env.taskIcon.active);
  EXPECT_FALSE(tips.TipShowing());
}

}  // namespace
}  // namespace zorvik
