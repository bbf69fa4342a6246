// SPDX-License-Identifier: MIT
// The SMTP session's state machine against a scripted socket: no network.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/base64.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "fakes/locale.h"
#include "fakes/tempdir.h"
#include "mail/message.h"
#include "mail/smtp.h"

namespace zorvik {
namespace {

using test::FakeSocket;
using Strings = std::vector<std::string>;

// One address of each kind, hence three RCPT commands, and that is the 3 given to scriptHappyPath.
// The blind address and the second body line are markers that tests look for where they must not
// appear.
Message Request() {
  Message m;
  m.Sender = "me@example.org";
  m.Recipients = {{"robot@bymail.example", ""}};
  m.CC = {{"copy@example.org", "Copy"}};
  m.BCC = {{"blind@example.org", ""}};
  m.Subject = "Request";
  m.Body = {"GET http://example.com/", "SECRET-BODY-LINE"};
  return m;
}

// A client on a fake socket with every event recorded by name.
struct Session {
  // The client gets a pointer to the message beside it, and the handlers capture this, so a
  // Session has to stay where it was built and is not to be copied.
  FakeSocket socket;
  test::FakeClock clock;
  Message message = Request();
  std::unique_ptr<SmtpClient> client = std::make_unique<SmtpClient>(socket, clock);
  Strings events;

  Session() {
    client->Server = ParseServerAddress("mail.example.org:2525");
    // Only the pointer is handed over, so a test can change s.message after construction and still
    // have the change sent.
    client->Message = &message;
    client->OnOpen = [this] { events.push_back("Open"); };
    client->OnPrepare = [this] { events.push_back("Prepare"); };
    client->OnSending = [this] { events.push_back("Sending"); };
    client->OnProgress = [this](int) {
      // Progress comes once for each piece of the text; repeats in a row are recorded as one, so
      // the event list does not depend on the mail's size.
      if (events.empty() || events.back() != "Progress") events.push_back("Progress");
    };
    client->OnMailSent = [this] { events.push_back("MailSent"); };
    client->OnClosing = [this] { events.push_back("Closing"); };
    client->OnClosed = [this] { events.push_back("Closed"); };
  }
  // The message text as written between DATA and the final ".".
  std::string dataWritten() const { return socket.data; }
};

const Strings kAllEvents = {"Open",     "Prepare", "Sending", "Progress",
                            "MailSent", "Closing", "Closed"};
// HELO and not EHLO, as the session asks for neither TLS nor a login. To, CC and BCC each get an
// RCPT, in that order, and the lone dot counts as a command.
const Strings kHappyCommands = {"HELO testhost",
                                "MAIL FROM:<me@example.org>",
                                "RCPT TO:<robot@bymail.example>",
                                "RCPT TO:<copy@example.org>",
                                "RCPT TO:<blind@example.org>",
                                "DATA",
                                ".",
                                "QUIT"};

TEST(Smtp, SendRunsTheProtocolAndTheEventsInOrder) {
  Session s;
  s.socket.scriptHappyPath(3);
  // Connecting first must change nothing in what Send does afterwards: the events and commands are
  // the same as when Send connects by itself.
  s.client->Connect();
  EXPECT_TRUE(s.client->Connected());
  s.client->Send();
  EXPECT_FALSE(s.client->Connected());
  EXPECT_EQ(s.events, kAllEvents);
  EXPECT_EQ(s.socket.commands(), kHappyCommands);
  // One connect and one close in all: Send took over the connection that was open.
  EXPECT_EQ(s.socket.calls, (Strings{"connect mail.example.org 2525", "close"}));
  // An empty queue shows that each scripted reply was read, the one to QUIT included.
  EXPECT_TRUE(s.socket.incoming.empty());
  // The default time-out of 120 seconds, handed to the socket in milliseconds.
  for (const int t : s.socket.timeouts) EXPECT_EQ(t, 120000);

  const std::string data = s.dataWritten();
  EXPECT_NE(data.find("Subject: Request\r\n"), std::string::npos);
  EXPECT_NE(data.find("\r\n\r\nGET http://example.com/\r\nSECRET-BODY-LINE\r\n"),
            std::string::npos);
  // The blind recipient appears in an RCPT command and must be absent from the text, where the
  // other recipients would see it.
  EXPECT_EQ(data.find("blind@"), std::string::npos);
}

// The program takes a request out of its queue on this event: it must come with the server's
// acceptance of the text and before the session's end, whose answer may never come.
TEST(Smtp, MailSentComesWithTheAcceptanceBeforeQuit) {
  Session s;
  s.socket.scriptHappyPath(3);
  Strings commandsThen;
  std::size_t unread = 0;
  // Replaces the recorder set by Session and takes a picture of the socket at the moment of the
  // event: what has been sent and what is still unread.
  s.client->OnMailSent = [&] {
    commandsThen = s.socket.commands();
    unread = s.socket.incoming.size();
  };
  s.client->Send();
  // Guards back() below; the list is empty if the event did not come at all.
  ASSERT_FALSE(commandsThen.empty());
  EXPECT_EQ(commandsThen.back(), ".");
  EXPECT_EQ(unread, 1u) << "the acceptance read, the answer to QUIT not yet";
}

TEST(Smtp, SendConnectsByItselfAndConnectTwiceOpensOnce) {
  Session s;
  s.socket.scriptHappyPath(3);
  s.client->Send();
  EXPECT_EQ(s.events, kAllEvents);

  Session t;
  t.socket.scriptHappyPath(3);
  t.client->Connect();
  // The second call finds the connection open: no second Open event and no second connect, so the
  // calls stay at two, connect and close.
  t.client->Connect();
  t.client->Send();
  EXPECT_EQ(t.events, kAllEvents);
  EXPECT_EQ(t.socket.calls.front(), "connect mail.example.org 2525");
  EXPECT_EQ(t.socket.calls.size(), 2u);
}

TEST(Smtp, TranscriptHoldsCommandsAndRepliesButNoBody) {
  test::TempDir dir;
  {
    // The session lives in a block of its own because the log file is written by the client's
    // destructor, and the file is read after the block.
    Session s;
    s.client->LogFile = dir.file("SMTP.LOG");
    s.socket.scriptHappyPath(3);
    s.client->Send();
    // A second send on the same client, to show that the transcript goes on and is not begun anew.
    s.socket.scriptHappyPath(3);
    s.client->Send();
    const std::string t = s.client->Transcript();
    EXPECT_NE(t.find("> HELO testhost\r\n< 250 fake\r\n"), std::string::npos);
    // The order matters: the note takes the place of the text between the 354 and the dot, so a
    // reader of the log can see where it was.
    EXPECT_NE(
        t.find("> DATA\r\n< 354 go ahead\r\nSuppressing the message body\r\n> .\r\n< 250 queued"),
        std::string::npos);
    EXPECT_EQ(t.find("SECRET-BODY-LINE"), std::string::npos);
    EXPECT_EQ(t.find("Subject"), std::string::npos);
    EXPECT_NE(t.find("connecting to mail.example.org:2525"), std::string::npos);
    // First and last occurrence differ only if the line is there at least twice.
    EXPECT_NE(t.rfind("connecting to"), t.find("connecting to"));  // both connections kept
    EXPECT_EQ(dir.read("SMTP.LOG"), "");                           // written when destroyed
  }
  const std::string log = dir.read("SMTP.LOG");
  EXPECT_NE(log.find("> QUIT\r\n< 221 bye\r\n"), std::string::npos);
  EXPECT_EQ(log.find("SECRET-BODY-LINE"), std::string::npos);
}

// 15/03/2023 12:00:00 local, five and a half hours behind UTC: 17:30:00 UTC.
TEST(Smtp, MailAndTranscriptAreDatedByTheClock) {
  Session s;
  // The offset is in minutes: -330 is five and a half hours, which the Date header writes as
  // -0530.
  s.clock.utcOffset = -330;
  s.socket.scriptHappyPath(3);
  s.client->Send();
  const std::string data = s.dataWritten();
  EXPECT_NE(data.find("\r\nDate: Wed, 15 Mar 2023 12:00:00 -0530\r\n"), std::string::npos) << data;
  // The made-up Message-ID starts with the UTC moment in hexadecimal.
  char utc[32];
  // 1678901400 is 17:30:00 UTC on that day and gives 64120098 in hexadecimal. Local noon taken for
  // UTC would give a different number, so this catches a forgotten offset.
  std::snprintf(utc, sizeof utc, "%llx", 1678901400ULL);
  EXPECT_NE(data.find(std::string("\r\nMessage-ID: <") + utc + "."), std::string::npos) << data;
  // The line that opens a connection in the transcript carries the date in the same form as the
  // mail.
  EXPECT_NE(s.client->Transcript().find(
                "--- Wed, 15 Mar 2023 12:00:00 -0530 connecting to mail.example.org:2525\r\n"),
            std::string::npos);
}

TEST(Smtp, TranscriptThatCannotBeWrittenNeverThrows) {
  test::TempDir dir;
  std::string error;
  {
    Session s;
    // The folders in this path do not exist, so opening the log has to fail. The send before it
    // succeeds all the same: a log that cannot be written is no reason to fail a mail.
    s.client->LogFile = dir.file("no/such/dir/SMTP.LOG");
    s.socket.scriptHappyPath(3);
    s.client->Send();
    // Asked for directly, the failure is reported by the result and the text in error, and not by
    // an exception.
    EXPECT_FALSE(s.client->WriteTranscript(&error));
  }  // the destructor tries again and must not throw
  EXPECT_FALSE(error.empty());
}

TEST(Smtp, BodyIsDotStuffedAndCannotEndTheDataEarly) {
  Session s;
  // The fourth and fifth entries hide line breaks inside one body line, a line feed and a bare
  // carriage return. Both must be split before the dots are doubled, or a lone dot would reach the
  // wire and end the data.
  s.message.Body = {".", ".hidden", "..two", "a\n.\nb", "x\r.\rQUIT", "", "end."};
  s.socket.scriptHappyPath(3);
  s.client->Send();
  const std::string data = s.dataWritten();
  // The body as it goes out: "a\n.\nb" has become the three lines a, .., b, while the dot at the
  // end of "end." is not doubled, as only a leading one counts.
  EXPECT_NE(
      data.find(
          "\r\n\r\n..\r\n..hidden\r\n...two\r\na\r\n..\r\nb\r\nx\r\n..\r\nQUIT\r\n\r\nend.\r\n"),
      std::string::npos)
      << data;
  // The end-of-data line appears once, at the very end.
  EXPECT_EQ(s.socket.written.find("\r\n.\r\n"), s.socket.written.rfind("\r\n.\r\n"));
  // The QUIT in the body stayed text: the list has just the one that closes the session.
  EXPECT_EQ(s.socket.commands(), kHappyCommands);
}

TEST(Smtp, MultiLineRepliesAreReadToTheirLastLine) {
  Session s;
  // A hyphen after the code says that more lines follow, a blank marks the last. Taking the first
  // line for the whole reply would leave "220-second line" as the answer to HELO and put all later
  // replies out of step.
  s.socket.reply("220-first line");
  s.socket.reply("220-second line");
  s.socket.reply("220 ready");
  s.socket.reply("250-fake");
  s.socket.reply("250 HELP");
  s.socket.reply("250 ok");
  // One answer for each of the three recipients; the 250 before the loop belongs to MAIL FROM.
  for (int i = 0; i < 3; ++i) s.socket.reply("250 ok");
  s.socket.reply("354-go");
  s.socket.reply("354 ahead");
  s.socket.reply("250 queued");
  s.socket.reply("221 bye");
  s.client->Send();
  EXPECT_EQ(s.events, kAllEvents);
  EXPECT_EQ(s.socket.commands(), kHappyCommands);
}

TEST(Smtp, NoSenderGivesNoMailFromAndTheRefusalFailsTheSend) {
  Session s;
  // Without a sender the client leaves MAIL FROM out and goes on to the first RCPT, so it is the
  // server's 503 that fails the send. The other recipients are not tried.
  s.message.Sender.clear();
  s.socket.reply("220 fake ESMTP ready");
  s.socket.reply("250 fake");
  s.socket.reply("503 need MAIL command");
  s.socket.reply("221 bye");
  EXPECT_THROW(s.client->Send(), SmtpError);
  EXPECT_EQ(s.socket.commands(),
            (Strings{"HELO testhost", "RCPT TO:<robot@bymail.example>", "QUIT"}));
  // No Progress, since DATA was not reached; the session is still closed in order, with QUIT and
  // both closing events.
  EXPECT_EQ(s.events, (Strings{"Open", "Prepare", "Sending", "Closing", "Closed"}));
}

TEST(Smtp, LargeBodyReportsRisingProgress) {
  Session s;
  // 2000 lines of 62 bytes with their ends make 124000 bytes, enough for many pieces and so for
  // more than the three reports asked for below.
  s.message.Body.assign(2000, std::string(60, 'x'));
  std::vector<int> seen;
  s.client->OnProgress = [&](int p) { seen.push_back(p); };
  s.socket.scriptHappyPath(3);
  s.client->Send();
  ASSERT_GE(seen.size(), 3u);
  // Strictly rising: a percentage that repeats is not reported twice.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
  EXPECT_EQ(seen.back(), 100);
}

// The end of the data rides with the last piece of the text: sent on its own, it would wait
// for the server's delayed acknowledgement of that piece, some 40 ms a mail.
TEST(Smtp, TheEndOfTheDataGoesInTheWriteOfTheLastText) {
  // Has to agree with the size of the pieces the client writes; the row that fills its last piece
  // and the upper bound on each write both depend on it.
  constexpr std::size_t kPiece = 8192;
  struct Row {
    const char* name;
    std::size_t lines;
    std::string line;
    bool fillPiece;  // lines added so that the text fills its last piece exactly
  };
  const Row rows[] = {
      {"Small", 1, "GET http://example.com/", false},
      {"Large", 2000, std::string(60, 'x'), false},
      {"FullPieces", 300, std::string(60, 'x'), true},
      {"StuffedDotsEverywhere", 6000, ".", false},  // each line a dot more
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Session s;
    s.message.Body.assign(row.lines, row.line);
    if (row.fillPiece) {
      // A trial send of the same message measures the text with its headers, which cannot be told
      // from the body alone. The clock is a fake one, so the real send gives headers of the same
      // length.
      Session probe;
      probe.message.Body = s.message.Body;
      probe.socket.scriptHappyPath(3);
      probe.client->Send();
      std::size_t missing = kPiece - probe.dataWritten().size() % kPiece;
      // The shortest line that can be added is an empty one, 2 bytes with its CR LF, so a gap of 1
      // byte cannot be filled and a whole piece is added to it.
      if (missing < 2) missing += kPiece;
      while (missing > 0) {  // lines of up to 60 characters and their CR LF
        // Taking 62 only from 64 upwards leaves at least 2 bytes for the next line: a gap of 64
        // becomes 62 and then 2, an empty line. Taken from 63, it would leave 1 byte that no line
        // can fill.
        const std::size_t take = missing >= 64 ? 62 : missing;
        s.message.Body.push_back(std::string(take - 2, 'y'));
        missing -= take;
      }
    }
    // Starting at -1 lets a first report of 0 percent count as rising.
    int progressEvents = 0, lastPercent = -1;
    s.client->OnProgress = [&](int percent) {
      ++progressEvents;
      EXPECT_GT(percent, lastPercent);
      lastPercent = percent;
    };
    s.socket.scriptHappyPath(3);
    s.client->Send();

    const std::string data = s.dataWritten();
    if (row.fillPiece) {
      // Checks the filling itself; if the probe and the real mail differed in length, this row
      // would no longer test the exact fit.
      ASSERT_EQ(data.size() % kPiece, 0u);
    }
    std::size_t first = 0;  // the first write after DATA
    while (s.socket.writes[first] != "DATA\r\n") ++first;
    ++first;
    // Everything between DATA and QUIT. The dot is part of the last piece here, if the client did
    // as it should.
    std::vector<std::string> pieces(s.socket.writes.begin() + static_cast<long>(first),
                                    s.socket.writes.end() - 1);  // QUIT left out
    ASSERT_FALSE(pieces.empty());
    const std::string& last = pieces.back();
    // More than the 5 bytes of CR LF, dot, CR LF: this rules out a last write that holds only the
    // end mark, and it keeps the substr below in range.
    ASSERT_GT(last.size(), 5u) << "no text in the last write";
    EXPECT_EQ(last.substr(last.size() - 5), "\r\n.\r\n");
    std::string joined;
    for (const auto& p : pieces) {
      // The 3 bytes over are the dot and its CR LF, which may ride on a piece that is already
      // full.
      EXPECT_LE(p.size(), kPiece + 3);  // a large text goes in pieces, never all at once
      joined += p;
    }
    // Joined, the pieces are the text and one end mark: nothing lost, repeated or reordered at the
    // cuts.
    EXPECT_EQ(joined, data + ".\r\n");
    // One report for each write, with the end mark counted into the last one and not reported by
    // itself.
    EXPECT_EQ(progressEvents, static_cast<int>(pieces.size()));
    EXPECT_EQ(lastPercent, 100);
    EXPECT_EQ(s.socket.commands(), kHappyCommands);
    EXPECT_NE(s.client->Transcript().find("Suppressing the message body\r\n> .\r\n< 250 queued"),
              std::string::npos);
  }
}

TEST(Smtp, TimeOutPropertyReachesEveryWait) {
  Session s;
  s.client->TimeOut = 7;
  s.socket.scriptHappyPath(3);
  s.client->Send();
  // Without a recorded wait the loop below would check nothing and pass.
  ASSERT_FALSE(s.socket.timeouts.empty());
  for (const int t : s.socket.timeouts) EXPECT_EQ(t, 7000);
}

// The machine's own name goes into a command, so one with a blank or a line break must not be
// used: the second name would add a MAIL FROM of its own. Such a name, like an empty one, gives
// way to localhost.
TEST(Smtp, HeloNameIsAlwaysAPlainHostName) {
  for (const auto& [local, helo] : std::vector<std::pair<std::string, std::string>>{
           {"desk.example.net", "HELO desk.example.net"},
           {"bad name\r\nMAIL FROM:<x@y>", "HELO localhost"},
           {"", "HELO localhost"}}) {
    Session s;
    s.socket.localName = local;
    s.socket.scriptHappyPath(3);
    s.client->Send();
    EXPECT_EQ(s.socket.commands().front(), helo);
  }
}

// Failures: what was written, which events fired, and what the error says.
struct FailureCase {
  const char* name;
  // A plain function pointer; the lambdas in the table capture nothing and so convert to it.
  void (*script)(FakeSocket&);
  Strings events;
  Strings commands;
  // A piece of the error text, enough to tell this failure from the others.
  const char* says;
};

class SmtpFailure : public testing::TestWithParam<FailureCase> {};

// The rows of the table below whose failure may pass when the mail is tried again later: the
// way to the server, its silence, and a 4xx reply. Every other row is a refusal for good.
bool MayPass(const std::string& row) {
  // Matched by row name: a new or renamed row that is not listed here is expected to be a refusal
  // for good.
  static const char* const kTransient[] = {
      "HostNotFound",         "Refused",        "ConnectTimesOut", "NoGreeting", "MailRefused",
      "NoAnswerAfterTheText", "LostDuringText", "ClosedAfterMail"};
  return std::find(std::begin(kTransient), std::end(kTransient), row) != std::end(kTransient);
}

// Each row fails a send in its own way and then uses the same client again, to show that a failure
// leaves no state behind.
TEST_P(SmtpFailure, RaisesAfterTheDisconnect) {
  Session s;
  GetParam().script(s.socket);
  try {
    s.client->Send();
    FAIL() << "no error";
  } catch (const SmtpError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
    // Checks both directions: a passing failure must be marked as transient, and a final one must
    // not be, or the mail would be tried again without end.
    EXPECT_EQ(e.kind() == SmtpError::Kind::Transient, MayPass(GetParam().name)) << e.what();
  }
  EXPECT_EQ(s.events, GetParam().events);
  EXPECT_EQ(s.socket.commands(), GetParam().commands);
  EXPECT_FALSE(s.client->Connected());
  EXPECT_FALSE(s.socket.open);
  EXPECT_FALSE(s.client->Busy());
  // A later send on the same component works.
  s.events.clear();
  // Replies left unread by the failed session would be taken for the greeting of the next one, and
  // the scripted failures would strike again, so all three are cleared first.
  s.socket.incoming.clear();
  s.socket.connectFailure.reset();
  s.socket.onWrite = nullptr;
  s.socket.scriptHappyPath(3);
  s.client->Send();
  EXPECT_EQ(s.events, kAllEvents);
}

// The server's side up to the accepted HELO; the replies a test adds next are for the mail itself.
void Greeted(FakeSocket& f) {
  f.reply("220 ready");
  f.reply("250 hello");
}

// Until HELO has been accepted only Open is fired, even where the server is still told QUIT.
const Strings kConnectOnly = {"Open"};
// The session was established, so it gets its closing events, but the text did not go out: no
// Progress and no MailSent.
const Strings kBeforeMail = {"Open", "Prepare", "Sending", "Closing", "Closed"};
// The text was written, hence Progress, but it was not accepted, hence no MailSent.
const Strings kAfterData = {"Open", "Prepare", "Sending", "Progress", "Closing", "Closed"};
// No QUIT at the end: this is for a server that has fallen silent, whose answer to the text may
// still be on its way and would be read as the answer to QUIT.
const Strings kUpToDot = {"HELO testhost",
                          "MAIL FROM:<me@example.org>",
                          "RCPT TO:<robot@bymail.example>",
                          "RCPT TO:<copy@example.org>",
                          "RCPT TO:<blind@example.org>",
                          "DATA",
                          "."};

// Here the server did answer the text, if only to refuse it, so the session can end in order.
const Strings kUpToDotAndQuit = {"HELO testhost",
                                 "MAIL FROM:<me@example.org>",
                                 "RCPT TO:<robot@bymail.example>",
                                 "RCPT TO:<copy@example.org>",
                                 "RCPT TO:<blind@example.org>",
                                 "DATA",
                                 ".",
                                 "QUIT"};

// The rows follow the course of a session: the connection, the greeting, HELO, the sender, the
// recipients, DATA and the text. QUIT is expected where the server gave a readable answer, and
// left out where it was silent, garbled or gone.
INSTANTIATE_TEST_SUITE_P(
    Table, SmtpFailure,
    testing::Values(
        FailureCase{"HostNotFound",
                    [](FakeSocket& f) { f.connectFailure = SocketError::Kind::HostNotFound; },
                    kConnectOnly,
                    {},
                    "not found"},
        FailureCase{"Refused",
                    [](FakeSocket& f) { f.connectFailure = SocketError::Kind::Refused; },
                    kConnectOnly,
                    {},
                    "Could not connect"},
        FailureCase{"ConnectTimesOut",
                    [](FakeSocket& f) { f.connectFailure = SocketError::Kind::TimedOut; },
                    kConnectOnly,
                    {},
                    "within 120 seconds"},
        FailureCase{"NoGreeting", [](FakeSocket&) {}, kConnectOnly, {}, "No answer"},
        FailureCase{"GreetingRefused",
                    [](FakeSocket& f) {
                      // The refusal is a valid reply, so QUIT is still sent and needs its own
                      // answer.
                      f.reply("554 go away");
                      f.reply("221 bye");
                    },
                    kConnectOnly,
                    {"QUIT"},
                    "554 go away"},
        FailureCase{"GarbledGreeting",
                    [](FakeSocket& f) { f.reply("hello there"); },
                    kConnectOnly,
                    {},
                    "no reply"},
        FailureCase{"HeloRefused",
                    [](FakeSocket& f) {
                      f.reply("220 ready");
                      f.reply("501 bad name");
                      f.reply("221 bye");
                    },
                    kConnectOnly,
                    {"HELO testhost", "QUIT"},
                    "HELO"},
        FailureCase{"MailRefused",
                    [](FakeSocket& f) {
                      // A 4xx code, so this refusal is one that MayPass lists, unlike the 5xx rows
                      // around it.
                      Greeted(f);
                      f.reply("451 try later");
                      f.reply("221 bye");
                    },
                    kBeforeMail,
                    {"HELO testhost", "MAIL FROM:<me@example.org>", "QUIT"},
                    "451"},
        FailureCase{"RecipientRefused",
                    [](FakeSocket& f) {
                      Greeted(f);
                      // The first 250 answers MAIL FROM, the second the first RCPT, so the 550
                      // falls on the copy address, and the error has to name that one. The blind
                      // recipient is not tried any more.
                      f.reply("250 ok");
                      f.reply("250 ok");
                      f.reply("550 no such user");
                      f.reply("221 bye");
                    },
                    kBeforeMail,
                    {"HELO testhost", "MAIL FROM:<me@example.org>",
                     "RCPT TO:<robot@bymail.example>", "RCPT TO:<copy@example.org>", "QUIT"},
                    "<copy@example.org>: 550 no such user"},
        FailureCase{
            "DataRefused",
            [](FakeSocket& f) {
              Greeted(f);
              // Four answers: one to MAIL FROM and three to RCPT.
              for (int i = 0; i < 4; ++i) f.reply("250 ok");
              // A 250 is a success code, yet DATA needs 354 before the text may go out; the text
              // must not be sent after anything else.
              f.reply("250 not 354");
              f.reply("221 bye");
            },
            kBeforeMail,
            {"HELO testhost", "MAIL FROM:<me@example.org>", "RCPT TO:<robot@bymail.example>",
             "RCPT TO:<copy@example.org>", "RCPT TO:<blind@example.org>", "DATA", "QUIT"},
            "DATA"},
        FailureCase{"MessageRefused",
                    [](FakeSocket& f) {
                      Greeted(f);
                      for (int i = 0; i < 4; ++i) f.reply("250 ok");
                      f.reply("354 go");
                      f.reply("552 too big");
                      f.reply("221 bye");
                    },
                    kAfterData, kUpToDotAndQuit, "552 too big"},
        // Only 2xx takes a step: a 3xx answer is no acceptance, and a mail counted as sent on
        // one would never be tried again.
        FailureCase{"MailAnswered3xx",
                    [](FakeSocket& f) {
                      Greeted(f);
                      // 354 is the right answer to DATA but not to MAIL FROM: the code has to fit
                      // the step it answers.
                      f.reply("354 go on");
                      f.reply("221 bye");
                    },
                    kBeforeMail,
                    {"HELO testhost", "MAIL FROM:<me@example.org>", "QUIT"},
                    "the sender: 354 go on"},
        FailureCase{"RecipientAnswered3xx",
                    [](FakeSocket& f) {
                      Greeted(f);
                      f.reply("250 ok");
                      f.reply("250 ok");
                      f.reply("352 pending");
                      f.reply("221 bye");
                    },
                    kBeforeMail,
                    {"HELO testhost", "MAIL FROM:<me@example.org>",
                     "RCPT TO:<robot@bymail.example>", "RCPT TO:<copy@example.org>", "QUIT"},
                    "<copy@example.org>: 352 pending"},
        FailureCase{"MessageAnswered354",
                    [](FakeSocket& f) {
                      Greeted(f);
                      for (int i = 0; i < 4; ++i) f.reply("250 ok");
                      f.reply("354 go");
                      // The same 354 that was welcome one step earlier is no acceptance once the
                      // text has ended.
                      f.reply("354 still waiting");
                      f.reply("221 bye");
                    },
                    kAfterData, kUpToDotAndQuit, "the message: 354 still waiting"},
        FailureCase{"NoAnswerAfterTheText",
                    [](FakeSocket& f) {
                      Greeted(f);
                      for (int i = 0; i < 4; ++i) f.reply("250 ok");
                      // The script stops here, so the wait after the final dot runs into the
                      // time-out.
                      f.reply("354 go");
                    },
                    kAfterData, kUpToDot, "No answer from the SMTP server within 120 seconds"},
        FailureCase{
            "LostDuringText",
            [](FakeSocket& f) {
              Greeted(f);
              for (int i = 0; i < 4; ++i) f.reply("250 ok");
              f.reply("354 go");
              f.onWrite = [](const std::string& bytes) {
                // The Subject header goes out with the first piece of the text, so the connection
                // breaks in that write, before a Progress event can follow.
                if (bytes.find("Subject:") != std::string::npos) {
                  throw SocketError(SocketError::Kind::Closed, "reset by peer");
                }
              };
            },
            {"Open", "Prepare", "Sending", "Closing", "Closed"},
            {"HELO testhost", "MAIL FROM:<me@example.org>", "RCPT TO:<robot@bymail.example>",
             "RCPT TO:<copy@example.org>", "RCPT TO:<blind@example.org>", "DATA"},
            "reset by peer"},
        FailureCase{"ClosedAfterMail",
                    [](FakeSocket& f) {
                      Greeted(f);
                      // Queued behind the answer to HELO: MAIL FROM can still be written, and the
                      // loss shows when its reply is read.
                      f.fail(SocketError::Kind::Closed);
                    },
                    kBeforeMail,
                    {"HELO testhost", "MAIL FROM:<me@example.org>"},
                    "connection"}),
    [](const testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

// The waits end however the server spreads its answers out: each reply has the time-out as a
// whole, and a whole send its session's limit. The socket takes its time on the session's
// clock.
std::string SendError(Session& s) {
  // Returns the error text, or an empty string when the mail went through. Other kinds of
  // exception are not caught and fail the test.
  try {
    s.client->Send();
  } catch (const SmtpError& e) {
    return e.what();
  }
  return "";
}

TEST(SmtpTime, AReplyHasTheTimeOutAsAWholeHoweverManyLinesItSends) {
  Session s;
  // From here on the fake socket's delays move the clock that the client reads, so minutes of
  // waiting pass without real time.
  s.socket.clock = &s.clock;
  // Each line comes after 50 seconds, well inside a time-out of 120; restarted for each line, the
  // wait would last through all 1000.
  for (int i = 0; i < 1000; ++i) s.socket.replyAfter(50, "220-still greeting");
  const double start = s.clock.mono;
  EXPECT_EQ(SendError(s), "No answer from the SMTP server within 120 seconds");
  // Two lines at 50 and 100 seconds, then a wait of 20 that brings nothing: exactly 120 and not
  // 150.
  EXPECT_DOUBLE_EQ(s.clock.mono - start, 120);
  // The connection, then the greeting's lines with what is left of its 120 seconds.
  EXPECT_EQ(s.socket.timeouts, (std::vector<int>{120000, 120000, 70000, 20000}));
  EXPECT_EQ(s.events, Strings{"Open"});
  EXPECT_TRUE(s.socket.commands().empty());  // no QUIT into a reply still coming
  EXPECT_NE(s.client->Transcript().find("! scripted time-out"), std::string::npos);
}

TEST(SmtpTime, ALongReplyThatEndsInTimeIsTaken) {
  Session s;
  s.socket.clock = &s.clock;
  s.client->TimeOut = 10;
  s.socket.replyAfter(4, "220-one");
  s.socket.replyAfter(4, "220-two");
  // 4 + 4 + 1.9 = 9.9 seconds, just inside the 10 that this reply has as a whole.
  s.socket.replyAfter(1.9, "220 three");
  // The eight answers from HELO to QUIT. With them the session lasts 13.9 seconds, more than one
  // time-out, which shows that each reply gets a new one.
  for (const char* line : {"250 hello", "250 ok", "250 ok", "250 ok", "250 ok", "354 go ahead",
                           "250 queued", "221 bye"})
    s.socket.replyAfter(0.5, line);
  EXPECT_EQ(SendError(s), "");
  EXPECT_EQ(s.events, kAllEvents);
  EXPECT_EQ(s.socket.commands(), kHappyCommands);
}

TEST(SmtpTime, AServerThatAnswersEveryStepJustInTimeCannotHoldASendLong) {
  Session s;
  s.socket.clock = &s.clock;
  // 100 seconds is within the 120 of a single reply, so only the limit on the session can stop
  // this server. Twenty replies are more than the session can read, so the script does not run dry
  // first.
  for (int i = 0; i < 20; ++i) s.socket.replyAfter(100, i == 0 ? "220 slow" : "250 slow");
  const double start = s.clock.mono;
  const std::string error = SendError(s);
  // Five time-outs, and a second for the few hundred bytes of the mail.
  const double took = s.clock.mono - start;
  // Six replies take 600 seconds; the seventh wait, for the answer to DATA, is cut to the 1 second
  // that is left.
  EXPECT_DOUBLE_EQ(took, 601);
  EXPECT_EQ(error, "The SMTP server took longer than the 601 seconds this mail is given");
  EXPECT_EQ(s.events, kBeforeMail);
  // Greeting, HELO, MAIL and three RCPTs fill the 600 seconds; DATA gets what is left.
  EXPECT_EQ(
      s.socket.commands(),
      (Strings{"HELO testhost", "MAIL FROM:<me@example.org>", "RCPT TO:<robot@bymail.example>",
               "RCPT TO:<copy@example.org>", "RCPT TO:<blind@example.org>", "DATA"}));
}

// A large mail over a slow link is given time for its size; a link slower than the rate the
// limit assumes is not waited for without end.
TEST(SmtpTime, TheSessionsLimitGrowsWithTheMail) {
  // At 300 bytes a second the text takes a little over 1000 seconds, which fits the limit of about
  // 1800; at 100 it would take more than 3000.
  const struct {
    double bytesPerSecond;
    bool sent;
  } rows[] = {{300, true}, {100, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.bytesPerSecond);
    Session s;
    // One line of 300000 characters goes out as quoted-printable, broken into short lines, so the
    // mail is a little longer than its body. That is why the limit is checked as a range.
    s.message.Body = {std::string(300000, 'x')};
    s.socket.clock = &s.clock;
    s.socket.writeBytesPerSecond = r.bytesPerSecond;
    s.socket.scriptHappyPath(3);
    const double start = s.clock.mono;
    const std::string error = SendError(s);
    const double took = s.clock.mono - start;
    // 600 seconds, and one for every 256 bytes of the mail (its long line quoted-printable).
    const double least = 600 + 300000 / 256.0, most = 600 + 320000 / 256.0;
    if (r.sent) {
      EXPECT_EQ(error, "");
      EXPECT_GT(took, 1000);  // the text alone took that long
      // The good send stays below even the smallest limit the mail could have, so it did not pass
      // merely through some extra allowance.
      EXPECT_LT(took, least);
      EXPECT_EQ(s.events, kAllEvents);
    } else {
      EXPECT_GE(took, least);
      EXPECT_LE(took, most);
      // The seconds named in the error must be those that passed: the limit was used up, but not
      // overrun.
      EXPECT_EQ(error, "The SMTP server took longer than the " +
                           std::to_string(static_cast<int>(took)) + " seconds this mail is given");
      // Progress is there because pieces had gone out before the time was up.
      EXPECT_EQ(s.events, kAfterData);
    }
  }
}

// Once the server has taken the mail, a failing QUIT or close is no failure of the send:
// reported as failed, the request would be queued and mailed a second time.
struct QuitCase {
  const char* name;
  // Called after the acceptance has been queued, so what it adds meets the QUIT.
  void (*script)(FakeSocket&);
};

class SmtpAcceptedThenQuitFails : public testing::TestWithParam<QuitCase> {};

TEST_P(SmtpAcceptedThenQuitFails, DoesNotRaise) {
  Session s;
  // Everything up to the accepted text goes well; the row decides only about the ending.
  Greeted(s.socket);
  for (int i = 0; i < 4; ++i) s.socket.reply("250 ok");
  s.socket.reply("354 go");
  s.socket.reply("250 queued");
  GetParam().script(s.socket);
  EXPECT_NO_THROW(s.client->Send());
  EXPECT_EQ(s.events, kAllEvents);
  EXPECT_FALSE(s.socket.open);
  // The failure is not raised, but it is not lost either: the transcript keeps it.
  EXPECT_NE(s.client->Transcript().find("! QUIT"), std::string::npos);
}

void QuitErrorReply(FakeSocket& f) { f.reply("554 not now"); }
void QuitClosed(FakeSocket& f) { f.fail(SocketError::Kind::Closed); }
// Queues nothing, so the wait for the answer to QUIT times out.
void QuitNoReply(FakeSocket&) {}
void QuitWriteFails(FakeSocket& f) {
  f.onWrite = [](const std::string& b) {
    // Compares the whole write, so the commands and the text before it pass and only QUIT fails.
    if (b == "QUIT\r\n") throw SocketError(SocketError::Kind::Closed, "gone");
  };
}

INSTANTIATE_TEST_SUITE_P(
    Table, SmtpAcceptedThenQuitFails,
    testing::Values(QuitCase{"ErrorReply", QuitErrorReply}, QuitCase{"Closed", QuitClosed},
                    QuitCase{"NoReply", QuitNoReply}, QuitCase{"WriteFails", QuitWriteFails}),
    [](const testing::TestParamInfo<QuitCase>& row) { return std::string(row.param.name); });

TEST(Smtp, HandlerFailuresAfterAcceptanceAreLoggedNotRaised) {
  Session s;
  s.socket.scriptHappyPath(3);
  s.client->OnMailSent = [&] {
    // Recorded before the throw, so the event list can be compared in full; the later events show
    // that a failing handler does not stop the rest.
    s.events.push_back("MailSent");
    throw std::runtime_error("history file full");
  };
  s.client->OnClosing = [&] {
    s.events.push_back("Closing");
    throw std::runtime_error("debug log full");
  };
  EXPECT_NO_THROW(s.client->Send());
  // OnClosing failed too, yet QUIT was sent and Closed came after it.
  EXPECT_EQ(s.events, kAllEvents);
  EXPECT_EQ(s.socket.commands(), kHappyCommands);
  const std::string t = s.client->Transcript();
  EXPECT_NE(t.find("! OnMailSent failed: history file full"), std::string::npos);
  EXPECT_NE(t.find("! OnClosing failed: debug log full"), std::string::npos);
}

TEST(Smtp, HandlerFailureBeforeAcceptanceIsRaisedAfterTheDisconnect) {
  Session s;
  Greeted(s.socket);
  // The answer to QUIT: the handler's failure comes before MAIL FROM, but the session is still
  // ended in order.
  s.socket.reply("221 bye");
  s.client->OnPrepare = [&] {
    s.events.push_back("Prepare");
    // Not an SmtpError: a handler's own exception must reach the caller of Send with its type and
    // text.
    throw std::runtime_error("composer broke");
  };
  s.client->OnClosed = [&] {
    s.events.push_back("Closed");
    throw std::runtime_error("second failure");
  };
  try {
    s.client->Send();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "composer broke");  // the first failure, not the one in OnClosed
  }
  EXPECT_EQ(s.events, (Strings{"Open", "Prepare", "Closing", "Closed"}));
  EXPECT_EQ(s.socket.commands(), (Strings{"HELO testhost", "QUIT"}));
  // A client left busy by the exception would refuse the next send.
  EXPECT_FALSE(s.client->Busy());
}

// Fields that could steer a command or a header: refused before MAIL FROM, nothing of them
// on the wire.
struct UnsafeCase {
  const char* name;
  // Spoils one field of an otherwise good message, so the refusal can only come from that field.
  void (*spoil)(Message&);
};

class SmtpRefusesUnsafe : public testing::TestWithParam<UnsafeCase> {};

TEST_P(SmtpRefusesUnsafe, BeforeAnythingOfTheMailIsWritten) {
  Session s;
  GetParam().spoil(s.message);
  Greeted(s.socket);
  s.socket.reply("221 bye");
  EXPECT_THROW(s.client->Send(), SmtpError);
  EXPECT_EQ(s.socket.commands(), (Strings{"HELO testhost", "QUIT"}));
  // Each row has this word in its spoilt field, so one search covers them all.
  EXPECT_EQ(s.socket.written.find("evil"), std::string::npos);
  // Prepare has fired but Sending has not: the fields are examined between the two, after the last
  // handler that may still change the message.
  EXPECT_EQ(s.events, (Strings{"Open", "Prepare", "Closing", "Closed"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SmtpRefusesUnsafe,
    testing::Values(
        UnsafeCase{"SubjectInjectsBcc",
                   [](Message& m) { m.Subject = "Hi\r\nBcc: evil@x.example"; }},
        UnsafeCase{"RecipientInjectsCommand",
                   [](Message& m) {
                     // The address closes the angle bracket itself and brings a second command
                     // along; written as it is, it would add a recipient nobody asked for.
                     m.Recipients[0].address = "a@b.example>\r\nRCPT TO:<evil@x.example";
                   }},
        UnsafeCase{"RecipientWithGt",
                   [](Message& m) { m.Recipients[0].address = "evil@x.example>"; }},
        UnsafeCase{"SenderInjectsCommand",
                   [](Message& m) { m.Sender = "me@example.org>\r\nRCPT TO:<evil@x.example"; }},
        UnsafeCase{"BlindCopyWithBlank", [](Message& m) { m.BCC[0].address = "evil @x.example"; }},
        UnsafeCase{"HeaderInjects",
                   [](Message& m) {
                     // A line break in the value would begin a new header line.
                     m.Headers = {{"X-A", "1\r\nBcc: evil@x.example"}};
                   }},
        UnsafeCase{"BccAsHeader",
                   [](Message& m) {
                     // No line break here, but a Bcc header would show the blind recipients to
                     // everyone who gets the mail.
                     m.Headers = {{"Bcc", "evil@x.example"}};
                   }}),
    [](const testing::TestParamInfo<UnsafeCase>& row) { return std::string(row.param.name); });

TEST(Smtp, ReentrantUseWhileBusyIsRefused) {
  Session s;
  s.socket.scriptHappyPath(3);
  std::string inner;
  bool innerDisconnect = false;
  // The handler runs in the middle of Send, while the text is going out. The errors are caught
  // inside it, so the outer send is not failed by its own handler.
  s.client->OnProgress = [&](int) {
    try {
      s.client->Send();
    } catch (const SmtpError& e) {
      inner = e.what();
    }
    try {
      s.client->Disconnect();
    } catch (const SmtpError&) {
      innerDisconnect = true;
    }
  };
  s.client->Send();
  EXPECT_NE(inner.find("busy"), std::string::npos);
  EXPECT_TRUE(innerDisconnect);
  // The inner calls left no mark on the wire: one session with its usual commands.
  EXPECT_EQ(s.socket.commands(), kHappyCommands);
}

TEST(Smtp, SendWithoutAMessageFails) {
  Session s;
  s.client->Message = nullptr;
  EXPECT_THROW(s.client->Send(), SmtpError);
  // The check comes before OnOpen, so a handler does not see the start of a send that cannot take
  // place.
  EXPECT_TRUE(s.events.empty());
}

struct ServerCase {
  const char* name;
  const char* text;
  const char* host;  // nullptr: refused
  int port;
};

class SmtpServerText : public testing::TestWithParam<ServerCase> {};

TEST_P(SmtpServerText, Parses) {
  const ServerCase& c = GetParam();
  // A row without a host stands for a refusal; its port is not looked at.
  if (c.host == nullptr) {
    EXPECT_THROW(ParseSmtpServer(c.text), SmtpError);
    return;
  }
  const SmtpServer s = ParseSmtpServer(c.text);
  EXPECT_EQ(s.host, c.host);
  EXPECT_EQ(s.port, c.port);
}

// A port follows a single colon or a closing bracket. A bare IPv6 address has several colons and
// is taken whole as the host, with the default port 25. 65535 is the highest port, so 65536 is the
// first one refused.
INSTANTIATE_TEST_SUITE_P(
    Table, SmtpServerText,
    testing::Values(ServerCase{"Name", "mail.example.org", "mail.example.org", 25},
                    ServerCase{"NameAndPort", "mail.example.org:2525", "mail.example.org", 2525},
                    ServerCase{"Blanks", "  smtp.example.org  ", "smtp.example.org", 25},
                    ServerCase{"V4", "127.0.0.1:587", "127.0.0.1", 587},
                    ServerCase{"V6Bracketed", "[::1]:2525", "::1", 2525},
                    ServerCase{"V6BracketedNoPort", "[2001:db8::1]", "2001:db8::1", 25},
                    ServerCase{"V6Bare", "::1", "::1", 25}, ServerCase{"Empty", "", nullptr, 0},
                    ServerCase{"NoPort", "host:", nullptr, 0},
                    ServerCase{"PortZero", "host:0", nullptr, 0},
                    ServerCase{"PortTooBig", "host:65536", nullptr, 0},
                    ServerCase{"PortNotANumber", "host:smtp", nullptr, 0},
                    ServerCase{"InnerBlank", "mail example.org", nullptr, 0},
                    ServerCase{"LineBreak", "mail.example.org\r\nQUIT", nullptr, 0},
                    ServerCase{"OpenBracket", "[::1:25", nullptr, 0},
                    ServerCase{"JunkAfterBracket", "[::1]x25", nullptr, 0}),
    [](const testing::TestParamInfo<ServerCase>& row) { return std::string(row.param.name); });

TEST(Smtp, BadServerTextFailsAfterOnOpenWithoutConnecting) {
  Session s;
  // ParseServerAddress takes this text without complaint; the port is judged only when the
  // connection is about to be made.
  s.client->Server = ParseServerAddress("mail.example.org:99999");
  EXPECT_THROW(s.client->Connect(), SmtpError);
  EXPECT_EQ(s.events, kConnectOnly);
  // Open has fired, but the socket was not touched.
  EXPECT_TRUE(s.socket.calls.empty());
}

// Sessions with TLS and a login: what goes out, in which order, and nothing of the mail or
// the credentials unless the connection is encrypted.
constexpr const char* kUser = "me@example.org";
constexpr const char* kPassword = "s3cret pa55";
constexpr const char* kPlainLine = "AUTH PLAIN AG1lQGV4YW1wbGUub3JnAHMzY3JldCBwYTU1";
constexpr const char* kUser64 = "bWVAZXhhbXBsZS5vcmc=";
constexpr const char* kPassword64 = "czZuhaT7YDSdMLJ=";

struct SecureCase {
  const char* name;
  SmtpSecurity security;
  bool user;
  // Queues the server's replies; those meant for after the handshake are queued apart from those
  // in clear, so reading too early or too late shows.
  void (*script)(FakeSocket&);
  const char* says;  // nullptr: the mail goes through
  Strings commands;
  Strings calls;
  const char* shows = "";   // a piece of the transcript
  std::size_t dropped = 0;  // replies sent in clear that startTls threw away unread
};

// The server's answers to MAIL, the three RCPT, DATA, the text and QUIT.
void MailTaken(FakeSocket& f) {
  for (int i = 0; i < 4; ++i) f.replyAfterTls("250 ok");
  f.replyAfterTls("354 go");
  f.replyAfterTls("250 queued");
  f.replyAfterTls("221 bye");
}

// The keyword is in small letters, so the client has to compare without regard to case. The last
// reply is the consent to STARTTLS itself.
void OffersStartTls(FakeSocket& f) {
  f.reply("220 ready");
  f.reply("250-mail.example.org hello");
  f.reply("250-SIZE 1000000");
  f.reply("250-starttls");
  f.reply("250 HELP");
  f.reply("220 go ahead");
}

void EhloInTls(FakeSocket& f, const char* auth) {
  f.replyAfterTls("250-mail.example.org hello");
  // The hyphen is needed because the 8BITMIME line follows as the last one. An empty argument
  // leaves the AUTH line out, for a server that offers no login.
  if (*auth != '\0') f.replyAfterTls(std::string("250-") + auth);
  f.replyAfterTls("250 8BITMIME");
}

const Strings kMail = {"MAIL FROM:<me@example.org>",
                       "RCPT TO:<robot@bymail.example>",
                       "RCPT TO:<copy@example.org>",
                       "RCPT TO:<blind@example.org>",
                       "DATA",
                       ".",
                       "QUIT"};
// The head is taken by value, so the shared lists above stay unchanged when a tail is added.
Strings Then(Strings head, const Strings& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}
// EHLO is sent again after the handshake, since what the server offered in clear is not to be
// relied on inside TLS.
const Strings kUpToTls = {"EHLO testhost", "STARTTLS", "EHLO testhost"};
const Strings kTlsCalls = {"connect mail.example.org 2525", "starttls mail.example.org", "close"};
const Strings kPlainCalls = {"connect mail.example.org 2525", "close"};

class SmtpSecure : public testing::TestWithParam<SecureCase> {};

// Each row fixes the commands, the socket calls and a piece of the transcript. Comparing whole
// lists means that a login or a mail sent where none is allowed fails the row.
TEST_P(SmtpSecure, SendsOnlyWhatTheConnectionAllows) {
  const SecureCase& c = GetParam();
  Session s;
  s.client->Security = c.security;
  if (c.user) {
    s.client->User = kUser;
    s.client->Password = kPassword;
  }
  // Set for all rows so that the end of the test can see whether the trust settings reach the
  // handshake.
  s.client->Trust.caFile = "/etc/ca.pem";
  c.script(s.socket);
  if (c.says == nullptr) {
    s.client->Send();
    EXPECT_EQ(s.events, kAllEvents);
  } else {
    try {
      s.client->Send();
      FAIL() << "no error";
    } catch (const SmtpError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    // A failed row must not have begun the mail, wherever in the session the failure came.
    EXPECT_EQ(s.socket.written.find("MAIL FROM"), std::string::npos);
  }
  EXPECT_EQ(s.socket.commands(), c.commands);
  EXPECT_EQ(s.socket.calls, c.calls);
  EXPECT_FALSE(s.socket.open);
  EXPECT_FALSE(s.client->Connected());
  const std::string t = s.client->Transcript();
  EXPECT_NE(t.find(c.shows), std::string::npos) << t;
  // The offset 11 skips "AUTH PLAIN " and leaves the encoded part. The encoded forms are looked
  // for as well, because Base64 hides nothing from someone who reads the log.
  for (const std::string secret : {kPassword, kPlainLine + 11, kUser64, kPassword64}) {
    EXPECT_EQ(t.find(secret), std::string::npos) << secret;
  }
  // Tells that replies waiting in clear were thrown away at the handshake and not read after it.
  EXPECT_EQ(s.socket.dropped, c.dropped);
  if (c.calls.size() > 1 && c.calls[1].rfind("starttls ", 0) == 0) {
    EXPECT_EQ(s.socket.lastTrust.caFile, "/etc/ca.pem");
  }
}

// The server's keywords in small letters, read where the C library's case fold pairs 'i' with
// no 'I': the PLAIN offered is still PLAIN.
TEST(Smtp, EhloKeywordsReadAlikeUnderATurkishLocale) {
  const test::ScopedCtypeLocale turkish(test::kTurkishLocale);
  // The locale is not installed on all systems; the test is then skipped and not failed.
  if (!turkish.ok()) GTEST_SKIP() << test::kTurkishLocale << " is not there";
  // Makes sure the locale has the odd pairing this test is about, since with an ordinary one it
  // would prove nothing.
  ASSERT_NE(std::toupper('i'), 'I');
  Session s;
  s.client->Security = SmtpSecurity::StartTls;
  s.client->User = kUser;
  s.client->Password = kPassword;
  OffersStartTls(s.socket);
  // Both method names contain an i, so a comparison by the C library's case fold would know
  // neither.
  EhloInTls(s.socket, "auth login plain");
  s.socket.replyAfterTls("235 2.7.0 accepted");
  MailTaken(s.socket);
  s.client->Send();
  EXPECT_EQ(s.events, kAllEvents);
  EXPECT_EQ(s.socket.commands(), Then(Then(kUpToTls, {kPlainLine}), kMail));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SmtpSecure,
    testing::Values(
        // PLAIN is taken before LOGIN whatever the order offered; the keywords in any case.
        SecureCase{"StartTlsAndPlain", SmtpSecurity::StartTls, true,
                   [](FakeSocket& f) {
                     // LOGIN stands first in the offer, but the commands expect PLAIN: the
                     // client's preference decides, not the server's order.
                     OffersStartTls(f);
                     EhloInTls(f, "Auth login Plain");
                     f.replyAfterTls("235 2.7.0 accepted");
                     MailTaken(f);
                   },
                   nullptr, Then(Then(kUpToTls, {kPlainLine}), kMail), kTlsCalls,
                   "> STARTTLS\r\n< 220 go ahead\r\n--- TLS started\r\n> EHLO testhost\r\n"
                   "< 250-mail.example.org hello\r\n< 250-Auth login Plain\r\n"
                   "< 250 8BITMIME\r\n> AUTH PLAIN ****\r\n< 235 2.7.0 accepted\r\n"},
        SecureCase{"TlsAndLoginInTheOldForm",
                   SmtpSecurity::Tls,
                   true,
                   [](FakeSocket& f) {
                     // Here the handshake comes right after the connection, before anything is
                     // read, so this line is dropped and counted as the 1 at the end of the row.
                     f.reply("220 said in clear, never read");
                     f.replyAfterTls("220 ready");
                     // The form with an equals sign, which some old servers send, must be read
                     // like "AUTH LOGIN".
                     EhloInTls(f, "AUTH=LOGIN");
                     f.replyAfterTls("334 VXNlcm5hbWU6");
                     f.replyAfterTls("334 UGFzc3dvcmQ6");
                     f.replyAfterTls("235 ok");
                     MailTaken(f);
                   },
                   nullptr,
                   Then({"EHLO testhost", "AUTH LOGIN", kUser64, kPassword64}, kMail),
                   {"connect mail.example.org 2525", "starttls mail.example.org", "close"},
                   "> AUTH LOGIN\r\n< 334 VXNlcm5hbWU6\r\n> ****\r\n< 334 UGFzc3dvcmQ6\r\n"
                   "> ****\r\n< 235 ok\r\n",
                   1},
        SecureCase{"StartTlsWithoutALogin", SmtpSecurity::StartTls, false,
                   [](FakeSocket& f) {
                     // The server offers a login, but no user is set, so the mail follows the
                     // second EHLO directly.
                     OffersStartTls(f);
                     EhloInTls(f, "AUTH PLAIN");
                     MailTaken(f);
                   },
                   nullptr, Then(kUpToTls, kMail), kTlsCalls},
        // Inside TLS from the first byte, no extension is needed: an old server is greeted
        // with HELO.
        SecureCase{"TlsServerWithoutEhlo", SmtpSecurity::Tls, false,
                   [](FakeSocket& f) {
                     f.replyAfterTls("220 ready");
                     // The connection is already encrypted and no login is wanted, so nothing from
                     // EHLO is needed and HELO is good enough.
                     f.replyAfterTls("502 command not implemented");
                     f.replyAfterTls("250 hello");
                     MailTaken(f);
                   },
                   nullptr, Then({"EHLO testhost", "HELO testhost"}, kMail), kTlsCalls},
        SecureCase{"StartTlsServerWithoutEhlo",
                   SmtpSecurity::StartTls,
                   false,
                   [](FakeSocket& f) {
                     f.reply("220 ready");
                     // STARTTLS is known only from the answer to EHLO, so here a refusal of EHLO
                     // ends the session; falling back to HELO would mean going on in clear.
                     f.reply("500 what?");
                     f.reply("221 bye");
                   },
                   "EHLO: 500 what?",
                   {"EHLO testhost", "QUIT"},
                   kPlainCalls},
        SecureCase{"LoginOnAServerWithoutEhlo",
                   SmtpSecurity::Tls,
                   true,
                   [](FakeSocket& f) {
                     f.replyAfterTls("220 ready");
                     // The same 502 as with the old server above, but now a user is set: without
                     // EHLO the login methods are unknown, and sending the mail without the login
                     // is no way out.
                     f.replyAfterTls("502 command not implemented");
                     f.replyAfterTls("221 bye");
                   },
                   "EHLO: 502",
                   {"EHLO testhost", "QUIT"},
                   kTlsCalls},
        // Offered AUTH in clear is no reason to log in in clear.
        SecureCase{"StartTlsNotOffered",
                   SmtpSecurity::StartTls,
                   true,
                   [](FakeSocket& f) {
                     f.reply("220 ready");
                     f.reply("250-mail.example.org hello");
                     f.reply("250 AUTH PLAIN LOGIN");
                     f.reply("221 bye");
                   },
                   "does not offer STARTTLS",
                   {"EHLO testhost", "QUIT"},
                   kPlainCalls},
        SecureCase{"StartTlsRefused",
                   SmtpSecurity::StartTls,
                   true,
                   [](FakeSocket& f) {
                     OffersStartTls(f);
                     // Turns the consent that OffersStartTls queued last into a refusal. The
                     // session goes on in clear only as far as QUIT.
                     f.incoming.back().line = "454 TLS not available";
                     f.reply("221 bye");
                   },
                   "refused STARTTLS: 454",
                   {"EHLO testhost", "STARTTLS", "QUIT"},
                   kPlainCalls},
        // A handshake gone wrong leaves nothing to say QUIT over.
        SecureCase{"CertificateRefusedAfterStartTls",
                   SmtpSecurity::StartTls,
                   true,
                   [](FakeSocket& f) {
                     OffersStartTls(f);
                     f.tlsFailure = SocketError::Kind::Tls;
                     // Queued but not to be read: the handshake fails first, and the commands end
                     // with STARTTLS.
                     EhloInTls(f, "AUTH PLAIN");
                   },
                   "secure connection to the SMTP server failed",
                   {"EHLO testhost", "STARTTLS"},
                   kTlsCalls},
        SecureCase{"CertificateRefusedOnTls",
                   SmtpSecurity::Tls,
                   true,
                   [](FakeSocket& f) {
                     f.tlsFailure = SocketError::Kind::Tls;
                     // Likewise out of reach, as TLS fails before the greeting and no command is
                     // written at all.
                     f.replyAfterTls("220 ready");
                   },
                   "secure connection to the SMTP server failed",
                   {},
                   kTlsCalls},
        SecureCase{"UserWithoutEncryption",
                   SmtpSecurity::None,
                   true,
                   [](FakeSocket& f) { f.scriptHappyPath(3); },
                   "needs an encrypted connection",
                   {},
                   {}},
        SecureCase{"PasswordRefused", SmtpSecurity::StartTls, true,
                   [](FakeSocket& f) {
                     OffersStartTls(f);
                     EhloInTls(f, "AUTH PLAIN");
                     // The connection is intact and the reply valid, so QUIT follows; no other
                     // login method is tried with the refused password.
                     f.replyAfterTls("535 5.7.8 authentication failed");
                     f.replyAfterTls("221 bye");
                   },
                   "The login was refused: 535 5.7.8 authentication failed",
                   Then(kUpToTls, {kPlainLine, "QUIT"}), kTlsCalls},
        SecureCase{"UserRefusedDuringLogin",
                   SmtpSecurity::Tls,
                   true,
                   [](FakeSocket& f) {
                     f.replyAfterTls("220 ready");
                     EhloInTls(f, "AUTH LOGIN");
                     f.replyAfterTls("334 VXNlcm5hbWU6");
                     // The refusal comes after the user name, so the password is not sent: the
                     // commands go from the encoded name straight to QUIT.
                     f.replyAfterTls("535 no such user");
                     f.replyAfterTls("221 bye");
                   },
                   "The login was refused: 535 no such user",
                   {"EHLO testhost", "AUTH LOGIN", kUser64, "QUIT"},
                   kTlsCalls},
        SecureCase{"OnlyUnknownLoginMethods", SmtpSecurity::StartTls, true,
                   [](FakeSocket& f) {
                     OffersStartTls(f);
                     // The error lists the methods offered, in capitals, so xoauth2 appears there
                     // as XOAUTH2.
                     EhloInTls(f, "AUTH CRAM-MD5 xoauth2");
                     f.replyAfterTls("221 bye");
                   },
                   "no login method this program knows (CRAM-MD5 XOAUTH2)",
                   Then(kUpToTls, {"QUIT"}), kTlsCalls},
        SecureCase{"NoLoginOffered",
                   SmtpSecurity::Tls,
                   true,
                   [](FakeSocket& f) {
                     f.replyAfterTls("220 ready");
                     // No AUTH line, while a user is set: this is an error and not a mail sent
                     // without a login.
                     EhloInTls(f, "");
                     f.replyAfterTls("221 bye");
                   },
                   "offers no login",
                   {"EHLO testhost", "QUIT"},
                   kTlsCalls},
        // Replies written in clear behind the one to STARTTLS (injected on the way) would
        // answer the commands sent inside TLS: they are dropped, and the extensions offered
        // in clear count no more.
        SecureCase{"RepliesInjectedBeforeTheHandshake", SmtpSecurity::StartTls, true,
                   [](FakeSocket& f) {
                     OffersStartTls(f);
                     // These two lines wait in clear behind the consent to STARTTLS and are the 2
                     // dropped. Read later, they would offer PLAIN and accept a login that did not
                     // take place; the server inside TLS offers LOGIN only, and LOGIN is what goes
                     // out.
                     f.reply("250 AUTH PLAIN");
                     f.reply("235 welcome");
                     EhloInTls(f, "AUTH LOGIN");
                     f.replyAfterTls("334 VXNlcm5hbWU6");
                     f.replyAfterTls("334 UGFzc3dvcmQ6");
                     f.replyAfterTls("235 ok");
                     MailTaken(f);
                   },
                   nullptr, Then(Then(kUpToTls, {"AUTH LOGIN", kUser64, kPassword64}), kMail),
                   kTlsCalls, "> STARTTLS\r\n< 220 go ahead\r\n--- TLS started\r\n", 2}),
    [](const testing::TestParamInfo<SecureCase>& row) { return std::string(row.param.name); });

TEST(Smtp, PlainLoginCarriesTheBytesOfANonAsciiPassword) {
  Session s;
  s.client->Security = SmtpSecurity::Tls;
  // The letters beyond ASCII are written as their UTF-8 bytes, so the test does not depend on the
  // encoding of the source.
  s.client->User = "gr\xC3\xBC\xC3\x9F@example.org";
  s.client->Password = "p\xC3\xA4ss \xE2\x82\xAC:\"x";
  s.socket.replyAfterTls("220 ready");
  EhloInTls(s.socket, "AUTH PLAIN");
  s.socket.replyAfterTls("235 ok");
  MailTaken(s.socket);
  s.client->Send();
  const Strings commands = s.socket.commands();
  ASSERT_GE(commands.size(), 2u);
  ASSERT_EQ(commands[1].rfind("AUTH PLAIN ", 0), 0u);
  // 11 is the length of "AUTH PLAIN "; what follows is the encoded argument.
  const std::string arg = commands[1].substr(11);
  // The length must be given because of the two NULs: 1 + 18 for the user, 1 + 12 for the
  // password, 32 bytes in all. Nothing is converted or quoted on the way.
  EXPECT_EQ(test::DecodeBase64(arg), std::string("\0gr\xC3\xBC\xC3\x9F@example.org\0p\xC3\xA4ss "
                                                 "\xE2\x82\xAC:\"x",
                                                 32));
  // An encoder that wraps its lines would put a break inside the command, and this search would
  // find it.
  EXPECT_EQ(
      arg.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
      std::string::npos);
  EXPECT_EQ(s.client->Transcript().find(arg), std::string::npos);
}

TEST(Smtp, CredentialsWithALineBreakAreRefusedBeforeConnecting) {
  // CR LF, a lone LF and a NUL in the password, and a break in the user name. The explicit length
  // keeps the NUL in the third one.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {kUser, "pw\r\nMAIL FROM:<evil@x.example>"},
      {kUser, "pw\n"},
      {kUser, std::string("p\0w", 3)},
      {"me\r\n@example.org", "pw"},
  };
  for (const auto& [user, password] : rows) {
    Session s;
    s.client->Security = SmtpSecurity::StartTls;
    s.client->User = user;
    s.client->Password = password;
    // The server is scripted to go along, so the refusal cannot come from a lack of replies.
    OffersStartTls(s.socket);
    EXPECT_THROW(s.client->Send(), SmtpError);
    EXPECT_TRUE(s.socket.calls.empty());
    EXPECT_TRUE(s.socket.written.empty());
    // Open and nothing more: the credentials are checked before the socket is used, though Base64
    // would have hidden the break on the wire.
    EXPECT_EQ(s.events, kConnectOnly);
  }
}

TEST(Smtp, SecurityTextsAndPortDefaults) {
  EXPECT_EQ(DefaultSecurity(465), SmtpSecurity::Tls);
  EXPECT_EQ(DefaultSecurity(587), SmtpSecurity::StartTls);
  EXPECT_EQ(DefaultSecurity(25), SmtpSecurity::None);
  EXPECT_EQ(DefaultSecurity(2525), SmtpSecurity::None);
  EXPECT_EQ(ParseSmtpSecurity(" StartTLS "), SmtpSecurity::StartTls);
  EXPECT_EQ(ParseSmtpSecurity("tls"), SmtpSecurity::Tls);
  EXPECT_EQ(ParseSmtpSecurity("NONE"), SmtpSecurity::None);
  // Blank text means that no choice was made, which is kept apart from the explicit NONE: the
  // caller can then go by the port.
  EXPECT_EQ(ParseSmtpSecurity("  "), std::nullopt);
  // Blanks are trimmed at the ends only; two words, or a blank inside one, are refused and not
  // guessed at.
  for (const char* bad : {"ssl", "yes", "starttls tls", "t ls"}) {
    EXPECT_THROW(ParseSmtpSecurity(bad), SmtpError) << bad;
  }
}

TEST(Smtp, TrustTexts) {
  // A SHA-256 digest is 32 bytes, so 64 hexadecimal digits, kept in small letters without
  // separators.
  const std::string digest(64, 'a');
  std::string openssl = "SHA256:";  // as openssl prints it: upper case, colons between bytes
  // The colon goes before each byte except the first. Both the long form and the plain one in
  // capitals must come out as the same digest.
  for (int i = 0; i < 32; ++i) openssl += std::string(i > 0 ? ":" : "") + "AA";
  struct Row {
    std::string text, caFile, pin;
  };
  // Text that starts with the sha256 prefix is a pin, other text is the path of a CA file, and
  // blank text leaves both empty.
  const Row rows[] = {
      {"", "", ""},
      {"  ", "", ""},
      {" /etc/ssl/my-ca.pem ", "/etc/ssl/my-ca.pem", ""},
      {"sha256:" + std::string(64, 'A'), "", digest},
      {openssl, "", digest},
  };
  for (const Row& r : rows) {
    const TlsTrust t = ParseSmtpTrust(r.text);
    EXPECT_EQ(t.caFile, r.caFile) << r.text;
    EXPECT_EQ(t.sha256Pin, r.pin) << r.text;
  }
  // A pin that is no digest must not quietly become a file name or no pin at all.
  for (const std::string& bad :
       {std::string("sha256:"), "sha256:" + std::string(63, 'a'), "sha256:" + std::string(65, 'a'),
        "sha256:" + std::string(64, 'g')}) {
    // One digit too few, one too many, none at all, and a letter outside hexadecimal: each is the
    // smallest step away from a valid pin.
    EXPECT_THROW(ParseSmtpTrust(bad), SmtpError) << bad;
  }
}

}  // namespace
}  // namespace zorvik
