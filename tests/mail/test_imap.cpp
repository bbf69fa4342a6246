// SPDX-License-Identifier: MIT
// The IMAP client against a scripted server on the fake socket: no network.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/base64.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "fakes/tempdir.h"
#include "mail/imap.h"
#include "mail/mailbox_failure.h"
#include "mail/scripted_server.h"
#include "text/base64.h"

namespace zorvik {
namespace {

using test::FakeSocket;
using Strings = std::vector<std::string>;
using Kind = MailboxError::Kind;
using test::FailureOf;

// Kept free of quotes and backslashes, so that a LOGIN line carries it unchanged and a plain
// search of a log would find it.
constexpr const char* kPassword = "pa55-W0rd";

// What a provider's server says on port 143: STARTTLS first, the login only inside TLS.
constexpr const char* kGreeting = "* OK [CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED] ready\r\n";
// "$T" stands for the tag of the command being answered; a reply scripted with it is logged as "Z4
// OK ...". SASL-IR is what lets the client put the PLAIN response on the AUTHENTICATE line itself,
// so this login is one line.
constexpr const char* kTlsCapabilities =
    "* CAPABILITY IMAP4rev1 SASL-IR AUTH=PLAIN IDLE\r\n$T OK done\r\n";
// The capabilities come with the tagged OK, so the client need not ask for them again: SELECT
// follows at once as the next command. A login reply without them costs one more CAPABILITY, which
// ImapLogin scripts for.
constexpr const char* kLoggedIn = "$T OK [CAPABILITY IMAP4rev1 IDLE UIDPLUS] Logged in\r\n";
// The folder starts with 3 mails. The IDLE tests build on that number: "4 EXISTS" is new mail,
// while a repeated "3 EXISTS" is none.
constexpr const char* kSelected =
    "* FLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft)\r\n"
    "* 3 EXISTS\r\n* 0 RECENT\r\n* OK [UIDVALIDITY 1712345678] UIDs valid\r\n"
    "* OK [UIDNEXT 9] Predicted next UID\r\n$T OK [READ-WRITE] Select completed.\r\n";

// One client with its fake surroundings. The order of the members matters: server and client are
// built from the socket and the clock, and the client's destructor still logs out through the
// socket, so the socket must be made first and destroyed last.
struct Session {
  FakeSocket socket;
  test::FakeClock clock;
  test::ScriptedServer server{socket};
  ImapClient client{socket, clock};

  // Sets the account most tests use. A test that needs another user, port, folder or security
  // changes the field before the first Login or Connect, since those read it.
  Session() {
    client.Account.host = "imap.example.net";
    client.Account.port = 143;
    client.Account.security = MailboxSecurity::StartTls;
    client.Account.user = "me@example.net";
  }
  // Greeting, STARTTLS and the capabilities inside TLS.
  void scriptTls() {
    // The greeting answers no command, so it is queued raw before the client connects; the other
    // replies wait for the command they belong to.
    socket.replyRaw(kGreeting);
    server.on("STARTTLS", "$T OK Begin TLS negotiation now.\r\n")
        .on("CAPABILITY", kTlsCapabilities);
  }
  // Scripts the answers up to the login but does not log in. The script helpers build on each
  // other, so a test calls just the last one it needs and adds its own replies after it.
  void scriptLoggedIn() {
    scriptTls();
    server.on("AUTHENTICATE PLAIN", kLoggedIn);
  }
  void scriptSelected() {
    scriptLoggedIn();
    server.on("SELECT", kSelected);
  }
  // Login connects and starts TLS by itself when Connect was not called before, so this takes a
  // fresh session all the way to an open folder.
  void loginAndSelect() {
    client.Login(kPassword);
    client.Select();
  }
  // Every line the client wrote.
  Strings written() const { return socket.writtenLines(); }
};

// The AUTHENTICATE PLAIN response for the account's user (checked against the test's own
// decoder where it goes out).
std::string PlainResponse() {
  return EncodeBase64(std::string("\0me@example.net\0", 16) + kPassword);
}

// Looks for the password both as typed and inside its base64 response, since a log that shows
// either one gives it away. The second check fits the default user of Session only.
void ExpectNoPassword(const std::string& text) {
  EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
  EXPECT_EQ(text.find(PlainResponse()), std::string::npos) << text;
}

TEST(Imap, ReadsTheFolderWithoutChangingItButForTheSeenFlag) {
  Session s;
  s.scriptSelected();
  // Its address, subject and body are words that the end of the test looks for in the transcript,
  // where none of them may appear.
  const std::string mail = "From: robot@gateway.example\r\nSubject: x\r\n\r\nbody\r\n";
  // The search answers 7 before 4, and the client must sort them, as the scripted FETCH asks for
  // "4,7". The FETCH replies vary on purpose: UID 4 sends its header as a literal of 18 bytes (14
  // of text and two line ends), UID 7 as a quoted string with the flags first. The third has no
  // UID and no header, a mere change of flags, and must not reach the callback.
  s.server.on("UID SEARCH UNSEEN", "* SEARCH 7 4\r\n$T OK Search completed\r\n")
      .on("UID FETCH 4,7 (UID FLAGS RFC822.SIZE BODY.PEEK[HEADER])",
          "* 2 FETCH (UID 4 RFC822.SIZE 1200 FLAGS () BODY[HEADER] {18}\r\n"
          "Subject: first\r\n\r\n)\r\n"
          "* 3 FETCH (FLAGS (\\Seen \\Answered) UID 7 RFC822.SIZE 50 BODY[HEADER] \"S: q\")\r\n"
          "* 1 FETCH (FLAGS (\\Deleted))\r\n"
          "$T OK Fetch completed.\r\n")
      .on("UID FETCH 7 (UID BODY.PEEK[])", "* 3 FETCH (UID 7 BODY[] {" +
                                               std::to_string(mail.size()) + "}\r\n" + mail +
                                               ")\r\n$T OK Fetch completed.\r\n")
      .on("UID STORE 7 +FLAGS (\\Seen)", "* 3 FETCH (FLAGS (\\Seen))\r\n$T OK Store completed.\r\n")
      .on("LOGOUT", "* BYE Logging out\r\n$T OK Logout completed.\r\n");

  s.client.Connect();
  // Connect has already been through STARTTLS when it returns, so the login that follows starts on
  // an encrypted connection.
  EXPECT_EQ(s.socket.calls, (Strings{"connect imap.example.net 143", "starttls imap.example.net"}));
  s.client.Login(kPassword);
  EXPECT_TRUE(s.client.CanIdle());
  const ImapFolder folder = s.client.Select();
  EXPECT_EQ(folder.uidValidity, 1712345678u);
  EXPECT_EQ(folder.uidNext, 9u);
  EXPECT_EQ(folder.exists, 3u);
  EXPECT_FALSE(folder.readOnly);
  const auto uids = s.client.Search(ImapSearch::Unseen);
  EXPECT_EQ(uids, (std::vector<std::uint32_t>{4, 7}));

  // The callback gets one header per mail, hence two for the three FETCH replies.
  std::vector<ImapHeader> headers;
  s.client.FetchHeaders(uids, [&](const ImapHeader& h) { headers.push_back(h); });
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[0].uid, 4u);
  EXPECT_EQ(headers[0].header, "Subject: first\r\n\r\n");
  EXPECT_EQ(headers[0].size, 1200u);
  EXPECT_FALSE(headers[0].seen);
  EXPECT_EQ(headers[1].uid, 7u);
  EXPECT_EQ(headers[1].header, "S: q");
  EXPECT_TRUE(headers[1].seen);

  std::string got;
  s.client.FetchMessage(7, [&](std::string_view piece) { got.append(piece); });
  EXPECT_EQ(got, mail);
  // BODY.PEEK leaves the \Seen flag alone, so reading the mail changes nothing in the folder; the
  // flag is set by this separate STORE.
  s.client.MarkSeen({7});
  s.client.Logout();
  EXPECT_FALSE(s.client.Connected());
  EXPECT_TRUE(s.server.done());

  // The whole conversation is compared, so a command too many shows up here as well. The tags
  // count up by one with each command, and STARTTLS and CAPABILITY take the first two.
  EXPECT_EQ(
      s.written(),
      (Strings{"Z1 STARTTLS", "Z2 CAPABILITY", "Z3 AUTHENTICATE PLAIN " + PlainResponse(),
               "Z4 SELECT \"INBOX\"", "Z5 UID SEARCH UNSEEN",
               "Z6 UID FETCH 4,7 (UID FLAGS RFC822.SIZE BODY.PEEK[HEADER])",
               "Z7 UID FETCH 7 (UID BODY.PEEK[])", "Z8 UID STORE 7 +FLAGS (\\Seen)", "Z9 LOGOUT"}));
  // The transcript keeps the form of the conversation without its content: the credential becomes
  // "****", and a string shows its length alone.
  const std::string log = s.client.Transcript();
  ExpectNoPassword(log);
  EXPECT_NE(log.find("> Z3 AUTHENTICATE PLAIN ****"), std::string::npos) << log;
  EXPECT_NE(log.find("< * 3 FETCH (UID 7 BODY[] {" + std::to_string(mail.size()) + "})"),
            std::string::npos)
      << log;
  // The quoted "S: q" is logged as {4}, just like a literal of 4 bytes, so a server's choice of
  // quoting cannot bring mail text into the log.
  EXPECT_NE(
      log.find("< * 3 FETCH (FLAGS (\\Seen \\Answered) UID 7 RFC822.SIZE 50 BODY[HEADER] {4})"),
      std::string::npos)
      << log;
  for (const char* content : {"robot@gateway", "Subject", "S: q", "body"})
    EXPECT_EQ(log.find(content), std::string::npos) << content << " in\n" << log;
}

TEST(Imap, StreamsALargeMailInPiecesAndReportsADropMidway) {
  Session s;
  s.scriptSelected();
  // 300 KiB are 307200 bytes. Four pieces of 64 KiB hold 262144 of them and 45056 are left, so at
  // least five pieces are needed. The reply also repeats the UID after the literal, which must do
  // no harm.
  const std::string mail(std::size_t{300} << 10, 'm');
  s.server.on("UID FETCH 5", "* 1 FETCH (UID 5 BODY[] {" + std::to_string(mail.size()) + "}\r\n" +
                                 mail + " UID 5)\r\n$T OK done\r\n");
  s.loginAndSelect();
  std::vector<std::size_t> pieces;
  std::string got;
  s.client.FetchMessage(5, [&](std::string_view p) {
    pieces.push_back(p.size());
    got.append(p);
  });
  EXPECT_EQ(got, mail);
  EXPECT_EQ(pieces.size(), 5u);  // 64 KiB at a time
  for (const std::size_t p : pieces) EXPECT_LE(p, MailConnection::kChunk);

  // 1000 bytes are announced, but the script holds 300 of them and no end of the response, so the
  // client has to wait for more in the middle of the mail.
  s.server.on("UID FETCH 6", "* 2 FETCH (UID 6 BODY[] {1000}\r\n" + std::string(300, 'x'));
  // The socket fails during a wait, not at the start of the command, and then only when a single
  // raw entry is left in the queue.
  s.socket.onWait = [&] {
    if (s.socket.incoming.size() == 1 && s.socket.incoming.front().raw)
      s.socket.fail(SocketError::Kind::Closed);
  };
  Kind kind{};
  // FailureOf runs the call, returns the text of its error and stores the kind through the second
  // argument, so one call serves both checks.
  const std::string error =
      FailureOf([&] { s.client.FetchMessage(6, [](std::string_view) {}); }, &kind);
  EXPECT_EQ(kind, Kind::Connection);
  EXPECT_EQ(error,
            "the connection was lost in the middle of the mail (0 of 1000 bytes): the server "
            "closed the connection")
      << error;
  EXPECT_FALSE(s.client.Connected());
}

// The mail the server sends must be the one asked for, and there must be one.
TEST(Imap, FetchMessageTakesOnlyTheMailAskedFor) {
  struct Case {
    const char* reply;
    Kind kind;
    const char* says;
  };
  // A missing mail is Refused, as the server answered properly and the mail may simply be gone; a
  // wrong or a doubled one is Protocol. The doubled reply has no tagged line after it, so the
  // client must fail on the second mail itself and not wait for the command to end.
  for (const Case& c : {
           Case{"* 1 FETCH (UID 8 BODY[] {2}\r\nhi)\r\n$T OK done\r\n", Kind::Protocol,
                "another mail than the one asked for"},
           Case{"$T OK done\r\n", Kind::Refused, "the folder holds no mail of UID 5"},
           Case{"* 1 FETCH (UID 5 BODY[] {2}\r\nhi)\r\n* 1 FETCH (UID 5 BODY[] {2}\r\nhi)\r\n",
                Kind::Protocol, "the server sent the mail twice"},
           Case{"$T NO [SERVERBUG] Internal error\r\n", Kind::Refused,
                "the server said: NO [SERVERBUG] Internal error"},
       }) {
    // A fresh session for each row, as a protocol error may have ended the one before.
    Session s;
    s.scriptSelected();
    s.server.on("UID FETCH 5", c.reply);
    s.loginAndSelect();
    Kind kind{};
    EXPECT_NE(
        FailureOf([&] { s.client.FetchMessage(5, [](std::string_view) {}); }, &kind).find(c.says),
        std::string::npos)
        << c.reply;
    EXPECT_EQ(kind, c.kind) << c.reply;
  }
}

// One way in which a login must be refused before a credential is written. The fields follow the
// course of the connection, and the calls at the end tell how far it got.
struct SecurityCase {
  const char* name;
  MailboxSecurity security;
  const char* greeting;  // before TLS
  const char* afterTls;  // the greeting inside TLS, for Tls
  const char* starttls;  // the reply to STARTTLS
  bool tlsFails;         // the handshake fails
  Kind kind;
  const char* says;
  Strings calls;  // of the socket
};

class ImapSecurity : public testing::TestWithParam<SecurityCase> {};

// No credential goes out unless the connection is encrypted as the account asks; a refusal
// is a plain reason, and the connection is gone after it.
TEST_P(ImapSecurity, SendsNoCredentialWhereTheConnectionIsNotProtected) {
  const SecurityCase& c = GetParam();
  Session s;
  s.client.Account.security = c.security;
  // An empty greeting or afterTls queues nothing: with Tls there is no greeting in clear, and with
  // StartTls none follows the handshake.
  if (*c.greeting != 0) s.socket.replyRaw(c.greeting);
  if (*c.afterTls != 0) s.socket.replyAfterTls(c.afterTls);
  if (c.tlsFails) s.socket.tlsFailure = SocketError::Kind::Tls;
  // The capabilities inside TLS always carry LOGINDISABLED here. One row depends on it, and in the
  // others a client that got this far by mistake would meet one more refusal.
  s.server.on("STARTTLS", c.starttls)
      .on("CAPABILITY", "* CAPABILITY IMAP4rev1 LOGINDISABLED\r\n$T OK\r\n");
  Kind kind{};
  const std::string error = FailureOf([&] { s.client.Login(kPassword); }, &kind);
  EXPECT_NE(error.find(c.says), std::string::npos) << error;
  EXPECT_EQ(kind, c.kind);
  EXPECT_EQ(s.socket.calls, c.calls);
  // Not even the start of a login may go out. The LOGINDISABLED of the greeting does not disturb
  // this check, because written() holds just the client's own lines.
  for (const auto& line : s.written()) {
    EXPECT_EQ(line.find("LOGIN"), std::string::npos) << line;
    EXPECT_EQ(line.find("AUTHENTICATE"), std::string::npos) << line;
  }
  // The raw bytes and the transcript are searched together: the transcript masks credentials, so
  // it alone could not prove that none was sent.
  ExpectNoPassword(s.socket.written + s.client.Transcript());
  EXPECT_FALSE(s.client.Connected());
  EXPECT_FALSE(s.socket.isOpen());
}

// The two lists differ in whether the handshake was begun. Without "starttls" the client gave up
// on what it had read in clear.
const Strings kConnectClose = {"connect imap.example.net 143", "close"};
const Strings kStartTlsClose = {"connect imap.example.net 143", "starttls imap.example.net",
                                "close"};

// The row names become parts of the test names, so they must be unique and made of letters and
// digits. PlainWithALogin expects no socket call at all: the settings are checked before a
// connection is made. A failed handshake is Kind::Tls, while a server that offers or allows too
// little is Kind::Security.
INSTANTIATE_TEST_SUITE_P(
    Table, ImapSecurity,
    testing::Values(
        SecurityCase{"NoStartTlsOffered", MailboxSecurity::StartTls,
                     "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n", "", "", false,
                     Kind::Security, "the server offers no STARTTLS", kConnectClose},
        SecurityCase{"StartTlsRefused", MailboxSecurity::StartTls, kGreeting, "",
                     "$T NO [UNAVAILABLE] no TLS today\r\n", false, Kind::Security,
                     "the server refused STARTTLS: NO [UNAVAILABLE] no TLS today", kConnectClose},
        SecurityCase{"HandshakeFails", MailboxSecurity::StartTls, kGreeting, "", "$T OK go\r\n",
                     true, Kind::Tls, "imap.example.net:143: the secure connection failed",
                     kStartTlsClose},
        // Logged in before TLS: a STARTTLS stripped by someone on the way looks like this.
        SecurityCase{"PreauthInClear", MailboxSecurity::StartTls,
                     "* PREAUTH [CAPABILITY IMAP4rev1 STARTTLS] welcome\r\n", "", "", false,
                     Kind::Security, "logged in before the connection was encrypted",
                     kConnectClose},
        SecurityCase{"LoginDisabledInsideTls", MailboxSecurity::StartTls, kGreeting, "",
                     "$T OK go\r\n", false, Kind::Security, "(LOGINDISABLED)", kStartTlsClose},
        SecurityCase{"PlainWithALogin",
                     MailboxSecurity::None,
                     kGreeting,
                     "",
                     "",
                     false,
                     Kind::Settings,
                     "A login needs an encrypted connection",
                     {}},
        SecurityCase{"TlsHandshakeFailsBeforeTheGreeting",
                     MailboxSecurity::Tls,
                     "",
                     "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready",
                     "",
                     true,
                     Kind::Tls,
                     "the secure connection failed",
                     {"connect imap.example.net 143", "starttls imap.example.net", "close"}}),
    [](const testing::TestParamInfo<SecurityCase>& row) { return std::string(row.param.name); });

TEST(Imap, CapabilitiesOfferedInClearAreForgottenInsideTls) {
  // Before TLS the server (or someone on the way) offers AUTH=PLAIN; inside TLS only LOGIN.
  Session s;
  // AUTH=PLAIN and SASL-IR are offered in clear and not again inside TLS. A client that remembered
  // them would send AUTHENTICATE instead of LOGIN.
  s.socket.replyRaw("* OK [CAPABILITY IMAP4rev1 STARTTLS AUTH=PLAIN SASL-IR] ready\r\n");
  // The second line arrives in clear right behind the STARTTLS reply. It must be thrown away
  // before the handshake, or it would later be read as if it had come encrypted.
  s.server.on("STARTTLS", "$T OK go\r\n* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\n")
      .on("CAPABILITY", "* CAPABILITY IMAP4rev1\r\n$T OK\r\n")
      .on("LOGIN", "$T OK [CAPABILITY IMAP4rev1] in\r\n");
  s.client.Login(kPassword);
  EXPECT_EQ(s.socket.dropped, 1u);  // the line after the STARTTLS reply, unread
  // With AUTH=PLAIN gone the client falls back to LOGIN. The login reply brings capabilities, so
  // no further command follows and this is the last line.
  EXPECT_EQ(s.written().back(), std::string("Z3 LOGIN \"me@example.net\" \"") + kPassword + "\"");
  EXPECT_FALSE(s.client.Offers("AUTH=PLAIN"));
}

TEST(Imap, ImplicitTlsStartsBeforeTheGreeting) {
  Session s;
  s.client.Account.security = MailboxSecurity::Tls;
  s.client.Account.port = 993;
  // A SHA-256 in hex has 64 digits. The fake compares no certificate; the test checks that the pin
  // reaches the socket unchanged.
  s.client.Account.trust = TlsTrust{"", std::string(64, 'a')};
  s.socket.replyAfterTls("* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready");
  // The response is a line of its own without a tag, so it is scripted like a command, and its
  // reply must bear the tag of the AUTHENTICATE before it.
  s.server.on("AUTHENTICATE PLAIN", "+ \r\n").on(PlainResponse(), kLoggedIn);
  s.client.Login(kPassword);
  EXPECT_TRUE(s.client.LoggedIn());
  EXPECT_EQ(s.socket.calls, (Strings{"connect imap.example.net 993", "starttls imap.example.net"}));
  EXPECT_EQ(s.socket.lastTrust.sha256Pin, std::string(64, 'a'));
  // Without SASL-IR the response waits for the server's "+".
  EXPECT_EQ(s.written(), (Strings{"Z1 AUTHENTICATE PLAIN", PlainResponse()}));
  // Here the response stands alone on its line, with no command in front to recognise it by, and
  // must be masked all the same.
  const std::string log = s.client.Transcript();
  ExpectNoPassword(log);
  EXPECT_NE(log.find("> ****"), std::string::npos) << log;
}

TEST(Imap, AWrongPasswordGivesTheServersReasonAndTheSessionGoesOn) {
  Session s;
  s.scriptTls();
  // Two replies to the same command are used in turn: the first attempt is refused, the second
  // accepted.
  s.server.on("AUTHENTICATE PLAIN", "$T NO [AUTHENTICATIONFAILED] Authentication failed.\r\n")
      .on("AUTHENTICATE PLAIN", kLoggedIn);
  Kind kind{};
  EXPECT_EQ(FailureOf([&] { s.client.Login("guess"); }, &kind),
            "the server said: NO [AUTHENTICATIONFAILED] Authentication failed.");
  EXPECT_EQ(kind, Kind::Login);
  // A refused login is no broken connection. The script holds one greeting and one STARTTLS, so
  // the second attempt has to go over the same connection.
  EXPECT_TRUE(s.socket.isOpen());
  s.client.Login(kPassword);
  EXPECT_TRUE(s.client.LoggedIn());
}

// One pair of user and password with the exact lines that LOGIN must make of it. The texts are raw
// bytes, some of them outside ASCII.
struct LoginCase {
  const char* name;
  const char* capabilities;  // inside TLS
  std::string user, password;
  Strings written;  // after STARTTLS and CAPABILITY
  Strings replies;  // to each line of the login
};

class ImapLogin : public testing::TestWithParam<LoginCase> {};

// LOGIN quotes what it can and sends the rest as literals, waiting for the server's "+"
// unless LITERAL+ lets it go on at once.
TEST_P(ImapLogin, SendsTheNamesAsTheServerCanTakeThem) {
  const LoginCase& c = GetParam();
  Session s;
  s.client.Account.user = c.user;
  s.socket.replyRaw(kGreeting);
  s.server.on("STARTTLS", "$T OK go\r\n")
      .on("CAPABILITY", std::string("* CAPABILITY ") + c.capabilities + "\r\n$T OK\r\n");
  // These replies are given by position, whatever the line says, so a wrong line shows up in the
  // comparison below and not as a missing answer.
  for (const auto& reply : c.replies) s.server.on("", reply);
  // The login replies of the table bring no capabilities, so the client asks for them once more
  // after logging in.
  s.server.on("CAPABILITY", "* CAPABILITY IMAP4rev1\r\n$T OK\r\n");
  s.client.Login(c.password);
  EXPECT_TRUE(s.client.LoggedIn());
  Strings w = s.written();
  // Drops STARTTLS and CAPABILITY, the two commands before the login.
  w.erase(w.begin(), w.begin() + 2);
  w.pop_back();  // the CAPABILITY after the login
  EXPECT_EQ(w, c.written);
  const std::string log = s.client.Transcript();
  EXPECT_EQ(log.find(c.password), std::string::npos) << log;
}

// A quoted string can hold quotes and backslashes behind a backslash, but no 8-bit bytes; those
// need a literal with its length in bytes, so "gr\xfc\xdf" becomes {4}. With two literals the
// length of the second follows the first on the same line: "J\xf6rg {3}". {4+} tells the server
// that the bytes come without waiting for its "+".
INSTANTIATE_TEST_SUITE_P(
    Table, ImapLogin,
    testing::Values(LoginCase{"Quoted",
                              "IMAP4rev1",
                              "me",
                              "a \"b\" \\c",
                              {"Z3 LOGIN \"me\" \"a \\\"b\\\" \\\\c\""},
                              {"$T OK in\r\n"}},
                    LoginCase{"Literal",
                              "IMAP4rev1",
                              "me",
                              "gr\xfc\xdf",
                              {"Z3 LOGIN \"me\" {4}", "gr\xfc\xdf"},
                              {"+ Ready for literal data\r\n", "$T OK in\r\n"}},
                    LoginCase{"BothLiterals",
                              "IMAP4rev1",
                              "J\xf6rg",
                              "\xe9t\xe9",
                              {"Z3 LOGIN {4}", "J\xf6rg {3}", "\xe9t\xe9"},
                              {"+ go\r\n", "+ go\r\n", "$T OK in\r\n"}},
                    LoginCase{"LiteralPlus",
                              "IMAP4rev1 LITERAL+",
                              "me",
                              "gr\xfc\xdf",
                              {"Z3 LOGIN \"me\" {4+}", "gr\xfc\xdf"},
                              {"$T OK in\r\n"}}),
    [](const testing::TestParamInfo<LoginCase>& row) { return std::string(row.param.name); });

TEST(Imap, ALoginThatTheServerRefusesBeforeItsLiteralEndsThere) {
  Session s;
  // The 8-bit byte forces the name into a literal, so the client must stop after "{4}" and wait.
  // The server answers NO in place of "+", and neither the name nor the password may follow.
  s.client.Account.user = "J\xf6rg";
  s.socket.replyRaw(kGreeting);
  s.server.on("STARTTLS", "$T OK go\r\n")
      .on("CAPABILITY", "* CAPABILITY IMAP4rev1\r\n$T OK\r\n")
      .on("LOGIN", "$T NO [AUTHENTICATIONFAILED] no such user\r\n");
  Kind kind{};
  EXPECT_EQ(FailureOf([&] { s.client.Login(kPassword); }, &kind),
            "the server said: NO [AUTHENTICATIONFAILED] no such user");
  EXPECT_EQ(kind, Kind::Login);
  EXPECT_EQ(s.written().back(), "Z3 LOGIN {4}");  // the password never went
}

TEST(Imap, AServerThatKeepsAskingForMoreOfTheLoginIsLeft) {
  Session s;
  s.socket.replyRaw(kGreeting);
  s.server.on("STARTTLS", "$T OK go\r\n")
      .on("CAPABILITY", "* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\n$T OK\r\n");
  // Keeps the handler that was set before and calls it first, so the scripted replies still come.
  // After each write other than STARTTLS it adds one more "+", so the server never finishes the
  // login.
  s.socket.onWrite = [&, answer = s.socket.onWrite](const std::string& bytes) {
    answer(bytes);
    if (bytes.find("AUTHENTICATE") != std::string::npos ||
        bytes.find("STARTTLS") == std::string::npos)
      s.socket.replyRaw("+ more\r\n");
  };
  Kind kind{};
  EXPECT_NE(FailureOf([&] { s.client.Login(kPassword); }, &kind).find("keeps asking"),
            std::string::npos);
  EXPECT_EQ(kind, Kind::Protocol);
  const Strings w = s.written();
  ASSERT_GE(w.size(), 2u);
  EXPECT_EQ(w[w.size() - 2], PlainResponse());
  // A lone "*" is how a client cancels an AUTHENTICATE. When the server asks again even after
  // that, the client closes the connection instead of answering for ever.
  EXPECT_EQ(w.back(), "*");  // the login called off, once
  EXPECT_FALSE(s.socket.isOpen());
}

// A malformed reply and a part of the reason it must lead to. Most are errors of the protocol, so
// that kind is the default.
struct HostileCase {
  const char* name;
  std::string reply;  // to SELECT
  const char* says;
  Kind kind = Kind::Protocol;
};

class ImapHostile : public testing::TestWithParam<HostileCase> {};

// Whatever the server sends, the client ends with a plain reason, holds no more than its
// limits, and leaves the connection.
TEST_P(ImapHostile, EndsTheSessionWithAReason) {
  const HostileCase& c = GetParam();
  Session s;
  // Everything up to the login is well-formed, so the failure can come from the reply to SELECT
  // alone.
  s.scriptLoggedIn();
  s.server.on("SELECT", c.reply);
  s.client.Login(kPassword);
  Kind kind{};
  const std::string error = FailureOf([&] { s.client.Select(); }, &kind);
  EXPECT_NE(error.find(c.says), std::string::npos) << error;
  EXPECT_EQ(kind, c.kind) << error;
  EXPECT_FALSE(s.socket.isOpen());
  EXPECT_FALSE(s.client.Connected());
  // The transcript notes the failure on a line of its own that starts with "! ", so a log shows
  // why the session ended.
  EXPECT_NE(s.client.Transcript().find("\r\n! "), std::string::npos);
}

// The first two rows fail differently: 99999999999 is a valid number but too large a size, while
// the longer one does not fit 64 bits and is no number at all. LineWithoutEnd sends 5 MiB without
// a line end; it is the one row of Kind::Connection, as no response was ever complete.
INSTANTIATE_TEST_SUITE_P(
    Table, ImapHostile,
    testing::Values(HostileCase{"HugeLiteral", "* LIST () \"/\" {99999999999}\r\n",
                                "a string of 99999999999 bytes, more than a response may hold"},
                    HostileCase{"LiteralCountOverflows",
                                "* LIST () \"/\" {99999999999999999999999}\r\n", "no number"},
                    HostileCase{"LiteralsThatAddUp",
                                [] {
                                  // One response with five literals of 2000000 bytes, 10000000
                                  // together. The line goes on after each literal, so all of them
                                  // count toward the same response.
                                  std::string r = "* X";
                                  for (int i = 0; i < 5; ++i)
                                    r += " {2000000}\r\n" + std::string(2000000, 'a');
                                  return r + "\r\n";
                                }(),
                                "more than a response may hold"},
                    HostileCase{"LiteralInTheMiddleOfALine", "* X {3} more\r\n", "not at the end"},
                    HostileCase{"ContinuationUnasked", "+ send more\r\n", "asks for more"},
                    HostileCase{"TooDeep", "* X " + std::string(40, '(') + "\r\n", "nest too deep"},
                    HostileCase{"ListWithoutEnd", "* FLAGS (\\Seen\r\n", "does not end"},
                    HostileCase{"StrayParenthesis", "* X a)\r\n", "closes nothing"},
                    HostileCase{"QuoteWithoutEnd", "* X \"abc\r\n", "does not end"},
                    HostileCase{"OtherTag", "Q9 OK done\r\n", "not given"},
                    HostileCase{"TaggedData", "$T 3 EXISTS\r\n", "no OK, NO or BAD"},
                    HostileCase{"NoResponse", "hello there\r\n", "no OK, NO or BAD"},
                    HostileCase{"BadSection", "* 1 FETCH (BODY[HEADER {3}\r\n", "does not close"},
                    HostileCase{"LineWithoutEnd", std::string(5 << 20, 'x'), "line too long",
                                Kind::Connection}),
    [](const testing::TestParamInfo<HostileCase>& row) { return std::string(row.param.name); });

TEST(Imap, AReplyMustEndInTimeHoweverManyLinesItBrings) {
  Session s;
  s.scriptLoggedIn();
  s.client.Login(kPassword);
  // Inside the SELECT, a line every 10 seconds, for ever.
  s.server.on("SELECT", "* OK still thinking\r\n");
  // The clock moves 10 s with each wait, and a new line is there whenever the queue has run dry.
  // If each line restarted the limit, this SELECT would never end.
  s.socket.onWait = [&] {
    s.clock.advanceSeconds(10);
    if (s.socket.incoming.empty()) s.socket.replyRaw("* OK still thinking\r\n");
  };
  Kind kind{};
  EXPECT_EQ(FailureOf([&] { s.client.Select(); }, &kind), "no answer from the server within 120 s");
  EXPECT_EQ(kind, Kind::Connection);
  EXPECT_FALSE(s.socket.isOpen());
  // Each wait was told what was left of the 120 s.
  EXPECT_LE(s.socket.timeouts.back(), 10000);
}

TEST(Imap, ABigMailAtAFairPaceIsNotCutOff) {
  Session s;
  s.scriptSelected();
  // 4 MiB are 64 pieces of 64 KiB. At 3 s each, n pieces take 3n s and are allowed 120 + n, which
  // meet at n = 60: some 3.75 MiB, more than 3 MiB but short of the whole mail.
  const std::size_t size = 4 << 20;
  s.server.on("UID FETCH 5", "* 1 FETCH (UID 5 BODY[] {" + std::to_string(size) + "}\r\n" +
                                 std::string(size, 'm') + ")\r\n$T OK done\r\n");
  s.loginAndSelect();
  // The reply may take 120 s and a second for every 64 KiB it brought: at 3 s a piece of
  // 64 KiB, that time runs out after some 60 pieces; at 0.9 s a piece, never.
  s.socket.onWait = [&] { s.clock.advanceSeconds(3); };
  std::size_t got = 0;
  Kind kind{};
  const std::string error = FailureOf(
      [&] { s.client.FetchMessage(5, [&](std::string_view p) { got += p.size(); }); }, &kind);
  // The number in the message is that of the bytes the callback received, so a caller can tell how
  // much of the mail it holds.
  EXPECT_EQ(error, "the connection was lost in the middle of the mail (" + std::to_string(got) +
                       " of " + std::to_string(size) +
                       " bytes): no answer from the server within 120 s");
  EXPECT_GT(got, 3u << 20);  // the grace of the bytes that came let it go on past 120 s
  EXPECT_LT(got, size);

  // A second session, because the first has lost its connection and its clock still runs at the
  // slow pace.
  Session fair;
  fair.scriptSelected();
  fair.server.on("UID FETCH 5", "* 1 FETCH (UID 5 BODY[] {" + std::to_string(size) + "}\r\n" +
                                    std::string(size, 'm') + ")\r\n$T OK done\r\n");
  fair.loginAndSelect();
  fair.socket.onWait = [&] { fair.clock.advanceSeconds(0.9); };
  got = 0;
  fair.client.FetchMessage(5, [&](std::string_view p) { got += p.size(); });
  EXPECT_EQ(got, size);
}

TEST(Imap, AMailLargerThanAllowedFailsBeforeAnyOfItIsRead) {
  Session s;
  s.scriptSelected();
  s.client.MaxMessageBytes = 1000;
  // One byte over the limit. The reply has neither a closing parenthesis nor a tagged line, so the
  // client must refuse on the announced size and not after reading to the end.
  s.server.on("UID FETCH 5", "* 1 FETCH (UID 5 BODY[] {1001}\r\n" + std::string(1001, 'x'));
  s.loginAndSelect();
  bool called = false;
  Kind kind{};
  EXPECT_EQ(
      FailureOf([&] { s.client.FetchMessage(5, [&](std::string_view) { called = true; }); }, &kind),
      "the server announced a mail of 1001 bytes, more than 1000");
  EXPECT_EQ(kind, Kind::Protocol);
  EXPECT_FALSE(called);
}

TEST(Imap, ServerSaysGoodbyeInTheMiddle) {
  Session s;
  s.scriptSelected();
  // No tagged line follows the BYE. The client must take it as the end and not wait for the reply
  // to its search until the time runs out.
  s.server.on("UID SEARCH", "* BYE [UNAVAILABLE] Shutting down\r\n");
  s.loginAndSelect();
  Kind kind{};
  EXPECT_EQ(FailureOf([&] { s.client.Search(ImapSearch::All); }, &kind),
            "the server ended the session: BYE [UNAVAILABLE] Shutting down");
  EXPECT_EQ(kind, Kind::Connection);
  EXPECT_FALSE(s.socket.isOpen());
}

TEST(Imap, IdleWaitsForNewMailThenSaysDone) {
  Session s;
  s.scriptSelected();
  // DONE has no tag of its own; the reply to it completes the IDLE and bears that command's tag.
  s.server.on("IDLE", "+ idling\r\n").on("DONE", "$T OK Idle completed.\r\n");
  s.loginAndSelect();
  int waits = 0;
  s.socket.onWait = [&] {
    s.clock.advanceSeconds(1);
    // The "OK Still here" is no news. "4 EXISTS" is, because SELECT told of 3 mails.
    if (++waits == 5) s.socket.replyRaw("* OK Still here\r\n* 4 EXISTS\r\n* 1 RECENT\r\n");
  };
  EXPECT_TRUE(s.client.Idle(600));
  // Idle was given 600 s. It has to return soon after the news of the fifth wait and not sit out
  // its time.
  EXPECT_LT(waits, 10);
  EXPECT_EQ(s.written().back(), "DONE");
  EXPECT_TRUE(s.server.done());
  // Each wait of the IDLE was short enough to look at stop() now and then.
  EXPECT_GE(std::count_if(s.socket.timeouts.begin(), s.socket.timeouts.end(),
                          [](int ms) { return ms <= 1000; }),
            4);
}

TEST(Imap, IdleEndsAtItsTimeOrWhenStopped) {
  for (const bool stopped : {false, true}) {
    Session s;
    s.scriptSelected();
    // The "3 EXISTS" after DONE repeats the known count, so Idle must still say that no mail came.
    s.server.on("IDLE", "+ idling\r\n").on("DONE", "* 3 EXISTS\r\n$T OK Idle completed.\r\n");
    s.loginAndSelect();
    s.socket.onWait = [&] { s.clock.advanceSeconds(1); };
    const double start = s.clock.mono;
    int asked = 0;
    // When stopped, the callback says yes at the fourth question. With one second for each wait
    // that makes about 4 s instead of the full 30, with some room for the waits around it.
    EXPECT_FALSE(s.client.Idle(30, [&] { return stopped && ++asked > 3; }));
    EXPECT_NEAR(s.clock.mono - start, stopped ? 4 : 30, 3);
    EXPECT_EQ(s.written().back(), "DONE");
    EXPECT_TRUE(s.client.Connected());
  }
}

TEST(Imap, NewMailToldDuringACommandEndsTheNextIdleAtOnce) {
  Session s;
  s.scriptSelected();
  // The "4 EXISTS" comes in the middle of a FETCH, where it answers nothing that was asked. The
  // client has to remember it for the next Idle, or that mail would go unnoticed until another one
  // came.
  s.server.on("UID SEARCH", "* SEARCH 1\r\n$T OK\r\n").on("UID FETCH", "* 4 EXISTS\r\n$T OK\r\n");
  s.loginAndSelect();
  s.client.Search(ImapSearch::All);
  s.client.FetchHeaders({1}, [](const ImapHeader&) {});
  const std::size_t writes = s.socket.writes.size();
  EXPECT_TRUE(s.client.Idle(60));
  EXPECT_EQ(s.socket.writes.size(), writes);  // no IDLE sent
}

// In steps, no call waits longer than it is given; the IDLE is ended by DONE before any
// other command, and when the server ends it itself, it is over.
TEST(Imap, IdleInStepsNeverWaitsLongAndEndsBeforeAnyOtherCommand) {
  Session s;
  s.scriptSelected();
  // The order of the script is part of the test: DONE stands between the IDLE and the search, and
  // the second IDLE has no DONE, as the server ends that one.
  s.server.on("IDLE", "+ idling\r\n")
      .on("DONE", "$T OK Idle completed.\r\n")
      .on("UID SEARCH ALL", "* SEARCH 1 2 3\r\n$T OK\r\n")
      .on("IDLE", "+ idling\r\n");
  s.loginAndSelect();
  ASSERT_TRUE(s.client.BeginIdle());
  EXPECT_TRUE(s.client.Idling());
  // Remembers where the waits of PollIdle begin, as the earlier commands were allowed longer ones.
  const std::size_t waits = s.socket.timeouts.size();
  EXPECT_FALSE(s.client.PollIdle(5));
  EXPECT_FALSE(s.client.PollIdle(5));
  for (std::size_t i = waits; i < s.socket.timeouts.size(); ++i) EXPECT_LE(s.socket.timeouts[i], 5);
  // Search is called in the middle of the IDLE, without ending it first: the client must send DONE
  // and read its reply before the search goes out.
  s.client.Search(ImapSearch::All);
  EXPECT_FALSE(s.client.Idling());
  const Strings lines = s.written();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 2], "DONE");
  EXPECT_NE(lines.back().find("UID SEARCH ALL"), std::string::npos);

  ASSERT_TRUE(s.client.BeginIdle());
  // The count falls from 3 to 2 and rises to 3 again. It equals the count at SELECT, yet a mail is
  // new, so the client must follow each EXPUNGE and not just compare with the start.
  s.socket.replyRaw("* 1 EXPUNGE\r\n* 3 EXISTS\r\n");  // one went, one came
  EXPECT_TRUE(s.client.PollIdle(5));
  EXPECT_TRUE(s.client.Idling());  // the news ends nothing by itself
  // Without this the next PollIdle would report the same mail again, and its false could not show
  // that the IDLE ended without news.
  s.client.ForgetNews();
  const std::string idle = s.written().back();
  // A raw reply has to name the tag itself, so it is cut from the last line written, up to the
  // first space.
  s.socket.replyRaw(idle.substr(0, idle.find(' ')) + " OK Idle ended by the server\r\n");
  EXPECT_FALSE(s.client.PollIdle(5));
  EXPECT_FALSE(s.client.Idling());
  EXPECT_TRUE(s.client.Connected());
  EXPECT_TRUE(s.server.done());
}

TEST(Imap, IdleNeedsAServerThatOffersIt) {
  Session s;
  s.socket.replyRaw(kGreeting);
  // Neither CAPABILITY reply names IDLE, the one before the login as little as the one after it,
  // which the client asks for because the login reply brings none.
  s.server.on("STARTTLS", "$T OK go\r\n")
      .on("CAPABILITY", "* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\n$T OK\r\n")
      .on("AUTHENTICATE", "$T OK in\r\n")
      .on("CAPABILITY", "* CAPABILITY IMAP4rev1\r\n$T OK\r\n")
      .on("SELECT", kSelected);
  s.loginAndSelect();
  EXPECT_FALSE(s.client.CanIdle());
  Kind kind{};
  EXPECT_EQ(FailureOf([&] { s.client.Idle(60); }, &kind), "the server offers no IDLE");
  EXPECT_EQ(kind, Kind::Refused);
}

TEST(Imap, ACallWhileAnotherWaitsIsRefused) {
  Session s;
  s.scriptSelected();
  s.server.on("UID SEARCH", "* SEARCH\r\n$T OK\r\n");
  s.loginAndSelect();
  std::string inner;
  // Calls the client again from inside its own wait, as a program that handles events while
  // waiting may do. The inner text is set by the first refusal, so the attempt is made once.
  s.socket.onWait = [&] {
    if (inner.empty()) inner = FailureOf([&] { s.client.Search(ImapSearch::All); });
  };
  // The refused call must leave the outer one unharmed: it still gets its own reply, which lists
  // no mails. Afterwards the client is free again.
  EXPECT_TRUE(s.client.Search(ImapSearch::All).empty());
  EXPECT_EQ(inner, "the mailbox is being read already");
  EXPECT_TRUE(s.client.Busy() == false);
}

TEST(Imap, AFolderNameGoesInModifiedUtf7AndQuoted) {
  Session s;
  s.client.Account.folder =
      "Entw\xc3\xbc"
      "rfe & \"Z\"";
  s.scriptLoggedIn();
  s.server.on("SELECT", "$T NO [NONEXISTENT] Mailbox doesn't exist\r\n");
  s.client.Login(kPassword);
  Kind kind{};
  EXPECT_EQ(FailureOf([&] { s.client.Select(); }, &kind),
            "the server said: NO [NONEXISTENT] Mailbox doesn't exist");
  EXPECT_EQ(kind, Kind::Refused);
  // The u-umlaut is U+00FC; its two bytes 00 FC are "APw" in base64, written between "&" and "-".
  // A plain "&" becomes "&-", and the quotes get a backslash because the name goes in a quoted
  // string.
  EXPECT_EQ(s.written().back(), "Z4 SELECT \"Entw&APw-rfe &- \\\"Z\\\"\"");
  EXPECT_TRUE(s.socket.isOpen());  // a refusal leaves the session as it was
}

TEST(Imap, ConnectErrorsNameTheServer) {
  struct Case {
    SocketError::Kind kind;
    const char* says;
  };
  // The reasons differ, but each is Kind::Connection and names host and port, so that a wrong
  // setting can be seen from the text.
  for (const Case& c :
       {Case{SocketError::Kind::Refused, "imap.example.net:143: connection refused"},
        Case{SocketError::Kind::HostNotFound, "imap.example.net:143: host not found"},
        Case{SocketError::Kind::TimedOut, "imap.example.net:143: no connection within 120 s"}}) {
    Session s;
    s.socket.connectFailure = c.kind;
    Kind kind{};
    EXPECT_EQ(FailureOf([&] { s.client.Connect(); }, &kind), c.says);
    EXPECT_EQ(kind, Kind::Connection);
  }
}

TEST(Imap, TheTranscriptKeepsItsLatestMegabyte) {
  Session s;
  s.scriptLoggedIn();
  std::string reply;
  // Each notice takes up to 34 bytes, and the 40000 of them some 1.3 million, more than the
  // 1048576 the transcript may hold.
  for (int i = 0; i < 40000; ++i)
    reply += "* OK [ALERT] notice number " + std::to_string(i) + "\r\n";
  s.server.on("SELECT", reply + kSelected);
  s.loginAndSelect();
  const std::string log = s.client.Transcript();
  // Trimming may take away a large part at once, so the size is checked as a range: at most 1 MiB,
  // but more than half of it kept. The oldest lines go and the newest stay.
  EXPECT_LE(log.size(), std::size_t{1} << 20);
  EXPECT_GT(log.size(), std::size_t{1} << 19);
  EXPECT_EQ(log.find("notice number 0\r\n"), std::string::npos);
  EXPECT_NE(log.find("notice number 39999\r\n"), std::string::npos);
  EXPECT_NE(log.find("< Z4 OK [READ-WRITE] Select completed.\r\n"), std::string::npos);
}

TEST(Imap, TheTranscriptGoesToTheLogFile) {
  test::TempDir dir;
  {
    // The inner block ends the session before the file is read, while the directory outlives both.
    Session s;
    // Set before the login, so the log begins with the line about connecting.
    s.client.LogFile = dir.file("IMAP.LOG");
    s.scriptLoggedIn();
    s.server.on("LOGOUT", "* BYE\r\n$T OK\r\n");
    s.client.Login(kPassword);
  }  // the destructor logs out and writes the file
  const std::string log = dir.read("IMAP.LOG");
  EXPECT_NE(log.find("connecting to imap.example.net:143\r\n"), std::string::npos) << log;
  // LOGOUT is Z4 here because no folder was selected: STARTTLS, CAPABILITY and AUTHENTICATE took
  // Z1 to Z3. The note on the closed connection must come after the server's last reply.
  EXPECT_NE(log.find("> Z4 LOGOUT\r\n< * BYE\r\n< Z4 OK\r\n--- connection closed\r\n"),
            std::string::npos)
      << log;
  ExpectNoPassword(log);
}

}  // namespace
}  // namespace zorvik
