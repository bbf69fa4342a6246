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

}  // namespace
}  // namespace zorvik
