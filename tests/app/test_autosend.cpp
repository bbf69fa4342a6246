// SPDX-License-Identifier: MIT
// The queue sending itself over the fake socket and clock: what is tried again and when, what
// the user is shown of it, and the tool tip.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/autosend.h"
#include "app/dispatch.h"
#include "app/props.h"
#include "app/sender.h"
#include "fakes/fakenotifier.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "mail/smtp.h"
#include "shipped_program.h"

namespace zorvik {
namespace {

constexpr char kNotice[] = "label The SMTP server cannot be reached; Zorvik will keep trying";

class AutoSend : public ::testing::Test, public test::SendingRoad {
 protected:
  void SetUp() override {
    test::SetUpShippedProgram(env, core);
    lists.Load();
    settings.smtp.server = ParseServerAddress("smtp.example.net:2525");
    env.ctx.ports.taskIcon = &env.taskIcon;
    env.ctx.ports.notifier = &notifier;
    lists.AppendToQueue("http://example.com/a.html");
    lists.AppendToQueue("http://example.com/b.html");
  }
  // Ticks of six seconds over the given time.
  void Run(double seconds) {
    for (double t = 0; t < seconds; t += 6) {
      env.clock.advanceSeconds(6);
      autoSend.onTick();
    }
  }
  int Notices() const {
    const auto& e = env.windows.progress->events;
    return static_cast<int>(std::count(e.begin(), e.end(), kNotice));
  }
  std::size_t Connects() const {
    return static_cast<std::size_t>(
        std::count_if(socket.calls.begin(), socket.calls.end(),
                      [](const std::string& c) { return c.rfind("connect ", 0) == 0; }));
  }

  test::FakeNotifier notifier;
  QueueAutoSend autoSend{env.ctx, core};
};

TEST_F(AutoSend, ALostServerIsTriedOnTheScheduleQuietlyUntilTheQueueGoes) {
  socket.connectFailure = SocketError::Kind::Refused;
  autoSend.ArmAtStart();
  autoSend.onTick();
  EXPECT_EQ(Connects(), 1u);
  EXPECT_TRUE(env.dialogs.shown.empty()) << env.dialogs.shown[0].text;
  EXPECT_EQ(Notices(), 1);
  EXPECT_EQ(env.taskIcon.tip, "Zorvik: 2 requests waiting, next try 12:00");  // 30 s on
  Run(24);
  EXPECT_EQ(Connects(), 1u) << "before the 30 s";
  Run(12);
  EXPECT_EQ(Connects(), 2u);
  Run(60 + 6);
  EXPECT_EQ(Connects(), 3u) << "a minute after the second";
  EXPECT_EQ(Notices(), 1) << "one notice a run";
  EXPECT_TRUE(env.dialogs.shown.empty());

  socket.connectFailure.reset();
  socket.scriptHappyPath();
  socket.scriptHappyPath();
  Run(120 + 6);
  EXPECT_TRUE(lists.queue.empty());
  EXPECT_EQ(env.dir.read("Queue.Dat"), "");
  EXPECT_EQ(lists.history.size(), 2u);
  EXPECT_EQ(env.taskIcon.tip, "Zorvik");
  EXPECT_EQ(notifier.shown, std::vector<std::string>{"notify Zorvik | 2 queued requests sent"});
  // Nothing waits: nothing more is tried.
  Run(3600);
  EXPECT_EQ(Connects(), 5u);
}

TEST_F(AutoSend, ARefusalForGoodIsReportedOnceAndNotTriedAgain) {
  socket.reply("220 ready");
  socket.reply("250 hello");
  socket.reply("250 ok");
  socket.reply("550 no such user");
  socket.reply("221 bye");
  autoSend.ArmAtStart();
  autoSend.onTick();
  ASSERT_EQ(env.dialogs.shown.size(), 1u);
  EXPECT_NE(env.dialogs.shown[0].text.find("550 no such user"), std::string::npos);
  Run(4 * 3600);
  EXPECT_EQ(Connects(), 1u);
  EXPECT_EQ(lists.queue.size(), 2u);
  EXPECT_EQ(Notices(), 0);
  EXPECT_EQ(env.taskIcon.tip, "Zorvik: 2 requests waiting");
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(notifier.shown[0].rfind("notify Zorvik: a queued request failed | ", 0), 0u);
  EXPECT_NE(notifier.shown[0].find("550 no such user"), std::string::npos);
}

TEST_F(AutoSend, ARequestThatGoesThroughStartsTheWaitsOver) {
  socket.connectFailure = SocketError::Kind::TimedOut;
  autoSend.ArmAtStart();
  autoSend.onTick();
  Run(30 + 60 + 120 + 12);  // three more failures: the next wait is 8 minutes
  ASSERT_EQ(Connects(), 4u);
  ASSERT_EQ(autoSend.schedule().failures(), 4u);
  // A new request goes through; the queue after it fails again, and waits 30 s only.
  socket.connectFailure.reset();
  socket.scriptHappyPath();
  settings.confirm = 2;
  dispatch.DispatchURL("http://example.com/new.html");
  EXPECT_EQ(autoSend.schedule().failures(), 1u);
  EXPECT_TRUE(notifier.shown.empty()) << "an ordinary request that went through";
  const std::size_t connects = Connects();
  Run(24);
  EXPECT_EQ(Connects(), connects);
  Run(12);
  EXPECT_EQ(Connects(), connects + 1);
}

TEST_F(AutoSend, WithoutThePreferenceNoNotification) {
  settings.desktopNotifications = false;
  socket.scriptHappyPath();
  socket.scriptHappyPath();
  autoSend.ArmAtStart();
  autoSend.onTick();
  EXPECT_TRUE(lists.queue.empty());
  EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(AutoSend, TheNetworkBackBringsAWaitingTryForwardQuietly) {
  socket.connectFailure = SocketError::Kind::Refused;
  autoSend.ArmAtStart();
  autoSend.onTick();
  Run(6);
  ASSERT_EQ(Connects(), 1u);
  autoSend.NetworkBack();
  EXPECT_EQ(Connects(), 2u) << "at once, not 30 s after the first";
  EXPECT_TRUE(env.dialogs.shown.empty()) << env.dialogs.shown[0].text;
  EXPECT_EQ(Notices(), 1);
  EXPECT_EQ(autoSend.schedule().failures(), 2u);

  socket.connectFailure.reset();
  socket.scriptHappyPath();
  socket.scriptHappyPath();
  autoSend.NetworkBack();
  EXPECT_TRUE(lists.queue.empty());
  EXPECT_EQ(env.dir.read("Queue.Dat"), "");
  EXPECT_EQ(lists.history.size(), 2u);
  EXPECT_EQ(notifier.shown, std::vector<std::string>{"notify Zorvik | 2 queued requests sent"});
  const std::size_t connects = Connects();
  autoSend.NetworkBack();
  EXPECT_EQ(Connects(), connects) << "nothing waits any more";
}

// The network back makes no try where the tick would make none, and none inside a try.
enum class Quiet { RefusedForGood, SwitchedOff, QueueEmptied, DuringATry };
struct QuietCase {
  const char* name;
  Quiet how;
};

class NetworkBackQuiet : public AutoSend, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(NetworkBackQuiet, NothingIsTried) {
  const Quiet how = GetParam().how;
  if (how == Quiet::RefusedForGood) {
    for (const char* r : {"220 ready", "250 hello", "250 ok", "550 no such user", "221 bye"})
      socket.reply(r);
  } else {
    socket.connectFailure = SocketError::Kind::Refused;
  }
  if (how == Quiet::DuringATry) socket.onWait = [this] { autoSend.NetworkBack(); };
  autoSend.ArmAtStart();
  autoSend.onTick();
  ASSERT_EQ(Connects(), 1u);
  const std::size_t reports = env.dialogs.shown.size();
  if (how == Quiet::SwitchedOff) settings.sendQueueByItself = false;
  if (how == Quiet::QueueEmptied) lists.queue.clear();
  if (how != Quiet::DuringATry) autoSend.NetworkBack();
  EXPECT_EQ(Connects(), 1u);
  EXPECT_EQ(env.dialogs.shown.size(), reports);
}

INSTANTIATE_TEST_SUITE_P(Cases, NetworkBackQuiet,
                         ::testing::Values(QuietCase{"RefusedForGood", Quiet::RefusedForGood},
                                           QuietCase{"SwitchedOff", Quiet::SwitchedOff},
                                           QuietCase{"QueueEmptied", Quiet::QueueEmptied},
                                           QuietCase{"DuringATry", Quiet::DuringATry}),
                         [](const testing::TestParamInfo<QuietCase>& row) {
                           return std::string(row.param.name);
                         });

TEST_F(AutoSend, SwitchedOffNothingIsTried) {
  settings.sendQueueByItself = false;
  socket.connectFailure = SocketError::Kind::Refused;
  autoSend.ArmAtStart();
  Run(3600);
  EXPECT_EQ(Connects(), 0u);
}

}  // namespace
}  // namespace zorvik
