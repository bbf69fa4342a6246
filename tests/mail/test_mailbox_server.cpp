// SPDX-License-Identifier: MIT
// The IMAP and POP3 clients over the Qt socket against a real Dovecot on loopback
// (tests/fakes/dovecot.h), with a test CA's certificate.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fakes/dovecot.h"
#include "fakes/heap.h"
#include "fakes/tlscerts.h"
#include "mail/imap.h"
#include "mail/pop3.h"
#include "posix/clock.h"
#include "qt/qtsocket.h"
#include "qt/testapp.h"

namespace zorvik {
namespace {

using Strings = std::vector<std::string>;
using Kind = MailboxError::Kind;
using test::Dovecot;

// Dovecot keeps the mail as it came (LF) and serves it with CR LF.
std::string CrLf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // A CR goes before each LF whatever precedes it, so the text given must have bare LF line
    // ends.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// With an empty body this is the header section and its closing blank line, which is what the
// header fetches are compared with. The subject also makes the Message-ID, so mails with different
// subjects have different IDs.
std::string Mail(const std::string& subject, const std::string& body) {
  return "From: robot@gateway.example\nTo: me@example.org\nSubject: " + subject +
         "\nMessage-ID: <" + subject + "@gateway.example>\n\n" + body;
}

// A body of size bytes in lines of 76, as base64 would be.
std::string LargeBody(std::size_t size) {
  std::string body;
  // The loop stops at the first line that reaches size, at most 76 bytes past it, so the 80 spare
  // bytes avoid a second allocation.
  body.reserve(size + 80);
  for (std::size_t i = 0; body.size() < size; ++i) {
    std::string line(76, static_cast<char>('A' + i % 26));
    line.replace(0, std::to_string(i).size(), std::to_string(i));
    body += line + "\n";
  }
  return body;
}

// Each test gets a Dovecot of its own, while the clients it makes share one socket and therefore
// must follow one another. The server is declared first, so it is destroyed after the socket.
class MailboxServerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { test::TestApp<QCoreApplication>("test_mailbox_server"); }

  void SetUp() override {
    // A skip or a failed ASSERT here keeps the test body from running, so the tests can rely on a
    // started server.
    if (Dovecot::Program().empty())
      GTEST_SKIP() << "dovecot is not installed (Debian's dovecot-imapd and dovecot-pop3d)";
    const test::TestCertificates& certs = test::SharedCertificates();
    ASSERT_FALSE(certs.leafSha256.empty());
    ASSERT_TRUE(dovecot.start({certs.leaf, certs.leafKey})) << dovecot.error();
  }

  // The account at the test's Dovecot, checked against the test CA.
  MailboxAccount account(MailProtocol protocol,
                         MailboxSecurity security = MailboxSecurity::StartTls) const {
    MailboxAccount a;
    a.host = "127.0.0.1";
    a.protocol = protocol;
    a.security = security;
    // Implicit TLS has ports of its own, apart from those where a session starts in plain text and
    // upgrades, so the port must be chosen together with the security.
    const bool tls = security == MailboxSecurity::Tls;
    a.port = protocol == MailProtocol::Imap ? (tls ? dovecot.imapsPort : dovecot.imapPort)
                                            : (tls ? dovecot.pop3sPort : dovecot.pop3Port);
    a.user = Dovecot::kUser;
    a.trust.caFile = test::SharedCertificates().caFile;
    return a;
  }

  // A client logged in to the INBOX.
  std::unique_ptr<ImapClient> imap(MailboxSecurity security = MailboxSecurity::StartTls) {
    auto c = std::make_unique<ImapClient>(socket, clock);
    c->Account = account(MailProtocol::Imap, security);
    c->TimeOut = 20;
    // The account must be set before this, since the login takes its server, user and trust from
    // there. Searches and fetches in turn need the folder selected after it.
    c->Login(Dovecot::kPassword);
    c->Select();
    return c;
  }
  // POP3 knows only the one mailbox, so the login alone makes it ready.
  std::unique_ptr<Pop3Client> pop3(MailboxSecurity security = MailboxSecurity::StartTls) {
    auto c = std::make_unique<Pop3Client>(socket, clock);
    c->Account = account(MailProtocol::Pop3, security);
    c->TimeOut = 20;
    c->Login(Dovecot::kPassword);
    return c;
  }
  // The files of the INBOX flagged \Seen on disk.
  std::size_t seenOnDisk() const {
    const Strings files = dovecot.mailFiles();
    return static_cast<std::size_t>(std::count_if(files.begin(), files.end(), [](const auto& f) {
      // A Maildir file name ends in ":2," and its flag letters, with S for seen. The S is sought
      // only from there on, so one in the unique part of the name does not count, and a file
      // without flags counts as unseen.
      const std::size_t info = f.find(":2,");
      return info != std::string::npos && f.find('S', info) != std::string::npos;
    }));
  }

  Dovecot dovecot;
  qt::QtSocket socket;
  posix::SystemClock clock;
};

TEST_F(MailboxServerTest, ImapListsAndReadsHeadersWithoutMarkingAnything) {
  const std::string first = dovecot.deliver(Mail("first", "one\n"));
  // A line with a single dot has no meaning in IMAP, where a mail is sent with its length, and
  // must arrive unchanged.
  const std::string second = dovecot.deliver(Mail("second", "two\n.\n..dots\n"));
  dovecot.deliver(Mail("third", "three\n"));
  auto c = imap();
  EXPECT_TRUE(c->CanIdle());
  const auto all = c->Search(ImapSearch::All);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(c->Search(ImapSearch::Unseen), all);
  std::vector<ImapHeader> headers;
  c->FetchHeaders(all, [&](const ImapHeader& h) { headers.push_back(h); });
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[1].uid, all[1]);
  EXPECT_EQ(headers[1].header, CrLf(Mail("second", "")));
  // The size is that of the whole mail as served, with CR LF, though only the header was fetched.
  EXPECT_EQ(headers[1].size, CrLf(Mail("second", "two\n.\n..dots\n")).size());
  for (const auto& h : headers) EXPECT_FALSE(h.seen);

  // BODY.PEEK: the whole mail read, and still unread.
  std::string got;
  c->FetchMessage(all[1], [&](std::string_view piece) { got.append(piece); });
  EXPECT_EQ(got, CrLf(Mail("second", "two\n.\n..dots\n")));
  c->Logout();
  EXPECT_EQ(seenOnDisk(), 0u);

  // The assignment alone would build and log in the new client before destroying the old one, so
  // the old one goes first.
  c.reset();  // one client on the socket at a time
  c = imap();
  EXPECT_EQ(c->Search(ImapSearch::Unseen), all);
  c->MarkSeen({all[1]});
  // Only the second mail changes its state. The file flags below confirm it on disk, apart from
  // the server's own answers.
  EXPECT_EQ(c->Search(ImapSearch::Unseen), (std::vector<std::uint32_t>{all[0], all[2]}));
  c->Logout();
  EXPECT_TRUE(dovecot.seen(second));
  EXPECT_FALSE(dovecot.seen(first));
  EXPECT_EQ(seenOnDisk(), 1u);
  EXPECT_EQ(dovecot.mailFiles().size(), 3u);

  c.reset();
  c = imap();
  // The folder was already selected for writing by imap(); selecting it again switches the session
  // to read-only.
  const ImapFolder again = c->Select(true);  // EXAMINE: UIDs keep, as their validity says
  EXPECT_NE(again.uidValidity, 0u);
  EXPECT_EQ(again.exists, 3u);
  EXPECT_TRUE(again.readOnly);
  EXPECT_EQ(c->Search(ImapSearch::All), all);
}

TEST_F(MailboxServerTest, ImapStreamsA16MiBMailInBoundedMemory) {
  const std::string mail = Mail("large", LargeBody(16u << 20));
  dovecot.deliver(mail);
  const std::string expected = CrLf(mail);
  auto c = imap(MailboxSecurity::Tls);
  const auto uids = c->Search(ImapSearch::All);
  ASSERT_EQ(uids.size(), 1u);
  std::size_t at = 0;
  bool same = true;
  std::size_t pieces = 0;
  // Taken after the mail and the expected text are built, so only what the fetch adds is measured.
  const std::optional<std::size_t> before = test::HeapInUse();
  std::size_t most = 0;
  c->FetchMessage(uids[0], [&](std::string_view piece) {
    // Each piece is compared in place, as collecting them would itself put 16 MiB on the heap.
    // Once a piece differs, compare is no longer called, so a position past the end of expected
    // cannot make it throw.
    same = same && expected.compare(at, piece.size(), piece) == 0;
    at += piece.size();
    ++pieces;
    if (const auto now = test::HeapInUse()) most = std::max(most, *now);
  });
  EXPECT_TRUE(same);
  EXPECT_EQ(at, expected.size());
  // Fewer pieces than this would mean that some were larger than kChunk.
  EXPECT_GE(pieces, expected.size() / MailConnection::kChunk);
  if (before) {
    // The socket's buffer and a piece at a time, never the mail.
    EXPECT_LT(most - std::min(most, *before), std::size_t{4} << 20);
  }
  EXPECT_EQ(seenOnDisk(), 0u);
}

struct TrustCase {
  const char* name;
  MailProtocol protocol;
  MailboxSecurity security;
  // Ca checks against the test CA's file and OtherCa against a different one. Pin and WrongPin use
  // no CA file, only a fingerprint: the server certificate's own or that of another certificate.
  enum Trust { Ca, Pin, WrongPin, OtherCa } trust;
  const char* says;  // "" for a login
};

class MailboxServerTrust : public MailboxServerTest,
                           public testing::WithParamInterface<TrustCase> {};

// The server's certificate is checked against the test CA or the pin, before any word of the
// login; a certificate that does not pass ends the session with the reason.
TEST_P(MailboxServerTrust, LogsInOnlyWithACertificateThatPasses) {
  const TrustCase& c = GetParam();
  const test::TestCertificates& certs = test::SharedCertificates();
  MailboxAccount a = account(c.protocol, c.security);
  // account() always fills in the test CA, so it is removed for the other cases; otherwise a pin
  // would be tried together with a CA that already fits.
  if (c.trust != TrustCase::Ca) a.trust.caFile.clear();
  if (c.trust == TrustCase::Pin) a.trust.sha256Pin = certs.leafSha256;
  if (c.trust == TrustCase::WrongPin) a.trust.sha256Pin = certs.selfSha256;
  if (c.trust == TrustCase::OtherCa) a.trust.caFile = certs.otherCaFile;
  dovecot.deliver(Mail("one", "body\n"));
  std::string error;
  Kind kind{};
  std::string transcript;
  try {
    if (c.protocol == MailProtocol::Imap) {
      ImapClient client(socket, clock);
      client.Account = a;
      client.TimeOut = 20;
      client.Login(Dovecot::kPassword);
      client.Select();
      EXPECT_EQ(client.Search(ImapSearch::All).size(), 1u);
      transcript = client.Transcript();
    } else {
      Pop3Client client(socket, clock);
      client.Account = a;
      client.TimeOut = 20;
      client.Login(Dovecot::kPassword);
      EXPECT_EQ(client.Uidl().size(), 1u);
      transcript = client.Transcript();
    }
  } catch (const MailboxError& e) {
    error = e.what();
    kind = e.kind();
  }
  // An empty says marks a row that must log in. The server's log is checked in both branches, so
  // the result does not rest on the client's word: a refused certificate must leave no login
  // there.
  if (*c.says == 0) {
    EXPECT_EQ(error, "");
    EXPECT_NE(dovecot.log().find("Login: user=<me@example.org>"), std::string::npos);
    EXPECT_NE(dovecot.log().find(", TLS"), std::string::npos) << dovecot.log();
  } else {
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(kind, Kind::Tls);
    EXPECT_EQ(dovecot.log().find("Login: user="), std::string::npos) << dovecot.log();
  }
  // In the rows that log in, the transcript covers the whole session, and the password must not
  // appear in it.
  EXPECT_EQ(transcript.find(Dovecot::kPassword), std::string::npos) << transcript;
}

using enum MailProtocol;
using enum Security;
using enum TrustCase::Trust;

// Both protocols and both ways into TLS appear among the accepted and the refused rows. A wrong
// pin and a foreign CA fail with different texts, so the user can tell which setting to look at.
INSTANTIATE_TEST_SUITE_P(
    Table, MailboxServerTrust,
    testing::Values(TrustCase{"ImapStartTlsWithTheCa", Imap, StartTls, Ca, ""},
                    TrustCase{"ImapTlsWithTheCa", Imap, Tls, Ca, ""},
                    TrustCase{"ImapStartTlsWithThePin", Imap, StartTls, Pin, ""},
                    TrustCase{"ImapTlsWithAWrongPin", Imap, Tls, WrongPin, "not the pinned one"},
                    TrustCase{"ImapStartTlsWithAnotherCa", Imap, StartTls, OtherCa,
                              "the secure connection failed"},
                    TrustCase{"Pop3StartTlsWithTheCa", Pop3, StartTls, Ca, ""},
                    TrustCase{"Pop3TlsWithThePin", Pop3, Tls, Pin, ""},
                    TrustCase{"Pop3StartTlsWithAWrongPin", Pop3, StartTls, WrongPin,
                              "not the pinned one"}),
    [](const testing::TestParamInfo<TrustCase>& row) { return std::string(row.param.name); });

class MailboxServerLogin : public MailboxServerTest,
                           public testing::WithParamInterface<MailProtocol> {};

// A case for each protocol: a second failed login from the address would wait out Dovecot's
// penalty.
TEST_P(MailboxServerLogin, AWrongPasswordGivesTheServersReason) {
  std::string error;
  try {
    if (GetParam() == Imap) {
      ImapClient c(socket, clock);
      c.Account = account(Imap);
      c.Login("guess");
    } else {
      Pop3Client c(socket, clock);
      c.Account = account(Pop3);
      c.Login("guess");
    }
  } catch (const MailboxError& e) {
    EXPECT_EQ(e.kind(), Kind::Login);
    error = e.what();
  }
  // The server's line follows the prefix as it came, less the IMAP tag. Had the login passed,
  // error would still be empty and this would fail.
  EXPECT_EQ(error, GetParam() == Imap
                       ? "the server said: NO [AUTHENTICATIONFAILED] Authentication failed."
                       : "the server said: -ERR [AUTH] Authentication failed.");
}

INSTANTIATE_TEST_SUITE_P(Table, MailboxServerLogin, testing::Values(Imap, Pop3),
                         [](const testing::TestParamInfo<MailProtocol>& row) {
                           // The protocol's name becomes part of the test name, which may hold
                           // only letters, digits and underscores.
                           return std::string(ProtocolName(row.param));
                         });

TEST_F(MailboxServerTest, AConnectionDroppedMidMailIsToldSo) {
  // Large enough that most of the mail is still on the server when the first piece arrives, so the
  // kill falls in the middle of it.
  const std::string mail = Mail("large", LargeBody(24u << 20));
  dovecot.deliver(mail);
  for (const MailProtocol protocol : {Imap, Pop3}) {
    std::size_t got = 0;
    std::string error;
    const auto drop = [&](std::string_view piece) {
      // Only the first piece finds got at 0, so the process is killed once. SIGKILL leaves it no
      // time to end the session properly.
      if (got == 0) ::kill(dovecot.lastMailProcess(), SIGKILL);
      got += piece.size();
    };
    try {
      if (protocol == Imap) {
        // The client lives only in this block, so the socket is free again for the POP3 round.
        auto c = imap();
        c->FetchMessage(c->Search(ImapSearch::All).at(0), drop);
      } else {
        auto c = pop3();
        c->Retrieve(1, drop);
      }
    } catch (const MailboxError& e) {
      error = e.what();
      EXPECT_EQ(e.kind(), Kind::Connection);
    }
    EXPECT_NE(error.find("the connection was lost in the middle of the mail"), std::string::npos)
        << ProtocolName(protocol) << ": " << error;
    // mail.size() counts LF line ends and the served mail is longer by its CRs, so staying below
    // it proves the mail was cut short.
    EXPECT_LT(got, mail.size());
  }
}

TEST_F(MailboxServerTest, ImapIdleSeesANewMailWithinSeconds) {
  dovecot.deliver(Mail("old", "body\n"));
  auto c = imap();
  ASSERT_EQ(c->Search(ImapSearch::All).size(), 1u);
  // Qt runs the timer from its event loop, so the delivery happens while Idle below is waiting,
  // not before it.
  QTimer::singleShot(500, [&] { dovecot.deliver(Mail("new", "body\n")); });
  QElapsedTimer timer;
  timer.start();
  EXPECT_TRUE(c->Idle(60));
  // Far less than the time given to Idle, so it was the new mail that ended the wait.
  EXPECT_LT(timer.elapsed(), 10000);
  EXPECT_EQ(c->Search(ImapSearch::All).size(), 2u);
  // Nothing new: the IDLE ends at its time, and the session goes on.
  timer.restart();
  EXPECT_FALSE(c->Idle(2));
  // The bound is below the two seconds asked for, to allow for coarse timers.
  EXPECT_GE(timer.elapsed(), 1500);
  EXPECT_EQ(c->Search(ImapSearch::Unseen).size(), 2u);
}

TEST_F(MailboxServerTest, Pop3UidsStayAcrossSessionsAndNothingIsDeleted) {
  dovecot.deliver(Mail("first", "one\n"));
  // POP3 ends a mail with a line of one dot and doubles a dot at the start of a line: "." travels
  // as ".." and "..two" as "...two". The client must undo this and not stop at the first dot.
  const std::string dotted = Mail("second", "two\n.\n.hidden\n..two\n.\nend\n");
  dovecot.deliver(dotted);
  Strings before;
  {
    auto c = pop3();
    const Pop3Stat stat = c->Stat();
    EXPECT_EQ(stat.count, 2u);
    // Message numbers hold for one session only; the UIDs are what can be compared with the next
    // one.
    for (const auto& u : c->Uidl()) before.push_back(u.uid);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(c->Top(1), CrLf(Mail("first", "")));
    std::string got;
    c->Retrieve(2, [&](std::string_view piece) { got.append(piece); });
    EXPECT_EQ(got, CrLf(dotted));
    // A POP3 server carries out deletions at QUIT, so the files are counted only after both
    // sessions have quit.
    c->Quit();
  }
  dovecot.deliver(Mail("third", "three\n"));
  auto c = pop3(MailboxSecurity::Tls);
  const auto after = c->Uidl();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].uid, before[0]);
  EXPECT_EQ(after[1].uid, before[1]);
  EXPECT_NE(after[2].uid, before[1]);
  c->Quit();
  EXPECT_EQ(dovecot.mailFiles().size(), 3u);
}

// A server that offers no STARTTLS (a Dovecot without TLS) gets no credential.
TEST(MailboxServerPlain, AServerWithoutStartTlsIsLeftBeforeTheLogin) {
  if (Dovecot::Program().empty())
    GTEST_SKIP() << "dovecot is not installed (Debian's dovecot-imapd and dovecot-pop3d)";
  test::TestApp<QCoreApplication>("test_mailbox_server");
  Dovecot plain;
  // Started without a certificate, the server has no TLS to offer. The account below needs no
  // trust settings, as the session ends before any certificate is seen.
  ASSERT_TRUE(plain.start({})) << plain.error();
  qt::QtSocket socket;
  posix::SystemClock clock;
  for (const MailProtocol protocol : {Imap, Pop3}) {
    MailboxAccount a;
    a.host = "127.0.0.1";
    a.protocol = protocol;
    a.port = protocol == Imap ? plain.imapPort : plain.pop3Port;
    a.security = StartTls;
    a.user = Dovecot::kUser;
    std::string error;
    std::string transcript;
    // The client is a temporary that is gone once the exception leaves this lambda, so its
    // transcript is saved here before the error goes on to the outer catch.
    const auto login = [&](auto&& c) {
      c.Account = a;
      c.TimeOut = 20;
      try {
        c.Login(Dovecot::kPassword);
      } catch (...) {
        transcript = c.Transcript();
        throw;
      }
    };
    try {
      if (protocol == Imap)
        login(ImapClient(socket, clock));
      else
        login(Pop3Client(socket, clock));
    } catch (const MailboxError& e) {
      error = e.what();
      EXPECT_EQ(e.kind(), Kind::Security);
    }
    EXPECT_EQ(error, protocol == Imap ? "the server offers no STARTTLS"
                                      : "the server offers no STLS (STARTTLS)");
    ASSERT_NE(transcript.find("< "), std::string::npos);  // it did speak with the server
    // Lines sent by the client start with "> ". From the line feed found, three characters are
    // skipped and the text up to the CR is taken, so "\n> QUIT\r" gives "QUIT". The server's lines
    // are left out, since its capabilities may contain AUTH.
    for (std::size_t at = 0; (at = transcript.find("\n> ", at)) != std::string::npos; ++at) {
      const std::string command = transcript.substr(at + 3, transcript.find('\r', at) - at - 3);
      for (const char* word : {"LOGIN", "AUTH", "USER", "PASS"})
        EXPECT_EQ(command.find(word), std::string::npos) << transcript;
    }
  }
  // The server's log must agree: neither a login nor a failed attempt at one reached it.
  const std::string log = plain.log();
  EXPECT_EQ(log.find("Login: user="), std::string::npos) << log;
  EXPECT_EQ(log.find("auth failed"), std::string::npos) << log;
}

}  // namespace
}  // namespace zorvik
