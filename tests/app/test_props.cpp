// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "app/props.h"
#include "app/settings.h"
#include "core/context.h"
#include "fakes/fakecore.h"
#include "fakes/fakes.h"
#include "ini/profile.h"

namespace zorvik {
namespace {

// A main window after start-up: settings loaded, preferences shown, details filled in.
class Props : public ::testing::Test {
 protected:
  // The order of these members matters: the core is built over env, the window over the core, and
  // each needs the one before it.
  test::FakeEnv env;
  test::CoreOverFakes program{env};
  SettingsWindow form{program.core};
  // A reference to the object the window works on, so tests see a change at once, without going
  // through the settings file.
  Settings& settings = env.ctx.settings;

  // Chunks=1 means splitting is on, which leaves noSplitBox unchecked: the box shows the opposite
  // of the setting. Keys missing from this file, such as ChunkSize and Confirm, take their
  // defaults.
  void SetUp() override {
    env.dir.write(
        "config/ZORVIK.INI",
        "[General]\r\nEmail=me@home.example\r\nChunks=1\r\n[Servers]\r\nSMTP=smtp.example\r\n");
    form.LoadSettingsShown();
    form.ShowPreferenceValues();
  }
  // Asks the file system, since reading a key cannot tell a missing file from a missing key.
  bool settingsExist() const {
    struct stat st {};
    return ::stat(env.ctx.settingsFile().c_str(), &st) == 0;
  }
  // The "<missing>" default separates an absent key from one stored empty.
  std::string value(const std::string& section, const std::string& key) const {
    return ini::GetPrivateProfileString(section, key, "<missing>", env.ctx.settingsFile());
  }
  // Needs at least one dialog, as back() on an empty list is undefined. Callers assert the count
  // first.
  const test::FakeDialogs::Shown& lastShown() const { return env.dialogs.shown.back(); }
};

struct DefaultCase {
  const char* name;
  Page page;
  bool go, request, send, fsend;
};

// Takes the row through WithParamInterface, because TestWithParam would bring in a second
// testing::Test base beside the one from Props.
class DefaultButton : public Props, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultButton, FollowsThePage) {
  const auto& c = GetParam();
  // Assigning the page raises no event, so the test plays the view's part and calls the handler
  // itself.
  form.activePage = c.page;
  form.onPageChanged();
  EXPECT_EQ(form.goButton.isDefault, c.go);
  EXPECT_EQ(form.requestButton.isDefault, c.request);
  EXPECT_EQ(form.sendQueueButton.isDefault, c.send);
  EXPECT_EQ(form.friendSendButton.isDefault, c.fsend);
}

// General, Queue, HotList and Friend each have one default button. The other five pages must clear
// all four, so that none stays set from the page before.
INSTANTIATE_TEST_SUITE_P(
    Props, DefaultButton,
    ::testing::Values(DefaultCase{"General", Page::General, true, false, false, false},
                      DefaultCase{"MyDetails", Page::MyDetails, false, false, false, false},
                      DefaultCase{"Servers", Page::Servers, false, false, false, false},
                      DefaultCase{"History", Page::History, false, false, false, false},
                      DefaultCase{"Queue", Page::QueuedRequests, false, false, true, false},
                      DefaultCase{"HotList", Page::HotList, false, true, false, false},
                      DefaultCase{"Preferences", Page::Preferences, false, false, false, false},
                      DefaultCase{"Friend", Page::Friend, false, false, false, true},
                      DefaultCase{"About", Page::About, false, false, false, false}),
    [](const auto& row) { return std::string(row.param.name); });

struct FriendCase {
  const char* name;
  std::string fname, femail, myname;
  bool enabled;
};

class FriendSend : public Props, public ::testing::WithParamInterface<FriendCase> {};

TEST_P(FriendSend, NeedsNameAddressWithAtAndOwnName) {
  const auto& c = GetParam();
  form.friendNameEdit.text = c.fname;
  form.friendAddressEdit.text = c.femail;
  form.myNameEdit.text = c.myname;
  // The three texts are set without any event. This single handler has to look at all of them, not
  // just at the name that changed.
  form.onMyNameChanged();
  EXPECT_EQ(form.friendSendButton.enabled, c.enabled);
}

// Nothing is trimmed here: one blank passes for a name and "@" alone passes for an address. The
// required fields on My Details are stricter and treat blanks as empty.
INSTANTIATE_TEST_SUITE_P(Props, FriendSend,
                         ::testing::Values(FriendCase{"AllFilled", "Ann", "ann@x", "Bob", true},
                                           FriendCase{"BlanksCountAsFilled", " ", "@", " ", true},
                                           FriendCase{"NoFriendName", "", "ann@x", "Bob", false},
                                           FriendCase{"AddressWithoutAt", "Ann", "ann.x", "Bob",
                                                      false},
                                           FriendCase{"NoOwnName", "Ann", "ann@x", "", false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(Props, PreferencesReachTheProgramWideValues) {
  // The 9 lies beyond the choices offered, and 0x20 is read as hexadecimal: 2 * 16 = 32, shown in
  // decimal.
  env.dir.write("config/ZORVIK.INI", "[General]\r\nprefBinaryFormat=9\r\nChunkSize=0x20\r\n");
  form.LoadSettingsShown();
  form.ShowPreferenceValues();
  EXPECT_EQ(settings.binaryFormat, 9);  // held until the refresh
  EXPECT_EQ(form.binaryFormatChoice.itemIndex, 2);
  EXPECT_TRUE(form.noSplitBox.checked);  // Chunks false
  EXPECT_EQ(form.chunkSizeEdit.text, "32");
  // The refresh carries values from the controls to the settings. The 9 was shown as choice 2, so
  // 2 is what comes back.
  form.RefreshWindowState();
  EXPECT_EQ(settings.binaryFormat, 2);
  EXPECT_FALSE(settings.chunks);
  EXPECT_EQ(settings.chunkSize, 32);

  form.noSplitBox.checked = false;
  form.chunkSizeEdit.text = " 75 ";
  // The click handler takes over the whole page, which is why the new chunk size arrives although
  // no size event was raised. The blanks around 75 are ignored.
  form.onNoSplitClicked();
  EXPECT_TRUE(settings.chunks);
  EXPECT_EQ(settings.chunkSize, 75);
  form.binaryFormatChoice.itemIndex = 0;
  form.onBinaryFormatChoice();
  EXPECT_EQ(settings.binaryFormat, 0);
}

TEST_F(Props, IllegalChunkSizeShowsTheMessageAndDisablesOk) {
  // The size is checked only while splitting is on, so a checked box here would make the rest of
  // the test pointless.
  ASSERT_FALSE(form.noSplitBox.checked);
  form.chunkSizeEdit.text = "";
  form.onChunkSizeChanged();
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  EXPECT_EQ(lastShown().text, "The Chunksize is not legal");
  EXPECT_EQ(lastShown().type, DlgType::Error);
  EXPECT_EQ(lastShown().dlgButtons, unsigned{mbRetry});
  EXPECT_TRUE(env.windows.visible);
  EXPECT_EQ(form.activePage, Page::Preferences);
  EXPECT_EQ(form.focusedControl, "medChunksize");
  EXPECT_FALSE(form.okButton.enabled);

  form.chunkSizeEdit.text = "-3";
  form.onChunkSizeChanged();
  // Each failed check opens a dialog of its own, so the count goes from 1 to 2. It stays at 2 once
  // the size is legal.
  EXPECT_EQ(env.dialogs.shown.size(), 2u);
  EXPECT_FALSE(form.okButton.enabled);

  // The smallest legal size tried. Empty, -3 and, in the re-entry test, 0 are refused.
  form.chunkSizeEdit.text = "1";
  form.onChunkSizeChanged();
  EXPECT_EQ(env.dialogs.shown.size(), 2u);
  EXPECT_TRUE(form.okButton.enabled);
}

TEST_F(Props, DontSplitAcceptsAnyChunkSizeAndGreysTheField) {
  form.noSplitBox.checked = true;
  // Passes without a message because an unsplit file has no use for the number.
  form.chunkSizeEdit.text = "rubbish";
  form.onNoSplitClicked();
  EXPECT_TRUE(env.dialogs.shown.empty());
  EXPECT_TRUE(form.okButton.enabled);
  EXPECT_FALSE(form.chunkSizeLabel.enabled);
  EXPECT_FALSE(form.chunkSizeEdit.enabled);
  form.noSplitBox.checked = false;
  // A legal number has to be back before splitting is switched on again, or the check would open
  // its dialog.
  form.chunkSizeEdit.text = "60";
  form.onNoSplitClicked();
  EXPECT_TRUE(form.chunkSizeLabel.enabled);
  EXPECT_TRUE(form.chunkSizeEdit.enabled);
}

TEST_F(Props, RefreshDoesNotReenterFromTheEventsItCauses) {
  int nested = 0;
  // The nested call still finds the illegal "0". Without a guard it would open another dialog,
  // which would call this hook again, and so on without end.
  env.dialogs.onShow = [&] {
    ++nested;
    form.onChunkSizeChanged();  // the view writing into the field while the dialog is open
  };
  form.chunkSizeEdit.text = "0";
  form.onChunkSizeChanged();
  EXPECT_EQ(nested, 1);
  EXPECT_FALSE(form.okButton.enabled);
  // Removed before the next change, so that the last check exercises the window's guard and not
  // this hook.
  env.dialogs.onShow = nullptr;
  form.chunkSizeEdit.text = "10";
  form.onChunkSizeChanged();  // the guard is released again
  EXPECT_TRUE(form.okButton.enabled);
}

TEST_F(Props, EnablingRules) {
  form.neverQueueBox.checked = true;
  form.onNeverQueueReleased();
  EXPECT_FALSE(form.queueOnFailureBox.enabled);
  EXPECT_FALSE(form.queueWhenOffBox.enabled);
  form.neverQueueBox.checked = false;
  form.onNeverQueueReleased();
  EXPECT_TRUE(form.queueOnFailureBox.enabled);
  EXPECT_TRUE(form.queueWhenOffBox.enabled);

  EXPECT_FALSE(form.sendQueueButton.enabled);
  // Changing a list in the core raises no event in the window, so the button follows only after a
  // refresh.
  program.core.lists().queue = {"http://a/"};
  form.RefreshWindowState();
  EXPECT_TRUE(form.sendQueueButton.enabled);

  program.core.lists().hot = {"one", "two"};
  form.RefreshWindowState();
  EXPECT_FALSE(form.requestButton.enabled);
  // A filled hot list is not enough for the request button: an entry must be selected as well.
  form.hotList.itemIndex = 1;
  form.RefreshWindowState();
  EXPECT_TRUE(form.requestButton.enabled);

  // Blanks and tabs are trimmed before the test for emptiness, so " a " counts as text and this
  // does not.
  form.lookForEdit.text = "  \t";
  form.RefreshWindowState();
  EXPECT_FALSE(form.searchButton.enabled);
  form.lookForEdit.text = " a ";
  form.RefreshWindowState();
  EXPECT_TRUE(form.searchButton.enabled);
  EXPECT_GT(env.windows.stateChanges, 0);
}

TEST_F(Props, RefreshUpdatesTheServerInfo) {
  // The backquote divides the info: the caption takes "Fast", the part before it, and adds the
  // hint that there is more.
  env.dir.write("uservers.da2", "[pages@srv]\r\nType=0\r\nInfo=Fast`more\r\n");
  program.core.LoadServerDirectory();
  settings.gateways.pages = "pages@srv";
  form.RefreshWindowState();
  EXPECT_EQ(form.pagesServerInfo.caption, "Fast <click for more info>");
  EXPECT_EQ(env.logLines().back(), "UDSI");
}

// A server picked on the Servers page is the chosen one at once; shown again, each list
// selects its chosen server (of equal names the last), or none when it is not listed.
TEST_F(Props, PickedServersAreTheChosenOnes) {
  // Type 0 fills the pages list and type 1 the binary list, so pagesServers holds p1, p2, p2 at 0,
  // 1 and 2.
  env.dir.write("uservers.da2",
                "[p1]\r\nType=0\r\n[p2]\r\nType=0\r\n[b1]\r\nType=1\r\n[p2]\r\nType=0\r\n");
  program.core.LoadServerDirectory();
  form.pagesServers.itemIndex = 1;
  form.onPagesServerChanged();
  form.binaryServers.itemIndex = 0;
  form.onBinaryServerChanged();
  EXPECT_EQ(settings.gateways.pages, "p2");
  EXPECT_EQ(settings.gateways.binary, "b1");
  EXPECT_EQ(settings.gateways.ftp, "");
  settings.gateways.binary = "gone";
  form.ShowServers();
  // Index 1 was picked, but only the name "p2" is kept. Looking it up again finds the last entry
  // of that name, at index 2.
  EXPECT_EQ(form.pagesServers.itemIndex, 2);
  EXPECT_EQ(form.binaryServers.itemIndex, -1);
}

// --- required fields ---

struct RequiredCase {
  const char* name;
  std::string email, smtp;
  bool result;
  std::string message;  // empty: none
  int help;
  std::string focus;
};

class Required : public Props, public ::testing::WithParamInterface<RequiredCase> {};

TEST_P(Required, ChecksAddressThenSmtp) {
  // Starting from About, with the window hidden, makes the jump to My Details and the showing of
  // the window visible to the checks below.
  const auto& c = GetParam();
  form.setTxtEmail(c.email);
  form.setTxtSMTP(c.smtp);
  form.activePage = Page::About;
  EXPECT_EQ(form.CheckRequiredFields(), c.result);
  if (c.message.empty()) {
    EXPECT_TRUE(env.dialogs.shown.empty());
    // A check that passes must not bring up a hidden window.
    EXPECT_FALSE(env.windows.visible);
    return;
  }
  ASSERT_EQ(env.dialogs.shown.size(), 1u);  // the SMTP field waits for the address
  EXPECT_EQ(lastShown().text, c.message);
  EXPECT_EQ(lastShown().type, DlgType::Error);
  EXPECT_EQ(lastShown().dlgButtons, unsigned{mbOK | mbHelp});
  EXPECT_EQ(lastShown().helpContext, c.help);
  EXPECT_TRUE(env.windows.visible);
  EXPECT_EQ(env.windows.left, (1024 - 640) / 2);
  EXPECT_EQ(env.windows.top, 213);  // (768 - 342) / 2
  EXPECT_EQ(form.activePage, Page::MyDetails);
  EXPECT_EQ(form.focusedControl, c.focus);
}

// With both fields empty the address is reported alone, so the user is led to one field at a time.
// The help context differs by field, 2000 or 2001.
INSTANTIATE_TEST_SUITE_P(
    Props, Required,
    ::testing::Values(RequiredCase{"BothFilled", "me@x", "smtp", true, "", 0, ""},
                      RequiredCase{"BothEmpty", "", "", false,
                                   "The required field, Address is empty", 2000, "txtEmail"},
                      RequiredCase{"ThreeBlanksAreEmpty", "   ", "smtp", false,
                                   "The required field, Address is empty", 2000, "txtEmail"},
                      RequiredCase{"SmtpEmpty", "me@x", " ", false,
                                   "The required field, SMTP server address is empty", 2001,
                                   "txtSMTP"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Props, OkSavesOnlyWhenBothFieldsPass) {
  ::unlink(env.ctx.settingsFile().c_str());
  // The settings file has just been deleted, so if it exists later, this OK must have written it.
  env.windows.visible = true;
  form.setTxtSMTP("");
  form.onOk();
  EXPECT_FALSE(env.ctx.DetailsComplete);
  EXPECT_FALSE(settingsExist());
  EXPECT_TRUE(env.windows.visible);

  form.setTxtSMTP("smtp.example");
  form.onOk();
  EXPECT_TRUE(env.ctx.DetailsComplete);
  EXPECT_EQ(value("Servers", "SMTP"), "smtp.example");
  EXPECT_EQ(env.ctx.StepMarker, 2345);
  EXPECT_FALSE(env.windows.visible);
}

TEST_F(Props, OkWithARefusedWriteKeepsTheWindowOpen) {
  ::unlink(env.ctx.settingsFile().c_str());
  // A directory at the file's path refuses the write for every user, while a read-only file would
  // not stop root.
  ASSERT_EQ(::mkdir(env.ctx.settingsFile().c_str(), 0700), 0);
  env.windows.visible = true;
  EXPECT_THROW(form.onOk(), ini::IniWriteError);
  // The exception leaves onOk before the window is hidden, so what was typed stays on the screen.
  EXPECT_TRUE(env.windows.visible);
  EXPECT_EQ(env.ctx.StepMarker, 1102);
}

TEST_F(Props, CancelRestoresTheSavedValues) {
  env.windows.visible = true;
  // Type 2 fills the FTP list, so index 1 picks f2.
  env.dir.write("uservers.da2", "[f1]\r\nType=2\r\n[f2]\r\nType=2\r\n");
  program.core.LoadServerDirectory();
  form.ftpServers.itemIndex = 1;
  form.onFtpServerChanged();
  form.setTxtEmail("typed@x");
  form.setTxtSMTP("");
  form.confirmChoice.itemIndex = 0;
  form.onConfirmChoice();
  form.enabledChoice.itemIndex = 1;
  form.onEnabledChoice();
  form.dontRepeatBox.checked = false;
  form.onDontRepeatClicked();
  form.neverQueueBox.checked = true;
  form.onNeverQueueReleased();
  form.binaryFormatChoice.itemIndex = 0;
  form.onBinaryFormatChoice();
  form.chunkSizeEdit.text = "99";
  form.onChunkSizeChanged();
  // Each choice counted at once.
  EXPECT_EQ(settings.address, "typed@x");
  EXPECT_EQ(settings.confirm, 0);
  EXPECT_TRUE(env.ctx.NotEnabled);
  EXPECT_TRUE(settings.neverQueue);
  EXPECT_EQ(settings.chunkSize, 99);
  settings.requestCount = 5;
  // Set by hand, so that a Cancel which worked the value out again from the fields could not pass
  // unnoticed by resetting it.
  env.ctx.DetailsComplete = true;
  form.onCancel();
  EXPECT_EQ(form.addressEdit.text, "me@home.example");
  EXPECT_EQ(form.smtpServerEdit.text, "smtp.example");
  // The file from SetUp has no Confirm key, so 2 is the default coming back, not a saved value.
  EXPECT_EQ(form.confirmChoice.itemIndex, 2);
  EXPECT_EQ(form.enabledChoice.itemIndex, 0);
  EXPECT_TRUE(form.dontRepeatBox.checked);
  EXPECT_FALSE(form.neverQueueBox.checked);
  EXPECT_EQ(settings.address, "me@home.example");
  EXPECT_EQ(settings.smtp.server.host, "smtp.example");
  EXPECT_FALSE(env.ctx.NotEnabled);
  EXPECT_FALSE(settings.neverQueue);
  EXPECT_EQ(settings.requestCount, 0);
  EXPECT_TRUE(env.ctx.DetailsComplete);  // not recomputed
  // Servers and Preferences keep their unsaved state; the preferences read back count until
  // the next refresh takes the page again.
  EXPECT_EQ(form.ftpServers.itemIndex, 1);
  EXPECT_EQ(settings.gateways.ftp, "f2");
  EXPECT_EQ(form.binaryFormatChoice.itemIndex, 0);
  EXPECT_EQ(form.chunkSizeEdit.text, "99");
  // For now field and setting disagree: the field still shows 99, while the setting has gone back
  // to the default 60, as the file has no ChunkSize.
  EXPECT_EQ(settings.chunkSize, 60);
  EXPECT_EQ(env.ctx.StepMarker, 4411);
  EXPECT_FALSE(env.windows.visible);
  // The restored texts were logged as changes.
  const auto lines = env.logLines();
  // The address is restored before the SMTP server, and both differ from what was typed, so they
  // form the last two lines in that order.
  EXPECT_EQ(lines[lines.size() - 2], "Email: me@home.example");
  EXPECT_EQ(lines.back(), "SMTP: smtp.example");
  // Changing the page refreshes the window, which takes the Preferences controls into the settings
  // again: 60 becomes 99.
  form.onPageChanged();
  EXPECT_EQ(settings.chunkSize, 99);
  EXPECT_EQ(settings.binaryFormat, 0);
}

TEST_F(Props, CloseQueryCancelsAShownWindowAndAllowsAHiddenOne) {
  env.windows.visible = true;
  form.setTxtEmail("typed@x");
  // False keeps the program from closing: closing a shown window counts as Cancel and just hides
  // it.
  EXPECT_FALSE(form.onCloseQuery());
  EXPECT_EQ(form.addressEdit.text, "me@home.example");
  EXPECT_FALSE(env.windows.visible);
  EXPECT_EQ(env.ctx.StepMarker, 91010);

  form.setTxtEmail("typed@x");
  // The first call hid the window, so this one finds it hidden, allows the close and skips Cancel,
  // which is why the typed address survives.
  EXPECT_TRUE(form.onCloseQuery());
  EXPECT_EQ(form.addressEdit.text, "typed@x");  // no reload
  EXPECT_EQ(settings.address, "typed@x");
  EXPECT_EQ(env.ctx.StepMarker, 91010);
}

TEST_F(Props, ResizeHidesAMinimisedWindow) {
  env.windows.visible = true;
  form.onResize(false);
  EXPECT_TRUE(env.windows.visible);
  // The argument says whether the window is minimised. Once hidden, it comes back by way of the
  // tray.
  form.onResize(true);
  EXPECT_FALSE(env.windows.visible);
  const int fronts = env.windows.fronts;
  form.onShow();
  EXPECT_EQ(env.windows.fronts, fronts + 1);
}

TEST_F(Props, UnloadAndHelp) {
  form.onUnload();
  EXPECT_TRUE(env.app.terminated);
  EXPECT_EQ(env.ctx.StepMarker, 99999);
  form.onHelp();
  form.onHelpMenu();
  EXPECT_EQ(env.dialogs.helpShown, (std::vector<int>{0, 10}));
}

// --- placing ---

struct PlaceCase {
  const char* name;
  Size screen, window;
  double x, y;
  Point expected;
};

class PlaceWindowTest : public ::testing::TestWithParam<PlaceCase> {};

// The position is the given share of the free space, screen minus window. For HalfUpToEven, (1024
// - 641) * 0.5 = 191.5 gives 192, and (768 - 343) * 0.5 = 212.5 gives 212.
TEST_P(PlaceWindowTest, RoundsHalvesToEven) {
  const auto& c = GetParam();
  const Point p = PlaceWindowPosition(c.screen, c.window, c.x, c.y);
  EXPECT_EQ(p.x, c.expected.x);
  EXPECT_EQ(p.y, c.expected.y);
}

// A window larger than the screen leaves negative space, and that is not clamped: (800 - 801) *
// 0.5 = -0.5 gives 0, and (600 - 603) * 0.5 = -1.5 gives -2.
INSTANTIATE_TEST_SUITE_P(
    Props, PlaceWindowTest,
    ::testing::Values(PlaceCase{"Centred", {1024, 768}, {640, 342}, 0.5, 0.5, {192, 213}},
                      PlaceCase{"HalfUpToEven", {1024, 768}, {641, 343}, 0.5, 0.5, {192, 212}},
                      PlaceCase{"HalfDownToEven", {1024, 768}, {643, 345}, 0.5, 0.5, {190, 212}},
                      PlaceCase{"NotHalf", {1000, 800}, {0, 0}, 0.3333, 0.6667, {333, 533}},
                      PlaceCase{"Corners", {1000, 800}, {200, 100}, 0.0, 1.0, {0, 700}},
                      PlaceCase{"WiderThanScreen", {800, 600}, {801, 603}, 0.5, 0.5, {0, -2}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Props, PlaceFormMovesTheMainWindow) {
  env.windows.main = {641, 343};
  form.PlaceWindow(0.5, 0.5);
  EXPECT_EQ(env.windows.calls.back(), "move 192,212");
}

// --- tray ---

TEST_F(Props, TrayClickTogglesEnabledInTheWindowOnly) {
  ASSERT_EQ(form.enabledChoice.itemIndex, 0);
  // Kept for comparison further down: the tray changes the running state, and the file must stay
  // the same byte for byte.
  const std::string saved = env.dir.read("config/ZORVIK.INI");
  form.onTrayClick();
  EXPECT_EQ(form.enabledChoice.itemIndex, 1);
  EXPECT_TRUE(env.ctx.NotEnabled);
  EXPECT_FALSE(env.taskIcon.bright);
  EXPECT_EQ(env.taskIcon.tip, "(Zorvik)");
  form.onTrayClick();
  EXPECT_EQ(form.enabledChoice.itemIndex, 0);
  EXPECT_TRUE(env.taskIcon.bright);
  EXPECT_EQ(env.taskIcon.tip, "Zorvik");
  // A double click, as the front end reports it: its first press as a click, its second as
  // the double click. On or off, the state stays as it was.
  for (const int before : {0, 1}) {
    SCOPED_TRACE(before);
    // The second round starts switched off, which takes one extra click. From there the click
    // switches on and the double click off again.
    if (before == 1) form.onTrayClick();
    form.onTrayClick();
    form.onTrayDoubleClick();
    EXPECT_EQ(form.enabledChoice.itemIndex, before);
    EXPECT_EQ(env.ctx.NotEnabled, before == 1);
    EXPECT_EQ(env.taskIcon.bright, before == 0);
  }
  // The loop ended switched off, so this click brings the program back on before the file is
  // compared.
  form.onTrayClick();
  EXPECT_EQ(form.enabledChoice.itemIndex, 0);
  EXPECT_EQ(env.dir.read("config/ZORVIK.INI"), saved);

  form.onTrayClick();
  env.windows.visible = true;
  form.onCancel();  // puts back the saved choice
  EXPECT_EQ(form.enabledChoice.itemIndex, 0);
  EXPECT_TRUE(env.taskIcon.bright);
}

TEST_F(Props, TrayRightClickShowsTheWindowCentred) {
  // A page other than My Details, to show that the tray opens the window where the user left it.
  form.activePage = Page::History;
  form.onTrayRightClick();
  EXPECT_TRUE(env.windows.visible);
  EXPECT_EQ(env.windows.left, 192);
  EXPECT_EQ(env.windows.top, 213);
  EXPECT_EQ(env.windows.calls.back(), "front");
  EXPECT_EQ(form.activePage, Page::History);
  // Minimising hides the window, so the second right click has to show it again and not just raise
  // it.
  form.onResize(true);
  form.onTrayRightClick();
  EXPECT_TRUE(env.windows.visible);
}

// --- hidden keys ---

struct KeyCase {
  const char* name;
  Key key;
  KeyModifiers held;
  int answer;
  bool asked;
  bool superDebug, dontSend;  // after the key
  const char* question;
};

class HiddenKeys : public Props, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(HiddenKeys, SwitchTheModes) {
  const auto& c = GetParam();
  // An answer is queued even for rows that expect no question. Those rows are judged by the number
  // of dialogs, which must be 0.
  env.dialogs.answers = {c.answer};
  form.onKeyDown(c.key, c.held);
  ASSERT_EQ(env.dialogs.shown.size(), c.asked ? 1u : 0u);
  if (c.asked) {
    EXPECT_EQ(lastShown().text, c.question);
    EXPECT_EQ(lastShown().type, DlgType::Confirmation);
    EXPECT_EQ(lastShown().dlgButtons, unsigned{mbYes | mbNo});
  }
  // Both modes are checked in every row, so a key that switched the wrong one would be caught.
  EXPECT_EQ(env.ctx.SuperDebug, c.superDebug);
  EXPECT_EQ(env.ctx.DontSend, c.dontSend);
}

// The rows below show the order of the fields: Shift, Alt, Ctrl. {true, false, true} is therefore
// Ctrl+Shift.
constexpr KeyModifiers kCtrlAlt{false, true, true};
constexpr const char* kSuper = "Super debug status is: OFF. Change?";
constexpr const char* kDont = "Don't send mode is: OFF. Change?";

// Ctrl and Alt are both needed and Shift is ignored. Any answer but No in these rows switches the
// mode, including the Cancel that comes from closing the box.
INSTANTIATE_TEST_SUITE_P(
    Props, HiddenKeys,
    ::testing::Values(
        KeyCase{"CtrlAltKYes", Key::K, kCtrlAlt, mrYes, true, true, false, kSuper},
        KeyCase{"CtrlAltKNo", Key::K, kCtrlAlt, mrNo, true, false, false, kSuper},
        KeyCase{"CloseBoxCountsAsChange", Key::K, kCtrlAlt, mrCancel, true, true, false, kSuper},
        KeyCase{"ShiftDoesNotMatter", Key::K, {true, true, true}, mrYes, true, true, false, kSuper},
        KeyCase{"KeypadPlus", Key::KeypadPlus, kCtrlAlt, mrYes, true, true, false, kSuper},
        KeyCase{"CtrlShiftKNothing", Key::K, {true, false, true}, mrYes, false, false, false, ""},
        KeyCase{"AltKNothing", Key::K, {false, true, false}, mrYes, false, false, false, ""},
        KeyCase{"CtrlAlt2", Key::Two, kCtrlAlt, mrYes, true, false, true, kDont},
        KeyCase{"F3Nothing", Key::F3, kCtrlAlt, mrYes, false, false, false, ""},
        KeyCase{"OtherKeyNothing", Key::Other, kCtrlAlt, mrYes, false, false, false, ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Props, TwiceWithYesEndsWhereItStarted) {
  // One answer for each question, used in turn. The second question must report ON, which shows
  // that the first Yes took effect.
  env.dialogs.answers = {mrYes, mrYes};
  form.onKeyDown(Key::K, kCtrlAlt);
  form.onKeyDown(Key::K, kCtrlAlt);
  EXPECT_FALSE(env.ctx.SuperDebug);
  ASSERT_EQ(env.dialogs.shown.size(), 2u);
  EXPECT_EQ(env.dialogs.shown[1].text, "Super debug status is: ON. Change?");
}

// --- log lines ---

TEST_F(Props, EveryChangeOfAddressOrServerIsLogged) {
  const auto before = env.logLines().size();
  // Each assignment stands for one keystroke and gives its own line: three here and one for the
  // server make the 4 expected below.
  for (const std::string typed : {"a", "a@", "a@b"}) form.setTxtEmail(typed);
  form.setTxtSMTP("smtp.b");
  form.setTxtSMTP("smtp.b");  // no change, no line
  const auto lines = env.logLines();
  ASSERT_EQ(lines.size(), before + 4);
  EXPECT_EQ(lines[before], "Email: a");
  EXPECT_EQ(lines[before + 2], "Email: a@b");
  EXPECT_EQ(lines[before + 3], "SMTP: smtp.b");
}

TEST_F(Props, EnabledClickShowsTheChoiceInTheTray) {
  // Index 1 is the off choice. The handler has to update the tray just as a click on the icon
  // would, so that the two do not disagree.
  form.enabledChoice.itemIndex = 1;
  form.onEnabledChoice();
  EXPECT_TRUE(env.ctx.NotEnabled);
  EXPECT_EQ(env.taskIcon.tip, "(Zorvik)");
}

}  // namespace
}  // namespace zorvik
