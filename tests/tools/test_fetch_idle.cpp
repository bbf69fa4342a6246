// SPDX-License-Identifier: MIT
// The tray program's wait for new mail (MailboxIdle) against a scripted server on the fake
// socket: the IDLE kept across checks, renewed in time, and ended quickly.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "mail/scripted_server.h"
#include "tools/fetch.h"

namespace zorvik {
namespace {

using Strings = std::vector<std::string>;

// Logged in by the connection itself: the session, not the login, is the point here.
constexpr const char* kGreeting = "* PREAUTH [CAPABILITY IMAP4rev1 IDLE] ready\r\n";
constexpr const char* kExamined =
    "* 2 EXISTS\r\n* OK [UIDVALIDITY 7] ok\r\n$T OK [READ-ONLY] Examine completed.\r\n";

struct IdleSession {
  test::FakeSocket socket;
  test::FakeClock clock;
  test::ScriptedServer server{socket};
  MailboxIdle idle{socket, clock};
  MailboxAccount account;

  IdleSession() {
    account.host = "imap.example.net";
    account.security = MailboxSecurity::None;
    socket.clock = &clock;
  }
  void scriptOpen(bool afterLogout = false) {
    if (afterLogout) {
      // The next connection's greeting, once the last one has said goodbye.
      socket.onWrite = [this, answer = socket.onWrite](const std::string& bytes) {
        answer(bytes);
        if (bytes.find(" LOGOUT") != std::string::npos) socket.replyRaw(kGreeting);
      };
    } else {
      socket.replyRaw(kGreeting);
    }
    server.on("EXAMINE \"INBOX\"", kExamined).on("IDLE", "+ idling\r\n");
  }
  long connects() const {
    return std::count_if(socket.calls.begin(), socket.calls.end(),
                         [](const std::string& c) { return c.rfind("connect", 0) == 0; });
  }
  // The commands written since the first of them, the tags left out.
  Strings commands(std::size_t from = 0) const {
    Strings out;
    const Strings lines = socket.writtenLines();
    for (std::size_t i = from; i < lines.size(); ++i)
      out.push_back(lines[i][0] == 'Z' ? lines[i].substr(lines[i].find(' ') + 1) : lines[i]);
    return out;
  }
};

// One connection across the checks: Start after a check goes on idling on it, news told
// before it taken as read; a look waits no longer than it is given; an IDLE near the
// server's limit is ended and sent anew; Stop says DONE and LOGOUT within a few seconds.
TEST(MailboxIdle, IdlesOnOneConnectionAcrossChecksAndRenewsInTime) {
  IdleSession s;
  s.scriptOpen();
  ASSERT_TRUE(s.idle.Start(s.account));
  EXPECT_TRUE(s.idle.Idling());
  EXPECT_EQ(s.commands(), (Strings{"EXAMINE \"INBOX\"", "IDLE"}));

  const double before = s.clock.mono;
  EXPECT_FALSE(s.idle.Poll());
  EXPECT_LE(s.clock.mono - before, 0.01);  // it looked, it did not wait

  s.socket.replyRaw("* 3 EXISTS\r\n");
  EXPECT_TRUE(s.idle.Poll());
  // The check has read the folder: the same IDLE goes on, for newer mail.
  ASSERT_TRUE(s.idle.Start(s.account));
  EXPECT_FALSE(s.idle.Poll());
  EXPECT_EQ(s.connects(), 1);
  EXPECT_EQ(s.commands().size(), 2u);

  s.server.on("DONE", "$T OK Idle completed.\r\n").on("IDLE", "+ idling\r\n");
  s.clock.advanceSeconds(s.idle.RenewSeconds - 1);
  EXPECT_FALSE(s.idle.Poll());
  EXPECT_EQ(s.commands().size(), 2u);
  s.clock.advanceSeconds(2);
  EXPECT_FALSE(s.idle.Poll());
  EXPECT_EQ(s.commands(2), (Strings{"DONE", "IDLE"}));

  s.server.on("DONE", "$T OK Idle completed.\r\n")
      .on("LOGOUT", "* BYE bye\r\n$T OK Logout completed.\r\n");
  const std::size_t waits = s.socket.timeouts.size();
  s.idle.Stop();
  EXPECT_FALSE(s.idle.Idling());
  EXPECT_EQ(s.commands(4), (Strings{"DONE", "LOGOUT"}));
  for (std::size_t i = waits; i < s.socket.timeouts.size(); ++i)
    EXPECT_LE(s.socket.timeouts[i], 3000);
  EXPECT_TRUE(s.server.done());
}

// Another account (the settings changed) is another session; a lost connection throws from
// Poll and the next Start connects anew; POP3, or a server without IDLE, is no wait at all.
TEST(MailboxIdle, ANewAccountOrALostConnectionStartsAnewAndWithoutIdleThereIsNone) {
  IdleSession s;
  s.scriptOpen();
  ASSERT_TRUE(s.idle.Start(s.account));
  s.server.on("DONE", "$T OK\r\n").on("LOGOUT", "* BYE\r\n$T OK\r\n");
  s.scriptOpen(true);
  s.account.port = 1143;
  ASSERT_TRUE(s.idle.Start(s.account));
  EXPECT_EQ(s.connects(), 2);
  EXPECT_EQ(s.socket.calls.back(), "connect imap.example.net 1143");

  s.socket.fail(SocketError::Kind::Closed);
  EXPECT_THROW(s.idle.Poll(), MailboxError);
  EXPECT_FALSE(s.idle.Idling());
  EXPECT_THROW(s.idle.Poll(), MailboxError);  // nothing to look at until Start

  s.socket.replyRaw("* PREAUTH [CAPABILITY IMAP4rev1] ready\r\n");
  s.server.on("LOGOUT", "* BYE\r\n$T OK\r\n");
  EXPECT_FALSE(s.idle.Start(s.account));
  EXPECT_FALSE(s.idle.Idling());
  EXPECT_EQ(s.connects(), 3);
  EXPECT_FALSE(s.idle.Start(s.account));  // known by now: no login at every check
  EXPECT_EQ(s.connects(), 3);

  MailboxAccount pop = s.account;
  pop.protocol = MailProtocol::Pop3;
  EXPECT_FALSE(s.idle.Start(pop));
  EXPECT_EQ(s.connects(), 3);
}

}  // namespace
}  // namespace zorvik
