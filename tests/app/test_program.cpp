// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/program.h"
#include "compose/update.h"
#include "core/context.h"
#include "diag/error.h"
#include "fakes/fakenetwatch.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "ini/profile.h"
#include "mail/scripted_server.h"
#include "platform/dialogs.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;

// The tests put this address on the clipboard or into the queue file and then look for it in the
// socket's text or in the history file, so one spelling serves both ends.
constexpr const char* kUrl = "http://www.example.com/page.html";

// A program folder with the shipped files, and settings with address and SMTP server unless a
// test takes them away.
class ProgramRun : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order of declaration, so the program goes first, while the
  // context, the socket and the instance list it was built over still exist. Keep program last.
  test::FakeEnv env;
  test::FakeSocket socket;
  std::vector<std::string> instance;  // what the program asked of the lock
  // Null until Make runs. Tests that must see the program's end, or want a second program, call
  // reset themselves instead of leaving it to the fixture.
  std::unique_ptr<Program> program;

  // Leaves the address and SMTP server to WriteSettings and the building to Make, so a test can
  // still lay files in the folder before the program reads them.
  void SetUp() override {
    test::CopyShippedData(env.dir.path());
    // The start-up questions were answered in an earlier run.
    ini::WritePrivateProfileString("Servers", "Used", "1", env.dir.file("Suggest.Ini"));
  }
  // Call it before Started, because the start reads the file. NewsLetterRequest=1 is the value a
  // No leaves behind, so no newsletter question comes up, and TipEnabled=0 keeps the tips off.
  void WriteSettings(const std::string& email = "me@example.net",
                     const std::string& smtp = "smtp.example.net") {
    env.dir.write("config/ZORVIK.INI", "[General]\r\nEmail=" + email +
                                           "\r\nNewsLetterRequest=1\r\nTipEnabled=0\r\nConfirm=2"
                                           "\r\n[Servers]\r\nSMTP=" +
                                           smtp + "\r\n");
  }
  // Builds the program without starting it, for tests that must set something in between, such as
  // the newsletter mailbox or the mailbox sockets.
  Program& Make() {
    env.dir.write("DebugLog.Txt", "24/12/2026 10:00:00: Started Zorvik\r\n");
    // The hooks do nothing but append a word, so the order of words in instance is the order in
    // which the program let go of the lock and took it back.
    program = std::make_unique<Program>(env.ctx, socket,
                                        InstanceHooks{[this] { instance.push_back("release"); },
                                                      [this] { instance.push_back("retake"); }});
    return *program;
  }
  // The reference is usable even when the start failed: a missing server directory ends in a
  // dialog, not in an exception that would leave this method.
  Program& Started() {
    Make().Start();
    return *program;
  }
  // The step markers the log holds, in order.
  std::vector<std::string> Markers() const {
    std::vector<std::string> out;
    // rfind with position 0 can match at the start of the line and nowhere else, so it is a
    // "starts with" test. "LPS 90902" passes and gives "90902" once the four characters of the
    // prefix are cut.
    for (const auto& l : env.logLines())
      if (l.rfind("LPS ", 0) == 0) out.push_back(l.substr(4));
    return out;
  }
  // Compares whole lines, so a text that is merely part of a longer log line does not count.
  bool Logged(const std::string& text) const {
    const auto lines = env.logLines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
};

TEST_F(ProgramRun, AWholeStartLoadsEverythingInOrderAndWatchesTheClipboard) {
  WriteSettings();
  env.dir.write("History.Dat", "ftp://old.example/a.zip via X on 01/01/2023 10:00:00\r\n");
  env.dir.write("Queue.Dat", "http://queued.example/\r\n");
  // Joined, the two arguments read "/sx". That holds "/s" but not "/p", hence a silent start with
  // no window asked for.
  env.ctx.Args = {"/s", "x"};
  Program& p = Started();

  const std::vector<std::string> markers = Markers();
  // Must stop the test rather than just fail: with fewer than nine markers, begin() + 9 on the
  // next line would run past the end of the vector.
  ASSERT_GE(markers.size(), 9u);
  const std::vector<std::string> head(markers.begin(), markers.begin() + 9);
  EXPECT_EQ(head, (std::vector<std::string>{"90902", "90903", "90904", "90905", "90906", "90907",
                                            "90910", "90911", "90912"}));
  // The first nine markers and the last are pinned. What is logged between them is left open, so a
  // new step there does not break this test.
  EXPECT_EQ(markers.back(), "90999");
  EXPECT_TRUE(Logged("Cmd:/sx")) << env.log();
  EXPECT_TRUE(Logged(VersionText()));
  EXPECT_TRUE(Logged("Loaded Server File"));
  EXPECT_TRUE(p.SilentStart());
  EXPECT_FALSE(p.ShowWindowAtStart());
  EXPECT_EQ(p.core().lists().history.size(), 1u);
  EXPECT_EQ(p.core().lists().queue, std::vector<std::string>{"http://queued.example/"});
  EXPECT_FALSE(p.core().lists().hot.empty());
  EXPECT_FALSE(env.ctx.settings.gateways.pages.empty());
  EXPECT_EQ(p.props().pagesServers.text(), env.ctx.settings.gateways.pages);  // shown
  // Follows from the address and SMTP server in WriteSettings. The tests that start without an
  // address or without a server directory expect false here.
  EXPECT_TRUE(env.ctx.DetailsComplete);
  EXPECT_TRUE(p.clipboardWatch().Watching());
  EXPECT_EQ(env.ctx.StepMarker, 4417);
  EXPECT_FALSE(env.windows.visible);
  EXPECT_EQ(env.windows.taskbarHides, 1);
  EXPECT_EQ(env.ctx.DistributionTag.substr(env.ctx.DistributionTag.size() - 2), "-0");
  // The hidden joiner's preparation empties the clipboard; nothing else was asked.
  EXPECT_EQ(env.clipboard.clears, 1);
  // The streamed front() is evaluated only when the check fails, that is, when there is a dialog
  // to show, so it is not called on an empty list.
  EXPECT_TRUE(env.dialogs.shown.empty()) << env.dialogs.texts().front();
}

// Runs without WriteSettings, so the address is missing when the program starts.
TEST_F(ProgramRun, AFirstStartAsksForTheAddressAndIgnoresTheClipboardUntilOk) {
  Program& p = Started();
  ASSERT_FALSE(env.dialogs.shown.empty());
  EXPECT_EQ(env.dialogs.shown.front().text, "The required field, Address is empty");
  EXPECT_EQ(env.dialogs.shown.front().helpContext, 2000);
  EXPECT_TRUE(env.windows.visible);
  EXPECT_EQ(p.props().activePage, Page::MyDetails);
  EXPECT_EQ(p.props().focusedControl, "txtEmail");
  EXPECT_FALSE(env.ctx.DetailsComplete);
  // No newsletter mailbox in this build: nothing is promised, and nothing is marked asked.
  EXPECT_EQ(p.core().sender().NewsletterMailbox, "");
  // Comparing the whole list shows that the address message came alone: neither a second required
  // field nor the newsletter question followed it.
  EXPECT_EQ(env.dialogs.texts(), std::vector<std::string>{"The required field, Address is empty"});
  // The default of -1 tells a stored 0 from a key that is not in the file at all.
  EXPECT_EQ(ini::GetPrivateProfileInt("General", "NewsLetterRequest", -1, env.ctx.settingsFile()),
            0);

  // The same copy is mailed in ACopiedUrlIsMailedAndInTheHistoryFileAtOnce. Here the details are
  // incomplete, so no socket call is made and no transcript appears.
  env.clipboard.content = kUrl;
  p.ClipboardChanged();
  EXPECT_TRUE(socket.calls.empty());
  EXPECT_FALSE(fs::exists(env.dir.file("SMTP.LOG")));
}

// With a subscription mailbox the question is asked once, at the first start: No and Yes are
// stored, Yes is confirmed.
TEST_F(ProgramRun, WithANewsletterMailboxTheQuestionIsAskedAndTheAnswerStored) {
  const std::string question =
      "We send out a short newsletter by e-mail no more than 12 times a year. "
      "Would you like to receive it?";
  const std::string confirmed = "Your request will be sent along with your first file retrieval";
  // The stored number is 1 for No and 2 for Yes, while 0 stands for a question not yet asked. Yes
  // alone brings the second text.
  const struct {
    int answer;
    int stored;
    std::vector<std::string> texts;
  } cases[] = {{kIdNo, 1, {question}}, {kIdYes, 2, {question, confirmed}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Written afresh in each round without a NewsLetterRequest key. Otherwise the answer stored by
    // the first round would keep the second from asking.
    env.dir.write("config/ZORVIK.INI",
                  "[General]\r\nEmail=me@example.net\r\nTipEnabled=0\r\n[Servers]\r\nSMTP=s\r\n");
    env.dialogs.shown.clear();
    env.dialogs.answers = {c.answer};
    // Has to come between Make and Start, since the question is put during Start and depends on a
    // mailbox being set.
    Make().core().sender().NewsletterMailbox = "news@zorvik.example";
    program->Start();
    EXPECT_EQ(env.ctx.settings.newsLetterRequest, c.stored);
    EXPECT_EQ(env.dialogs.texts(), c.texts);
    // The last dialog differs by case: after Yes it is the confirmation, which has no icon, and
    // after No it is the question itself.
    EXPECT_EQ(env.dialogs.shown.back().icon, c.stored == 2 ? IconKind::None : IconKind::Question);
    EXPECT_EQ(ini::GetPrivateProfileInt("General", "NewsLetterRequest", -1, env.ctx.settingsFile()),
              c.stored);
    // Make constructs the new program before the assignment destroys the old one, so without this
    // reset two programs would share one context and socket for a moment.
    program.reset();
  }
}

TEST_F(ProgramRun, ACopiedUrlIsMailedAndInTheHistoryFileAtOnce) {
  WriteSettings();
  Program& p = Started();
  socket.scriptHappyPath();
  socket.scriptHappyPath();  // the one-time test message follows the first request
  env.clipboard.content = kUrl;
  p.ClipboardChanged();

  ASSERT_FALSE(socket.data.empty());
  EXPECT_NE(socket.written.find("RCPT TO:"), std::string::npos);
  EXPECT_NE(socket.written.find(kUrl), std::string::npos);
  // Two conversations were scripted, but the test message leaves no history entry, so the count is
  // 1 and not 2.
  EXPECT_EQ(p.core().lists().history.size(), 1u);
  // Read while the program is still running and before any Shutdown, which proves that the event
  // itself saved the history.
  EXPECT_NE(env.dir.read("History.Dat").find(kUrl), std::string::npos);
  EXPECT_TRUE(fs::exists(env.dir.file("SMTP.LOG")));
  EXPECT_TRUE(Logged("CB change detected"));
}

// Every event that talked to a server leaves the transcript on disk when it ends (the tray
// menu's Send Queue, the window's buttons), not only a clipboard change.
TEST_F(ProgramRun, AnEventThatSentHasItsTranscriptOnDiskWhenItEnds) {
  WriteSettings();
  env.dir.write("Queue.Dat", std::string(kUrl) + "\r\n");
  Program& p = Started();
  socket.scriptHappyPath();
  // The handler is run through Event and not called directly, because writing the transcript
  // belongs to the end of the event, not to the handler.
  p.Event(kSettingsWindowPlace, [&] { p.pages().onSendQueue(); });
  EXPECT_EQ(env.dir.read("Queue.Dat"), "");
  EXPECT_NE(env.dir.read("SMTP.LOG").find("RCPT TO:<query@saildocs.com>"), std::string::npos);
}

// The network watch looks at every tick; its word that the network is back is an event that
// tries the waiting queue at once, and nobody is told after the program has gone.
TEST_F(ProgramRun, TheNetworkBackTriesTheWaitingQueueAtOnce) {
  WriteSettings();
  env.dir.write("Queue.Dat", std::string(kUrl) + "\r\n");
  // A local, gone before the fixture's program would be. The reset at the end of the test makes
  // the program drop its callback while the watch still exists.
  test::FakeNetworkWatch network;
  // Set before the start, so that the program registers with this watch.
  env.ctx.ports.network = &network;
  // The first try must fail, or the queue would be empty before the network comes back and there
  // would be nothing left to retry.
  socket.connectFailure = SocketError::Kind::Refused;
  Program& p = Started();
  const auto connects = [this] {
    return std::count_if(socket.calls.begin(), socket.calls.end(),
                         [](const std::string& c) { return c.rfind("connect ", 0) == 0; });
  };
  p.onTick();
  EXPECT_EQ(network.polls, 1);
  // The base for the later count of 2: the tick has tried the waiting request once and was
  // refused.
  ASSERT_EQ(connects(), 1);
  // The failure is lifted and the conversation scripted before back(), because back() runs the
  // send inside the call, with no tick in between.
  socket.connectFailure.reset();
  socket.scriptHappyPath();
  network.back();
  EXPECT_EQ(connects(), 2);
  EXPECT_EQ(env.dir.read("Queue.Dat"), "");
  EXPECT_TRUE(env.dialogs.shown.empty());
  program.reset();
  EXPECT_FALSE(network.onBack);
}

// The tray's clicks enter as events: each does its handler's work, and a failure is
// reported under the tray icon's place name instead of leaving the program.
TEST_F(ProgramRun, TrayClicksEnterAsEventsOfTheTrayIcon) {
  WriteSettings();
  Program& p = Started();
  p.onTrayClick(TrayClick::Click);
  // NotEnabled is the negative form: true means switched off, and the icon turns dark with it.
  EXPECT_TRUE(env.ctx.NotEnabled);
  EXPECT_FALSE(env.taskIcon.bright);
  p.onTrayClick(TrayClick::Click);
  EXPECT_FALSE(env.ctx.NotEnabled);
  // A double click as Qt reports it on an XEmbed tray: a click, then the double click. The
  // program stays switched on.
  p.onTrayClick(TrayClick::Click);
  // The first click has just switched the program off, and the double click switches it on again,
  // so the pair cancels out: NotEnabled goes false, true, false.
  p.onTrayClick(TrayClick::DoubleClick);
  EXPECT_FALSE(env.ctx.NotEnabled);
  EXPECT_TRUE(env.taskIcon.bright);
  p.onTrayClick(TrayClick::RightClick);
  EXPECT_TRUE(env.windows.visible);
  EXPECT_EQ(env.windows.calls.back(), "front");
  // Guards the count below: with no dialog so far, the one found after the failing click must come
  // from that click.
  ASSERT_TRUE(env.dialogs.shown.empty()) << env.dialogs.texts().front();

  // Overrides a single call and inherits the rest, so the right click works as usual up to the
  // point where the window should come to the front.
  struct NoFront final : test::FakeWindows {
    void bringMainToFront() override { throw std::runtime_error("no screen"); }
  } failing;
  env.ctx.ports.windows = &failing;
  p.onTrayClick(TrayClick::RightClick);
  // failing is a local and the program outlives the test body, so the port must point at the
  // fixture's windows again or the program would be left with a dangling pointer.
  env.ctx.ports.windows = &env.windows;
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  EXPECT_EQ(env.dialogs.shown[0].text.rfind("Error in TaskIcon1.", 0), 0u)
      << env.dialogs.shown[0].text;
  EXPECT_NE(env.dialogs.shown[0].text.find("no screen"), std::string::npos);
}

TEST_F(ProgramRun, TextSelectedOrNotAUrlSendsNothing) {
  WriteSettings();
  Program& p = Started();
  // The second text begins with a good address, so testing the beginning alone would let it
  // through. The clipboard has to hold a URL and nothing else.
  for (const char* text :
       {"just some words", "http://x.example/\r\nsecond line", "mailto:someone@example.net"}) {
    env.clipboard.content = text;
    p.ClipboardChanged();
  }
  EXPECT_TRUE(socket.calls.empty());
  EXPECT_TRUE(p.core().lists().history.empty());
}

TEST_F(ProgramRun, ShutdownSavesTheCappedHistoryAndTheQueueOnce) {
  WriteSettings();
  std::string history;
  for (int i = 0; i < 300; ++i)
    history += "http://h" + std::to_string(i) + ".example/ via X on 01/01/2023 10:00:00\r\n";
  env.dir.write("History.Dat", history);
  Program& p = Started();
  // Put straight into the list in memory, so the file read after Shutdown can hold it only if
  // Shutdown saved it.
  p.core().lists().queue.push_back("http://later.example/");
  p.Shutdown();
  const std::string saved = env.dir.read("History.Dat");
  // Each record ends in one line feed, so the count is the number of entries: 300 went in and 250
  // are kept.
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 250);
  EXPECT_EQ(env.dir.read("Queue.Dat"), "http://later.example/\r\n");
  // The watch has stopped: a copy now is not looked at.
  EXPECT_FALSE(p.clipboardWatch().Watching());
  const std::string logged = env.log();
  env.clipboard.content = kUrl;
  p.ClipboardChanged();
  // An unchanged log is the stricter check: a copy that was noticed but not sent would still have
  // logged its detection.
  EXPECT_EQ(env.log(), logged);

  // A second end (the event loop's, after a signal's) writes nothing again.
  env.dir.write("Queue.Dat", "kept\r\n");
  p.Shutdown();
  // The destructor is one more way to the end. It too has to leave the "kept" text alone, which a
  // repeated save would replace.
  program.reset();
  EXPECT_EQ(env.dir.read("Queue.Dat"), "kept\r\n");
}

TEST_F(ProgramRun, AMissingServerDirectoryStopsTheStartAndLeavesTheListFilesAlone) {
  WriteSettings();
  fs::remove(env.dir.file("uservers.da2"));
  env.dir.write("History.Dat", "http://kept.example/ via X on 01/01/2023 10:00:00\r\n");
  env.dir.write("Queue.Dat", "http://queued.example/\r\n");
  Program& p = Started();
  ASSERT_FALSE(env.dialogs.shown.empty());
  const std::string report = env.dialogs.shown.front().text;
  EXPECT_EQ(report.rfind("Error in TfrmProps.90999 with UH ", 0), 0u) << report;
  EXPECT_TRUE(p.core().lists().history.empty());
  EXPECT_FALSE(p.clipboardWatch().Watching());
  EXPECT_FALSE(env.ctx.DetailsComplete);
  // The start failed before the lists were read, so the history in memory is empty. Saving now
  // would wipe what the files hold.
  p.Shutdown();
  EXPECT_EQ(env.dir.read("History.Dat"), "http://kept.example/ via X on 01/01/2023 10:00:00\r\n");
  EXPECT_EQ(env.dir.read("Queue.Dat"), "http://queued.example/\r\n");
}

struct SwitchCase {
  const char* name;
  std::vector<std::string> args;
  bool silent, show;
};

// Needs no fixture, because TakeSwitches works on a context alone.
class Switches : public ::testing::TestWithParam<SwitchCase> {};

// The arguments are joined with nothing between them and searched for "/s" and "/p". {"/s", "/p"}
// becomes "/s/p" and sets both, while capitals and dashes match neither.
TEST_P(Switches, AreSubstringsOfTheJoinedArguments) {
  test::FakeEnv env;
  env.ctx.Args = GetParam().args;
  const StartSwitches switches = TakeSwitches(env.ctx);
  EXPECT_EQ(switches.silent, GetParam().silent);
  EXPECT_EQ(switches.showWindow, GetParam().show);
}

// The lambda at the end turns the name field into the test's suffix, such as "Dash" instead of an
// index. GoogleTest requires these names to be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Program, Switches,
    ::testing::Values(SwitchCase{"OneArgument", {"/s/p"}, true, true},
                      SwitchCase{"TwoArguments", {"/s", "/p"}, true, true},
                      SwitchCase{"UpperCase", {"/S", "/P"}, false, false},
                      SwitchCase{"Dash", {"-s", "-p"}, false, false},
                      SwitchCase{"InsideAWord", {"a/sb"}, true, false},
                      // Run together, "/" and "s" of two arguments make the switch.
                      SwitchCase{"AcrossArguments", {"x/", "s"}, true, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ProgramRun, TheTickEndsOnTheInstallerFlagAndShowsTheWindowForSlashP) {
  WriteSettings();
  // Without "/s" the window still stays hidden through the start. Showing it is left to the first
  // tick.
  env.ctx.Args = {"/p"};
  Program& p = Started();
  EXPECT_FALSE(env.windows.visible);
  p.onTick();
  EXPECT_TRUE(env.windows.visible);
  // The tick uses up the request, so a later tick does not bring back a window the user has
  // closed.
  EXPECT_FALSE(p.ShowWindowAtStart());
  EXPECT_FALSE(env.app.terminated);

  env.dir.write("Installer.Flg", "");
  p.onTick();
  EXPECT_TRUE(env.app.terminated);
  // Deleting the flag matters as much as ending: left behind, it would end the next run too.
  EXPECT_FALSE(fs::exists(env.dir.file("Installer.Flg")));
  EXPECT_EQ(p.TimerTicks(), 2);
}

TEST_F(ProgramRun, TheDailyStepsWaitForASendAndThenRunOnce) {
  WriteSettings();
  Program& p = Started();
  // Switched on after the start, because the settings file has tips off. The tip counted below
  // then has to come from the daily steps.
  env.ctx.settings.tipEnabled = true;
  const auto tipsBefore = env.windows.tips->size();
  p.SetTimerTicks(14400);
  env.ctx.SendInProgress = true;
  p.onTick();
  EXPECT_EQ(p.TimerTicks(), 14401);  // counted, nothing done
  EXPECT_FALSE(Logged("Log trimmed") && p.TimerTicks() == 0);
  // The steps run from 14401 although they were held back at the tick before, so a count past the
  // mark works as well as one that meets it exactly.
  env.ctx.SendInProgress = false;
  p.onTick();
  // The return to 0 is what makes the steps run once, since counting has to begin again before
  // they fall due.
  EXPECT_EQ(p.TimerTicks(), 0);
  EXPECT_EQ(env.logLines().back(), "Log trimmed");
  EXPECT_GT(env.windows.tips->size(), tipsBefore);
}

struct InstanceCase {
  const char* name;
  bool flag, otherRunning;
  InstanceDecision decision;
};

class Instances : public ::testing::TestWithParam<InstanceCase> {};

TEST_P(Instances, OnlyTheFlagLetsASecondCopyRun) {
  test::FakeEnv env;
  if (GetParam().flag) env.dir.write("AllowDuplicateInstance.Flg", "\r");
  EXPECT_EQ(DecideInstance(env.ctx, GetParam().otherRunning), GetParam().decision);
  // Checked for each row: a flag is consumed whatever the decision, so it lets one start through
  // and not the ones after it.
  EXPECT_FALSE(fs::exists(env.dir.file("AllowDuplicateInstance.Flg")));
}

INSTANTIATE_TEST_SUITE_P(
    Program, Instances,
    ::testing::Values(InstanceCase{"Alone", false, false, InstanceDecision::Run},
                      InstanceCase{"Second", false, true, InstanceDecision::EndNow},
                      InstanceCase{"Restarted", true, true, InstanceDecision::Run},
                      InstanceCase{"FlagLeftOver", true, false, InstanceDecision::Run}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ProgramRun, ARestartSavesTheListsAndFreesTheLockBeforeTheNewCopyStarts) {
  WriteSettings();
  // A lone 0xE9 byte is not valid UTF-8, so the comparison of arguments below holds only if they
  // are handed on byte for byte.
  env.ctx.Args = {"/p", "caf\xe9"};
  Program& p = Started();
  p.core().lists().queue.push_back("http://waiting.example/");
  // What the new copy would find when it starts.
  std::string queueAtStart;
  std::vector<std::string> lockAtStart;
  ASSERT_TRUE(env.ctx.BeforeRestart);
  const auto before = env.ctx.BeforeRestart;
  // The program's own hook is copied first, since this assignment replaces it. It runs before the
  // snapshot, so the queue file and the lock are seen as the new copy would meet them.
  env.ctx.BeforeRestart = [&] {
    before();
    queueAtStart = env.dir.read("Queue.Dat");
    lockAtStart = instance;
  };
  EXPECT_TRUE(RestartProgram(env.ctx));
  EXPECT_EQ(queueAtStart, "http://waiting.example/\r\n");
  EXPECT_EQ(lockAtStart, std::vector<std::string>{"release"});
  ASSERT_EQ(env.process.started.size(), 1u);
  EXPECT_EQ(env.process.started[0].program, env.ctx.ProgramFile);
  EXPECT_EQ(env.process.started[0].args, env.ctx.Args);
  EXPECT_TRUE(env.app.terminated);
  // ShutDown differs from Shutdown by one capital letter: this one asks whether the end has come,
  // the other brings it about.
  EXPECT_TRUE(p.ShutDown());
}

TEST_F(ProgramRun, ARestartThatCannotStartKeepsThisCopyRunning) {
  WriteSettings();
  Program& p = Started();
  env.process.startResult = false;
  EXPECT_FALSE(RestartProgram(env.ctx));
  // The lock was released before the attempt, as in a restart that succeeds, so the failure has to
  // take it back for the copy that goes on.
  EXPECT_EQ(instance, (std::vector<std::string>{"release", "retake"}));
  EXPECT_FALSE(fs::exists(env.dir.file("AllowDuplicateInstance.Flg")));
  EXPECT_FALSE(env.app.terminated);
  EXPECT_FALSE(p.ShutDown());
  EXPECT_TRUE(p.clipboardWatch().Watching());
  // The lists are still saved at the end.
  p.core().lists().queue.push_back("http://after.example/");
  // The save made before the failed restart must not count as the final one, or the request added
  // since would be lost.
  p.Shutdown();
  EXPECT_EQ(env.dir.read("Queue.Dat"), "http://after.example/\r\n");
}

TEST_F(ProgramRun, AnEventThatThrowsIsReportedAndTheProgramGoesOn) {
  WriteSettings();
  Program& p = Started();
  p.Event(kSettingsWindowPlace, [] { throw std::runtime_error("broken"); });
  ASSERT_FALSE(env.dialogs.shown.empty());
  EXPECT_NE(env.dialogs.shown.back().text.find("Error in TfrmProps."), std::string::npos);
  EXPECT_NE(env.dialogs.shown.back().text.find("UH broken"), std::string::npos);
  bool ran = false;
  // The exception stopped inside Event, so a second event has to run as usual.
  p.Event(kSettingsWindowPlace, [&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(ProgramRun, TheJoinerHidesTheMainWindowAndShowsItAgainAfterwards) {
  WriteSettings();
  Program& p = Started();
  env.windows.visible = true;
  // The start has already emptied the clipboard once, so a comparison with zero would prove
  // nothing about the joiner.
  const int clearsBefore = env.clipboard.clears;
  p.Event(kSettingsWindowPlace, [&] { p.onJoiner(); });
  EXPECT_TRUE(env.windows.visible);
  EXPECT_GT(env.clipboard.clears, clearsBefore);  // waiting for part 1 on a fresh clipboard
}

// The joiner saves where the settings file's DownloadFolder says, else into the program
// folder's downloads (a program folder of its own).
TEST_F(ProgramRun, TheJoinersFolderIsTheSettingsDownloadFolder) {
  WriteSettings();
  Program& p = Started();
  EXPECT_EQ(p.DownloadsDir(), env.dir.file("downloads/"));
  ini::WritePrivateProfileString("General", "DownloadFolder", env.dir.file("in"),
                                 env.ctx.settingsFile());
  // p dangles from here on. The folder is checked on a newly built program that starts with the
  // changed file, and "in" comes back as "in/" with its closing slash added.
  program.reset();
  Program& again = Started();
  EXPECT_EQ(again.DownloadsDir(), env.dir.file("in/"));
}

TEST_F(ProgramRun, TheTipsBoxIsStoredAtOnce) {
  WriteSettings();
  Program& p = Started();
  // Sets the box the way the view would and then calls the handler, which reads the box. Assigning
  // the field alone stores nothing.
  p.props().showTipsBox.checked = true;
  p.onShowTipsClicked();
  EXPECT_TRUE(env.ctx.settings.tipEnabled);
  EXPECT_EQ(ini::GetPrivateProfileInt("General", "TipEnabled", -1, env.ctx.settingsFile()), 1);
}

TEST_F(ProgramRun, ASecondCopyAskingForTheWindowGetsItCentred) {
  WriteSettings();
  Program& p = Started();
  p.ShowMainWindow();
  EXPECT_TRUE(env.windows.visible);
  EXPECT_EQ(env.windows.left, (1024 - 640) / 2);
  EXPECT_EQ(env.windows.top, (768 - 342) / 2);
}

// The tray's mailbox: read at the start over its connection, then waited on with IDLE over
// another; a tick only looks at the IDLE, news makes the next tick read the mailbox again
// (the IDLE going on), and the end says DONE and LOGOUT to the server.
TEST_F(ProgramRun, TheMailboxIsReadAtStartThenWaitedOnWithIdleUntilTheEnd) {
  WriteSettings();
  env.dir.write("config/ZORVIK.INI",
                env.dir.read("config/ZORVIK.INI") +
                    "[Mailbox]\r\nServer=imap.example.net\r\nSecurity=none\r\nCheck=5\r\n");
  constexpr const char* kGreeting = "* PREAUTH [CAPABILITY IMAP4rev1 IDLE] ready\r\n";
  constexpr const char* kFolder = "* 0 EXISTS\r\n* OK [UIDVALIDITY 9] ok\r\n$T OK done\r\n";
  // One socket for reading and one for waiting. Both are locals that go before the fixture's
  // program, so the test calls Shutdown while they still exist.
  test::FakeSocket mailSocket, idleSocket;
  test::ScriptedServer mailServer(mailSocket), idleServer(idleSocket);
  // Scripts one complete reading, from greeting to LOGOUT. A reading uses its script up, so this
  // is called again before the next one is due. PREAUTH means already logged in, so no LOGIN is
  // scripted.
  const auto scriptReading = [&] {
    mailSocket.replyRaw(kGreeting);
    mailServer.on("SELECT", kFolder)
        .on("UID SEARCH ALL", "* SEARCH\r\n$T OK\r\n")
        .on("LOGOUT", "* BYE\r\n$T OK\r\n");
  };
  scriptReading();
  idleSocket.replyRaw(kGreeting);
  idleServer.on("EXAMINE", kFolder).on("IDLE", "+ idling\r\n");
  // The sockets must be in place before Start, which already makes the first reading.
  Make().SetMailboxSocket(&mailSocket, &idleSocket);
  program->Start();
  ASSERT_TRUE(mailServer.done());
  ASSERT_TRUE(idleServer.done());
  EXPECT_TRUE(program->mailbox().Idling());

  for (int i = 0; i < 60; ++i) program->onTick();  // the Check minutes pass: IDLE rules
  EXPECT_EQ(
      std::count(mailSocket.calls.begin(), mailSocket.calls.end(), "connect imap.example.net 143"),
      1);

  scriptReading();
  // An unasked EXISTS is how an IMAP server announces mail to a waiting client. The reading is
  // scripted first because the next tick carries it out.
  idleSocket.replyRaw("* 1 EXISTS\r\n");
  program->onTick();
  EXPECT_TRUE(mailServer.done());
  EXPECT_EQ(
      std::count(mailSocket.calls.begin(), mailSocket.calls.end(), "connect imap.example.net 143"),
      2);
  EXPECT_EQ(
      std::count(idleSocket.calls.begin(), idleSocket.calls.end(), "connect imap.example.net 143"),
      1);
  EXPECT_TRUE(program->mailbox().Idling());

  // A client ends IDLE with DONE and can send its next command only after that, hence LOGOUT
  // second.
  idleServer.on("DONE", "$T OK\r\n").on("LOGOUT", "* BYE\r\n$T OK\r\n");
  program->Shutdown();
  EXPECT_TRUE(idleServer.done());
  EXPECT_FALSE(idleSocket.isOpen());
  EXPECT_FALSE(program->mailbox().Idling());
}

}  // namespace
}  // namespace zorvik
