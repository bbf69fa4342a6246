// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/mailwatch.h"
#include "core/context.h"
#include "fakes/fakenotifier.h"
#include "fakes/fakes.h"

namespace zorvik {
namespace {

using Strings = std::vector<std::string>;

class MailWatchTest : public testing::Test {
 protected:
  MailWatchTest() { env.ctx.ports.notifier = &notifier; }
  test::FakeEnv env;
  test::FakeNotifier notifier;
};

TEST_F(MailWatchTest, EachSavedFileIsToldByNameAndFolder) {
  MailboxWatch watch(env.ctx, [] {
    FetchReport r;
    r.saved = {{"/home/me/downloads/a.zip", "s1"}, {"/home/me/downloads/b (2).pdf", "s2"}};
    return r;
  });
  watch.Check();
  EXPECT_EQ(notifier.shown, (Strings{"saved a.zip in /home/me/downloads",
                                     "saved b (2).pdf in /home/me/downloads"}));
  EXPECT_FALSE(watch.Down());
}

// A check asked for during one (a window message handled while the socket waits) is not
// run inside it, but once after it.
TEST_F(MailWatchTest, ACheckIsNeverReEntered) {
  int depth = 0, most = 0, runs = 0;
  MailboxWatch* self = nullptr;
  MailboxWatch watch(env.ctx, [&] {
    ++runs;
    most = std::max(most, ++depth);
    if (runs == 1) {
      self->Check();
      self->Check();
    }
    --depth;
    return FetchReport{};
  });
  self = &watch;
  watch.Check();
  EXPECT_EQ(most, 1);
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(watch.Checking());
}

// Down at every check: told once per run, in the log and by one notice; a check that goes
// through clears Down but tells nothing.
TEST_F(MailWatchTest, AMailboxThatIsDownIsToldOnce) {
  bool down = true;
  MailboxWatch watch(env.ctx, [&down]() -> FetchReport {
    if (down) throw MailboxError(MailboxError::Kind::Connection, "no connection to imap.x:993");
    return {};
  });
  for (int i = 0; i < 3; ++i) watch.Check();
  EXPECT_TRUE(watch.Down());
  EXPECT_EQ(notifier.shown,
            (Strings{"notify Zorvik | The mailbox cannot be read: no connection to imap.x:993"}));
  down = false;
  watch.Check();
  EXPECT_FALSE(watch.Down());
  down = true;
  watch.Check();
  EXPECT_EQ(notifier.shown.size(), 1u);
  std::size_t logged = 0;
  for (const std::string& line : env.logLines())
    logged += line.find("Mailbox: no connection") != std::string::npos;
  EXPECT_EQ(logged, 1u);
}

// "Tell me with desktop notifications" off: neither a saved file nor a mailbox that is down
// is told on the desktop; the log still has both.
TEST_F(MailWatchTest, WithoutThePreferenceNothingIsToldOnTheDesktop) {
  env.ctx.settings.desktopNotifications = false;
  bool down = false;
  MailboxWatch watch(env.ctx, [&down]() -> FetchReport {
    if (down) throw MailboxError(MailboxError::Kind::Connection, "no connection to imap.x:993");
    FetchReport r;
    r.saved = {{"/home/me/downloads/a.zip", "s1"}};
    return r;
  });
  watch.Check();
  down = true;
  watch.Check();
  EXPECT_TRUE(notifier.shown.empty());
  const std::vector<std::string> lines = env.logLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Received: /home/me/downloads/a.zip"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Mailbox: no connection to imap.x:993"),
            lines.end());
}

// Whoever lists the store hears of each check once it is done: after one that saved, one
// that failed, and one that threw past the watch; a check asked for inside one runs first.
TEST_F(MailWatchTest, EachCheckIsHeardWhenItIsDone) {
  int reads = 0;
  std::vector<int> heard;  // the reads done when each was heard
  MailboxWatch* self = nullptr;
  MailboxWatch watch(env.ctx, [&]() -> FetchReport {
    ++reads;
    if (reads == 1) self->Check();
    if (reads == 3) throw MailboxError(MailboxError::Kind::Connection, "refused");
    if (reads == 4) throw std::runtime_error("unforeseen");
    return {};
  });
  self = &watch;
  watch.Checked = [&] {
    EXPECT_FALSE(watch.Checking());
    heard.push_back(reads);
  };
  watch.Check();
  watch.Check();
  EXPECT_THROW(watch.Check(), std::runtime_error);
  EXPECT_EQ(heard, (std::vector<int>{2, 3, 4}));
}

// A server's IDLE as the watch sees it: offered or not, and what each look finds.
struct ScriptedWait {
  bool offered = true;
  std::function<bool()> look = [] { return false; };
  int starts = 0, polls = 0, stops = 0;
  std::string startFailure;  // start throws this, when set

  MailboxWait hooks() {
    return {[this] {
              ++starts;
              if (!startFailure.empty())
                throw MailboxError(MailboxError::Kind::Refused, startFailure);
              return offered;
            },
            [this] {
              ++polls;
              return look();
            },
            [this] { ++stops; }};
  }
};

class MailWaitTest : public MailWatchTest {
 protected:
  MailWaitTest() { env.ctx.settings.mailbox.check = 2; }  // 20 ticks
  void ticks(int n) {
    for (int i = 0; i < n; ++i) watch.Tick();
  }
  int reads = 0, readsInLook = 0;
  bool down = false, looking = false;
  ScriptedWait wait;
  MailboxWatch watch{env.ctx,
                     [this]() -> FetchReport {
                       ++reads;
                       readsInLook += looking;
                       if (down) throw MailboxError(MailboxError::Kind::Connection, "gone");
                       return {};
                     },
                     wait.hooks()};
};

// Where IDLE is offered, the Check minutes do not apply: news told, or a request that went
// out, makes the next tick check, and the IDLE begins again after each check.
TEST_F(MailWaitTest, WithIdleNewsOrASentRequestChecksAtTheNextTick) {
  watch.Check();
  ASSERT_TRUE(watch.Idling());
  ticks(60);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(wait.polls, 60);
  wait.look = [] { return true; };
  ticks(1);
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(wait.starts, 2);
  wait.look = [] { return false; };
  ++env.ctx.settings.requestCount;
  ticks(1);
  EXPECT_EQ(reads, 3);
  ticks(5);
  EXPECT_EQ(reads, 3);
}

// No IDLE (not offered, or it could not begin): a check every Check minutes, and a failure
// to begin is logged once, with no notice: the mailbox itself was read.
TEST_F(MailWaitTest, WithoutIdleTheCheckMinutesRule) {
  for (const bool fails : {false, true}) {
    wait.offered = false;
    if (fails) wait.startFailure = "the server said: NO [LIMIT] too many";
    const int before = reads;
    watch.Check();
    EXPECT_FALSE(watch.Idling());
    ticks(19);
    EXPECT_EQ(reads, before + 1);
    ticks(1);
    EXPECT_EQ(reads, before + 2);
    ticks(40);
    EXPECT_EQ(reads, before + 4);
    EXPECT_EQ(wait.polls, 0);
  }
  std::size_t logged = 0;
  for (const std::string& line : env.logLines())
    logged += line.find("Mailbox: no wait for new mail: the server said: NO [LIMIT]") !=
              std::string::npos;
  EXPECT_EQ(logged, 1u);
  EXPECT_TRUE(notifier.shown.empty());
}

// A lost IDLE (the server went away) is a check at once: while the mailbox is down there is
// no IDLE (what was left of it is ended), the Check minutes rule, and the failure is told
// once.
TEST_F(MailWaitTest, ALostIdleChecksAtOnceAndTheDownMailboxIsToldOnce) {
  watch.Check();
  wait.look = []() -> bool {
    throw MailboxError(MailboxError::Kind::Connection, "the server closed the connection");
  };
  down = true;
  ticks(1);
  EXPECT_EQ(reads, 2);
  EXPECT_TRUE(watch.Down());
  EXPECT_FALSE(watch.Idling());
  EXPECT_EQ(wait.starts, 1);
  EXPECT_EQ(wait.stops, 1);  // nothing of it is held while the mailbox is down
  ticks(40);
  EXPECT_EQ(reads, 4);
  EXPECT_EQ(wait.polls, 1);
  EXPECT_EQ(notifier.shown, (Strings{"notify Zorvik | The mailbox cannot be read: gone"}));
  down = false;
  wait.look = [] { return false; };
  ticks(20);
  EXPECT_EQ(reads, 5);
  EXPECT_TRUE(watch.Idling());
  EXPECT_EQ(wait.starts, 2);
}

// The tray menu's Check Mail heard while a look waits runs after it, not inside it.
TEST_F(MailWaitTest, ACheckAskedDuringALookRunsAfterIt) {
  watch.Check();
  wait.look = [&] {
    looking = true;
    watch.Check();
    looking = false;
    return false;
  };
  ticks(1);
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(readsInLook, 0);
  EXPECT_TRUE(watch.Idling());
}

// Stopped (the program ends): the IDLE is ended and nothing checks or looks any more, until
// a failed restart resumes, which checks at the next tick.
TEST_F(MailWaitTest, StopEndsTheIdleAndNothingFollowsUntilResumed) {
  watch.Check();
  watch.Stop();
  EXPECT_EQ(wait.stops, 1);
  watch.Check();
  ++env.ctx.settings.requestCount;
  ticks(100);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(wait.polls, 0);
  watch.Resume();
  ticks(1);
  EXPECT_EQ(reads, 2);
  EXPECT_TRUE(watch.Idling());
}

}  // namespace
}  // namespace zorvik
