// SPDX-License-Identifier: MIT
// The POP3 client against a scripted server on the fake socket: no network.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "mail/mailbox_failure.h"
#include "mail/pop3.h"
#include "mail/scripted_server.h"
#include "text/base64.h"

namespace zorvik {
namespace {

using test::FakeSocket;
using Strings = std::vector<std::string>;
using Kind = MailboxError::Kind;
using test::FailureOf;

constexpr const char* kPassword = "pa55-W0rd";
// The list given in clear offers STLS but names no SASL method, so a client that still went by it
// after the handshake would have no ground for AUTH PLAIN.
constexpr const char* kCapa =
    "+OK\r\nCAPA\r\nTOP\r\nUIDL\r\nRESP-CODES\r\nPIPELINING\r\nUSER\r\nSTLS\r\n.\r\n";
// Inside TLS the STLS line is gone and a SASL line has come in; the AUTH PLAIN that scriptLoggedIn
// expects rests on this second list.
constexpr const char* kTlsCapa = "+OK\r\nCAPA\r\nTOP\r\nUIDL\r\nUSER\r\nSASL PLAIN LOGIN\r\n.\r\n";

// Socket and clock are declared before the server and the client because members are built in that
// order, and both of the later ones take the earlier ones in their initializers.
struct Session {
  FakeSocket socket;
  test::FakeClock clock;
  test::ScriptedServer server{socket};
  Pop3Client client{socket, clock};

  Session() {
    client.Account.host = "pop.example.net";
    client.Account.port = 110;
    client.Account.protocol = MailProtocol::Pop3;
    client.Account.security = MailboxSecurity::StartTls;
    client.Account.user = "me@example.net";
  }
  // The greeting goes straight into the socket because a POP3 server speaks first, with no command
  // to answer. CAPA is scripted twice, once in clear and once after STLS, and the parameter is
  // what the second one offers.
  void scriptTls(const char* tlsCapa = kTlsCapa) {
    socket.replyRaw("+OK Dovecot ready.\r\n");
    server.on("CAPA", kCapa).on("STLS", "+OK Begin TLS negotiation now.\r\n").on("CAPA", tlsCapa);
  }
  // Ends with the accepted login, so a test adds the replies for its own commands after this call,
  // in the order the client will send them.
  void scriptLoggedIn() {
    scriptTls();
    server.on("AUTH PLAIN", "+OK Logged in.\r\n");
  }
  Strings written() const { return socket.writtenLines(); }
};

std::string PlainResponse() {
  // The SASL PLAIN response is an empty authorization identity, NUL, user, NUL, password. The
  // length 16 (1 + 14 + 1) has to be given: built from the bare literal, the string would stop at
  // its leading NUL.
  return EncodeBase64(std::string("\0me@example.net\0", 16) + kPassword);
}

// One whole session from login to QUIT, checked from three sides: the values returned, the exact
// lines written, and what the transcript keeps of them.
TEST(Pop3, ReadsTheMaildropAndLeavesItAsItWas) {
  Session s;
  s.scriptLoggedIn();
  s.server.on("STAT", "+OK 2 3310\r\n")
      .on("UIDL", "+OK\r\n1 00000001537ab3e4\r\n2 00000002537ab3e4\r\n.\r\n")
      .on("TOP 2 0", "+OK\r\nFrom: robot@gateway.example\r\nSubject: (1/2)\r\n\r\n.\r\n")
      .on("RETR 2",
          "+OK 60 octets\r\nSubject: (1/2)\r\n\r\n..hidden\r\n..\r\n...\r\nbegin 644 f\r\n.\r\n")
      .on("QUIT", "+OK Logging out.\r\n");
  s.client.Login(kPassword);
  EXPECT_EQ(s.socket.calls, (Strings{"connect pop.example.net 110", "starttls pop.example.net"}));
  const Pop3Stat stat = s.client.Stat();
  EXPECT_EQ(stat.count, 2u);
  EXPECT_EQ(stat.octets, 3310u);
  const auto uids = s.client.Uidl();
  ASSERT_EQ(uids.size(), 2u);
  EXPECT_EQ(uids[1].number, 2u);
  EXPECT_EQ(uids[1].uid, "00000002537ab3e4");
  EXPECT_EQ(s.client.Top(2), "From: robot@gateway.example\r\nSubject: (1/2)\r\n\r\n");
  std::string mail;
  // The mail comes in pieces through the callback, so the test joins them before it compares;
  // where one piece ends and the next begins is left open.
  s.client.Retrieve(2, [&](std::string_view piece) { mail.append(piece); });
  // Dot-stuffing undone: ".." is ".", "..." is "..", and only the "." line ends the mail.
  EXPECT_EQ(mail, "Subject: (1/2)\r\n\r\n.hidden\r\n.\r\n..\r\nbegin 644 f\r\n");
  s.client.Quit();
  EXPECT_FALSE(s.client.Connected());
  EXPECT_TRUE(s.server.done());
  EXPECT_EQ(s.written(), (Strings{"CAPA", "STLS", "CAPA", "AUTH PLAIN " + PlainResponse(), "STAT",
                                  "UIDL", "TOP 2 0", "RETR 2", "QUIT"}));
  const std::string log = s.client.Transcript();
  EXPECT_NE(log.find("> AUTH PLAIN ****\r\n"), std::string::npos) << log;
  // The count is of the mail as delivered, dots unstuffed and line ends included: 16 + 2 + 9 + 3 +
  // 4 + 13 = 47 bytes in 6 lines. The 60 octets the server announced play no part in it.
  EXPECT_NE(log.find("< +OK 60 octets\r\n(6 lines, 47 bytes of mail left out)\r\n"),
            std::string::npos)
      << log;
  // The password is looked for both plain and in its Base64 form; the other three come from the
  // TOP reply, the mail text and the unique ids, so the log must leave out content as well as
  // credentials.
  for (const std::string& secret : {std::string(kPassword), PlainResponse(), std::string("robot@"),
                                    std::string("hidden"), std::string("537ab3e4")})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
}

TEST(Pop3, UserAndPassWhereNoSaslIsOfferedAndTheServersReasonWhenRefused) {
  Session s;
  // No SASL line in this list, so the login has to fall back to USER and PASS. The script holds
  // one greeting and one handshake for two logins: the second must go on over the connection that
  // the refusal left open.
  s.scriptTls("+OK\r\nUSER\r\nTOP\r\n.\r\n");
  s.server.on("USER me@example.net", "+OK\r\n")
      .on("PASS", "-ERR [AUTH] Authentication failed.\r\n")
      .on("USER me@example.net", "+OK\r\n")
      .on("PASS", "+OK Logged in.\r\n");
  Kind kind{};
  EXPECT_EQ(FailureOf([&] { s.client.Login("guess"); }, &kind),
            "the server said: -ERR [AUTH] Authentication failed.");
  EXPECT_EQ(kind, Kind::Login);
  s.client.Login(kPassword);
  EXPECT_TRUE(s.client.LoggedIn());
  const Strings w = s.written();
  // Only the last two lines are compared, those of the second attempt; the first attempt and the
  // handshake stand before them.
  EXPECT_EQ(Strings(w.end() - 2, w.end()),
            (Strings{"USER me@example.net", std::string("PASS ") + kPassword}));
  const std::string log = s.client.Transcript();
  EXPECT_NE(log.find("> PASS ****"), std::string::npos) << log;
  EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
  EXPECT_EQ(log.find("guess"), std::string::npos) << log;
}

struct SecurityCase {
  const char* name;
  const char* capa;  // the reply to the first CAPA
  const char* stls;  // the reply to STLS
  const char* says;
  // Tells whether STLS belongs to the expected lines: a server that lists capabilities without it
  // is not asked, one that cannot list them is.
  bool triedStls;
};

class Pop3Security : public testing::TestWithParam<SecurityCase> {};

TEST_P(Pop3Security, SendsNoCredentialOutsideTls) {
  const SecurityCase& c = GetParam();
  Session s;
  s.socket.replyRaw("+OK ready\r\n");
  s.server.on("CAPA", c.capa).on("STLS", c.stls);
  Kind kind{};
  EXPECT_NE(FailureOf([&] { s.client.Login(kPassword); }, &kind).find(c.says), std::string::npos);
  EXPECT_EQ(kind, Kind::Security);
  // The whole list is compared, so a USER, PASS or AUTH line after these would fail the test.
  EXPECT_EQ(s.written(), c.triedStls ? (Strings{"CAPA", "STLS"}) : (Strings{"CAPA"}));
  EXPECT_FALSE(s.socket.isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Pop3Security,
    testing::Values(SecurityCase{"NotOffered", "+OK\r\nUSER\r\nSASL PLAIN\r\n.\r\n", "",
                                 "the server offers no STLS", false},
                    // Without CAPA nothing is known: STLS is tried, and must be taken.
                    SecurityCase{"NoCapaAndRefused", "-ERR unknown command\r\n",
                                 "-ERR no TLS here\r\n",
                                 "the server refused STLS: -ERR no TLS here", true}),
    [](const testing::TestParamInfo<SecurityCase>& row) { return std::string(row.param.name); });

struct HostileCase {
  const char* name;
  // A std::string, unlike the other texts, because two of the replies are built at run time and
  // run to megabytes.
  std::string retr;  // the reply to RETR 1
  const char* says;
  Kind kind;
  bool drops = false;  // the connection ends after the reply
};

class Pop3Hostile : public testing::TestWithParam<HostileCase> {};

TEST_P(Pop3Hostile, EndsTheSessionWithAReason) {
  const HostileCase& c = GetParam();
  Session s;
  s.scriptLoggedIn();
  s.server.on("RETR 1", c.retr);
  // 1 << 20 is the 1048576 that the LargerThanAllowed row expects to read in the error.
  s.client.MaxMessageBytes = 1 << 20;
  s.client.Login(kPassword);
  // The hook already in place is copied and called first, so the reply is queued before the
  // connection's end. It is wrapped only after Login; earlier, the drop would hit the first
  // command of the session.
  s.socket.onWrite = [&, answer = s.socket.onWrite](const std::string& bytes) {
    answer(bytes);
    if (c.drops) s.socket.fail(SocketError::Kind::Closed);
  };
  Kind kind{};
  const std::string error =
      FailureOf([&] { s.client.Retrieve(1, [](std::string_view) {}); }, &kind);
  EXPECT_NE(error.find(c.says), std::string::npos) << error;
  EXPECT_EQ(kind, c.kind) << error;
  // A refusal leaves the session as it was; anything else ends it.
  EXPECT_EQ(s.socket.isOpen(), kind == Kind::Refused);
}

// Each row ends the retrieval at a different point. The dropped mail counts 12 + 2 + 6 = 20 bytes
// received, and the endless line of 3 MiB is stopped as a connection error by the line limit, not
// by the mail's size.
INSTANTIATE_TEST_SUITE_P(
    Table, Pop3Hostile,
    testing::Values(HostileCase{"NoReply", "hello\r\n", "no POP3 reply", Kind::Protocol},
                    HostileCase{"Refused", "-ERR no such message\r\n",
                                "the server said: -ERR no such message", Kind::Refused},
                    HostileCase{"LargerThanAllowed",
                                "+OK\r\n" +
                                    [] {
                                      std::string lines;
                                      // 20000 lines of 101 bytes make 2020000 bytes, nearly twice
                                      // the limit, and no "." line follows, so only the limit can
                                      // end the reading.
                                      for (int i = 0; i < 20000; ++i)
                                        lines += std::string(99, 'x') + "\r\n";
                                      return lines;
                                    }(),
                                "the mail is larger than 1048576 bytes", Kind::Protocol},
                    HostileCase{"LineWithoutEnd", "+OK\r\n" + std::string(3 << 20, 'x'),
                                "line too long", Kind::Connection},
                    HostileCase{
                        "DroppedMidMail", "+OK\r\nSubject: x\r\n\r\nbody\r\n",
                        "the connection was lost in the middle of the mail (after 20 bytes): the "
                        "server closed the connection",
                        Kind::Connection, true}),
    [](const testing::TestParamInfo<HostileCase>& row) { return std::string(row.param.name); });

TEST(Pop3, AMailThatNeverEndsRunsOutOfTime) {
  Session s;
  s.scriptLoggedIn();
  s.server.on("RETR 1", "+OK\r\n");
  s.client.Login(kPassword);
  // Each wait costs a second and brings at most one line, so no single line is late; only a limit
  // on the mail as a whole can stop this. Set after Login, it leaves the login's own replies
  // alone.
  s.socket.onWait = [&] {
    s.clock.advanceSeconds(1);
    if (s.socket.incoming.empty()) s.socket.replyRaw("more of the mail\r\n");
  };
  std::size_t lines = 0;
  Kind kind{};
  const std::string error =
      FailureOf([&] { s.client.Retrieve(1, [&](std::string_view) { ++lines; }); }, &kind);
  EXPECT_NE(error.find("no answer from the server within 120 s"), std::string::npos) << error;
  EXPECT_EQ(kind, Kind::Connection);
  // One line a second for 120 seconds gives about 120 lines; the tolerance of 3 covers the waits
  // at either end.
  EXPECT_NEAR(static_cast<double>(lines), 120, 3);
}

TEST(Pop3, TopKeepsTheHeaderOnlyWhateverTheServerSends) {
  Session s;
  s.scriptLoggedIn();
  // TOP 1 0 asks for no body lines, yet this server sends one. The UIDL line has a blank inside
  // the id, which makes it three words where two are due.
  s.server.on("TOP 1 0", "+OK\r\nSubject: a\r\n\r\nthe body, sent all the same\r\n.\r\n")
      .on("UIDL", "+OK\r\n1 has blank\r\n.\r\n");
  s.client.Login(kPassword);
  // The result ends with the blank line after the header; the body line is read and dropped, or
  // the UIDL that follows would meet it as its reply.
  EXPECT_EQ(s.client.Top(1), "Subject: a\r\n\r\n");
  Kind kind{};
  EXPECT_NE(FailureOf([&] { s.client.Uidl(); }, &kind).find("no number and unique id"),
            std::string::npos);
  EXPECT_EQ(kind, Kind::Protocol);
}

TEST(Pop3, NeverDeletes) {
  Session s;
  s.scriptLoggedIn();
  s.server.on("UIDL", "+OK\r\n1 a\r\n.\r\n")
      .on("RETR 1", "+OK\r\nx\r\n.\r\n")
      .on("QUIT", "+OK\r\n");
  s.client.Login(kPassword);
  s.client.Uidl();
  s.client.Retrieve(1, [](std::string_view) {});
  s.client.Quit();
  // A POP3 server removes mails at QUIT, and only those marked by DELE before it, so a session
  // without that command leaves the maildrop as it was.
  for (const auto& line : s.written()) EXPECT_NE(line.substr(0, 4), "DELE") << line;
  EXPECT_EQ(s.written().back(), "QUIT");
}

}  // namespace
}  // namespace zorvik
