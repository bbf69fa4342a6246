// SPDX-License-Identifier: MIT
// The SMTP session over the Qt socket against a real SMTP server on loopback
// (tests/mail/smtp_server.py, run with Debian's python3 and its aiosmtpd).
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/base64.h"
#include "fakes/fakes.h"
#include "fakes/tempdir.h"
#include "fakes/tlscerts.h"
#include "mail/message.h"
#include "mail/smtp.h"
#include "posix/clock.h"
#include "qt/qtsocket.h"
#include "qt/testapp.h"

namespace zorvik {
namespace {

using Strings = std::vector<std::string>;

using test::DecodeBase64;

// One mail as the server recorded it, already decoded: the envelope sender and recipients, then
// the message as one text, header and body together with CRLF line ends.
struct Received {
  std::string from;
  Strings to;
  std::string data;
};

// One server process for one test; killed (and reaped) when the test ends.
class SmtpServerProcess {
 public:
  // False when it could not be started (the reason in error()).
  // extra: more arguments for the server (its TLS and login options).
  bool start(const std::string& mode, const std::string& host = "127.0.0.1",
             const Strings& extra = {}) {
    // Without ZORVIK_SOURCE_DIR the script is looked for below the current directory, which suits
    // a run from the top of the source tree.
    const char* src = std::getenv("ZORVIK_SOURCE_DIR");
    const std::string script = std::string(src ? src : ".") + "/tests/mail/smtp_server.py";
    record_ = dir_.file("received.txt");
    // The pipe carries the child's standard output, on which the server tells the port it got.
    int fds[2];
    if (pipe(fds) != 0) return fail("pipe");
    pid_ = fork();
    if (pid_ < 0) return fail("fork");
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the test program
      // Once standard output is the pipe, both original descriptors are closed, so the pipe ends
      // when the server's output does.
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      // The array only points into strings owned elsewhere. They stay alive in the child's copy of
      // the memory until execv replaces it, and execv needs the null pointer at the end.
      std::vector<const char*> argv = {"python3",  script.c_str(),  "--mode", mode.c_str(),
                                       "--record", record_.c_str(), "--host", host.c_str()};
      for (const auto& a : extra) argv.push_back(a.c_str());
      argv.push_back(nullptr);
      execv("/usr/bin/python3", const_cast<char* const*>(argv.data()));
      // Reached only when execv failed. _exit skips the exit handlers and buffered output copied
      // from the test program. The parent then reads the end of the pipe and fails with "no port
      // from the server".
      _exit(127);
    }
    // The parent must drop its own write end, or read would never report the end of the pipe after
    // a server that died early.
    close(fds[1]);
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Reads until the first line is complete or 15 seconds are over. Each poll waits 200 ms at
    // most, so the deadline is looked at again even when the server stays silent. A poll that
    // times out or is interrupted just goes round again.
    while (got.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buf[256];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    // The text must start with "PORT ", five characters. From "PORT 40321\n" the number is read at
    // offset 5, and atoi stops at the line end, giving 40321.
    if (got.rfind("PORT ", 0) != 0) return fail("no port from the server: " + got);
    port_ = std::atoi(got.c_str() + 5);
    return port_ > 0;
  }
  ~SmtpServerProcess() {
    // The guard matters: pid_ is -1 until a fork, and kill with -1 would signal every process the
    // user may signal. waitpid then collects the killed child, so no zombie stays behind. All this
    // runs before dir_ is destroyed, so the server is gone before its record directory is.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }
  const std::string& error() const { return error_; }
  // Each login the server was given: "LOGIN ok" or "LOGIN refused".
  Strings logins() const {
    Strings out;
    std::ifstream in(record_ + ".auth");
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t blank = line.find(' ');
      out.push_back(DecodeBase64(line.substr(0, blank)) + line.substr(blank));
    }
    return out;
  }
  // Reads the record afresh at each call, one line a mail: sender, recipients and data, each in
  // base64 with one blank between. Base64 contains neither blanks nor line ends, so a message of
  // many lines still fits on one. No file, or an empty one, means that no mail was recorded.
  std::vector<Received> received() const {
    std::vector<Received> out;
    std::ifstream in(record_);
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t a = line.find(' ');
      const std::size_t b = line.find(' ', a + 1);
      Received r;
      r.from = DecodeBase64(line.substr(0, a));
      // With the blanks at a and b, the middle field is the b - a - 1 characters after a. Decoded,
      // it is a list with commas between the addresses.
      std::stringstream to(DecodeBase64(line.substr(a + 1, b - a - 1)));
      for (std::string t; std::getline(to, t, ',');) r.to.push_back(t);
      r.data = DecodeBase64(line.substr(b + 1));
      out.push_back(r);
    }
    return out;
  }

 private:
  // Returns false so that start() can keep the reason and leave in one statement.
  bool fail(const std::string& why) {
    error_ = why;
    return false;
  }
  test::TempDir dir_;
  // The server gets this path for the mails; the logins are read from the same path with ".auth"
  // added.
  std::string record_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string error_;
};

// A loopback port that nobody listens on: bound and kept, never listened on, so connecting
// is refused and no server of a test running beside this one can take the port meanwhile.
class ClosedPort {
 public:
  // Port 0 lets the system choose a free port, and getsockname then tells which one it was. The
  // descriptor stays open as long as the object, which is what keeps the port taken.
  ClosedPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ADD_FAILURE() << "bind failed";
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~ClosedPort() { close(fd_); }
  // A copy would close the same descriptor a second time and give up the port too early.
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

// Joins a client on a real QtSocket to a server process and writes down the client's callbacks in
// order. A test calls startServer with a mode, changes the message or the client as it needs,
// calls sendError, and compares the error text, the events and what the server recorded.
class SmtpServerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The console program's setting: a QCoreApplication and nothing more.
    test::TestApp<QCoreApplication>("test_smtp_server");
  }

  void SetUp() override {
    // The client is given a pointer, so what a test changes in message after SetUp is what gets
    // sent.
    client.Message = &message;
    client.LogFile = dir.file("SMTP.LOG");
    client.OnOpen = [this] { events.push_back("Open"); };
    client.OnPrepare = [this] { events.push_back("Prepare"); };
    client.OnSending = [this] { events.push_back("Sending"); };
    // Calls in a row count as one "Progress", since their number depends on the size of the
    // message. That lets the tests compare whole event lists exactly.
    client.OnProgress = [this](int) {
      if (events.empty() || events.back() != "Progress") events.push_back("Progress");
    };
    client.OnMailSent = [this] { events.push_back("MailSent"); };
    client.OnClosing = [this] { events.push_back("Closing"); };
    client.OnClosed = [this] { events.push_back("Closed"); };
    message.Sender = "me@example.org";
    message.Recipients = {{"robot@bymail.example", ""}, {"ann@example.com", "Ann \"A\" Smith"}};
    message.CC = {{"copy@example.org", ""}};
    message.BCC = {{"blind@example.org", ""}};
    message.Subject = "Request";
    // Lines chosen to be awkward in SMTP: a lone dot would end the data if sent as it is, leading
    // dots need doubling on the wire, and "a\nb" has a line break inside one entry.
    message.Body = {"GET http://example.com/", ".", ".hidden", "..two", "a\nb", "end"};
  }

  void startServer(const std::string& mode, const std::string& host = "127.0.0.1") {
    ASSERT_TRUE(server.start(mode, host)) << server.error();
    client.Server =
        ParseServerAddress((host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                           std::to_string(server.port()));
  }

  // Send, returning the error text ("" when it went through).
  std::string sendError() {
    // Only SmtpError becomes a text. Any other exception leaves the function and makes the test
    // fail.
    try {
      client.Connect();
      client.Send();
      return "";
    } catch (const SmtpError& e) {
      return e.what();
    }
  }

  test::TempDir dir;
  SmtpServerProcess server;
  Message message;
  qt::QtSocket socket;
  test::FakeClock fakeClock;
  // Declared after socket and fakeClock, because members are built in that order and the client is
  // handed both.
  SmtpClient client{socket, fakeClock};
  Strings events;
};

// The events of a delivered mail, in order, with the progress calls folded into one.
const Strings kAllEvents = {"Open",     "Prepare", "Sending", "Progress",
                            "MailSent", "Closing", "Closed"};

TEST_F(SmtpServerTest, AcceptedMailArrivesAsMeant) {
  startServer("accept");
  EXPECT_EQ(sendError(), "");
  EXPECT_EQ(events, kAllEvents);
  const auto got = server.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].from, "me@example.org");
  // The envelope names everyone who gets the mail: recipients, then CC, then BCC, by bare address
  // without the display name.
  EXPECT_EQ(got[0].to, (Strings{"robot@bymail.example", "ann@example.com", "copy@example.org",
                                "blind@example.org"}));
  const std::string& data = got[0].data;
  const std::size_t split = data.find("\r\n\r\n");
  ASSERT_NE(split, std::string::npos);
  // Two characters past the split keep the CRLF of the last header line, so a search ending in
  // "\r\n" can match that line too. The body starts at split + 4, after the empty line.
  const std::string header = data.substr(0, split + 2);
  // The dots arrive just as they were written, neither doubled nor lost, and the entry "a\nb" has
  // become two lines.
  EXPECT_EQ(data.substr(split + 4),
            "GET http://example.com/\r\n.\r\n.hidden\r\n..two\r\na\r\nb\r\nend\r\n");
  EXPECT_NE(header.find("From: me@example.org\r\n"), std::string::npos);
  // The name contains quotes, so it must be a quoted string with a backslash before each inner
  // quote.
  EXPECT_NE(header.find("To: robot@bymail.example, \"Ann \\\"A\\\" Smith\" <ann@example.com>\r\n"),
            std::string::npos);
  EXPECT_NE(header.find("Cc: copy@example.org\r\n"), std::string::npos);
  EXPECT_NE(header.find("Subject: Request\r\n"), std::string::npos);
  EXPECT_NE(header.find("\r\nDate: "), std::string::npos);
  EXPECT_NE(header.find("\r\nMessage-ID: <"), std::string::npos);
  EXPECT_NE(header.find("MIME-Version: 1.0\r\n"), std::string::npos);
  // The blind recipient is in the envelope above but must not show in the message, neither as a
  // Bcc header nor as an address anywhere in the data.
  EXPECT_EQ(header.find("Bcc"), std::string::npos);
  EXPECT_EQ(data.find("blind@"), std::string::npos);
}

TEST_F(SmtpServerTest, LargeBodyArrivesWhole) {
  startServer("accept");
  message.Body.clear();
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    // Every seventh line starts with a dot, so the dot handling is tried all through a body of
    // about 1.9 MB and not just at its start.
    std::string line(i % 7 == 0 ? "." : "");
    line += std::to_string(i);
    line.append(90, 'x');
    message.Body.push_back(line);
    expected += line + "\r\n";
  }
  int progress = 0;
  // Takes the place of the fixture's recorder, as here the number of calls counts: more than ten
  // show that the sending is reported in steps.
  client.OnProgress = [&](int) { ++progress; };
  EXPECT_EQ(sendError(), "");
  EXPECT_GT(progress, 10);
  const auto got = server.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data.substr(got[0].data.find("\r\n\r\n") + 4), expected);
}

TEST_F(SmtpServerTest, TranscriptGoesToTheLogFileWithoutTheBody) {
  startServer("accept");
  {
    // A client and socket of their own, both gone at the end of the block, before the log is read.
    // Send is called here without a Connect before it.
    qt::QtSocket own;
    SmtpClient c(own, fakeClock);
    c.Server = client.Server;
    c.Message = &message;
    c.LogFile = dir.file("SMTP.LOG");
    c.Send();
  }
  const std::string log = dir.read("SMTP.LOG");
  EXPECT_NE(log.find("> HELO "), std::string::npos);
  EXPECT_NE(log.find("< 354 "), std::string::npos);
  EXPECT_NE(log.find("Suppressing the message body\r\n"), std::string::npos);
  EXPECT_NE(log.find("< 250 2.0.0 Queued"), std::string::npos);
  EXPECT_NE(log.find("> QUIT\r\n< 221 "), std::string::npos);
  // The address stands in the body and "Subject" in the header, so these two checks cover both
  // parts of the message.
  EXPECT_EQ(log.find("http://example.com"), std::string::npos);
  EXPECT_EQ(log.find("Subject"), std::string::npos);
}

TEST_F(SmtpServerTest, Ipv6LiteralInBrackets) {
  startServer("accept", "::1");
  EXPECT_EQ(sendError(), "");
  EXPECT_EQ(events, kAllEvents);
  EXPECT_EQ(server.received().size(), 1u);
}

TEST_F(SmtpServerTest, HostNameTriesEachOfItsAddresses) {
  // Where "localhost" gives ::1 and 127.0.0.1, a server on the second only is still reached.
  addrinfo* found = nullptr;
  // The zeroed hints leave the address family open, so both kinds are returned.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  bool v4 = false, v6 = false;
  if (getaddrinfo("localhost", nullptr, &hints, &found) == 0) {
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
      v4 = v4 || a->ai_family == AF_INET;
      v6 = v6 || a->ai_family == AF_INET6;
    }
    freeaddrinfo(found);
  }
  // What localhost means depends on the machine's set-up, so a missing family skips the test and
  // does not fail it.
  if (!(v4 && v6)) GTEST_SKIP() << "localhost does not name both an IPv6 and an IPv4 address here";
  startServer("accept", "127.0.0.1");
  client.Server = ParseServerAddress("localhost:" + std::to_string(server.port()));
  EXPECT_EQ(sendError(), "");
  EXPECT_EQ(server.received().size(), 1u);
}

TEST_F(SmtpServerTest, WindowMessagesRunWhileItWaits) {
  startServer("stall");
  client.TimeOut = 1;
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(100);
  QElapsedTimer clock;
  clock.start();
  const std::string error = sendError();
  // The server goes silent after the message data has begun, so the events below have Progress but
  // no MailSent, and the connection is still closed in order.
  EXPECT_NE(error.find("No answer from the SMTP server within 1 seconds"), std::string::npos)
      << error;
  // A 100 ms timer could fire about ten times in the one-second wait; five leaves room for a slow
  // machine.
  EXPECT_GE(ticks, 5);  // the timer kept firing inside the wait
  EXPECT_LT(clock.elapsed(), 8000);
  EXPECT_EQ(events, (Strings{"Open", "Prepare", "Sending", "Progress", "Closing", "Closed"}));
}

// Each line of a reply that trickles in on a real connection must not restart the clock: the
// whole reply has the time-out, on the system's monotonic clock.
TEST_F(SmtpServerTest, AReplyThatTricklesInEndsAtTheTimeOut) {
  startServer("drip");
  posix::SystemClock systemClock;
  // Uses the fixture's socket but the real clock instead of the fake one, since real elapsed time
  // is what is measured here.
  SmtpClient timed(socket, systemClock);
  timed.Server = client.Server;
  timed.Message = &message;
  timed.TimeOut = 1;
  QElapsedTimer clock;
  clock.start();
  std::string error;
  try {
    timed.Send();
  } catch (const SmtpError& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "No answer from the SMTP server within 1 seconds");
  EXPECT_GE(clock.elapsed(), 900);
  EXPECT_LT(clock.elapsed(), 3000);
  // Two greeting lines in a row prove that the reply was arriving piece by piece when the time ran
  // out, and that the server was not just silent.
  EXPECT_NE(timed.Transcript().find("< 220-still greeting\r\n< 220-still greeting"),
            std::string::npos);
}

// One row of the failure table: the server's mode, the exact events expected, and a part of the
// error text.
struct FailCase {
  const char* name;
  const char* mode;
  Strings events;
  const char* says;
};

class SmtpServerFails : public SmtpServerTest, public testing::WithParamInterface<FailCase> {};

TEST_P(SmtpServerFails, WithOneErrorAfterTheDisconnect) {
  startServer(GetParam().mode);
  client.TimeOut = 1;
  const std::string error = sendError();
  EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
  EXPECT_EQ(events, GetParam().events);
  // After the error nothing was delivered and both the client and its socket are disconnected, so
  // no half-open session is left.
  EXPECT_TRUE(server.received().empty());
  EXPECT_FALSE(client.Connected());
  EXPECT_FALSE(socket.isOpen());
}

// Events when the server refuses the envelope: the session is closed properly, but no message data
// was sent, so there is no Progress.
const Strings kBeforeData = {"Open", "Prepare", "Sending", "Closing", "Closed"};

INSTANTIATE_TEST_SUITE_P(
    Table, SmtpServerFails,
    testing::Values(
        FailCase{"RecipientRejected", "reject_rcpt", kBeforeData, "550 5.1.1 No such user"},
        FailCase{"MailRejected", "reject_mail", kBeforeData, "451 4.3.0"},
        FailCase{"ClosedDuringData",
                 "drop_data",
                 {"Open", "Prepare", "Sending", "Progress", "Closing", "Closed"},
                 "connection to the SMTP server failed"},
        FailCase{"NeverGreets", "mute", {"Open"}, "No answer from the SMTP server within 1"}),
    [](const testing::TestParamInfo<FailCase>& row) { return std::string(row.param.name); });

class SmtpServerQuitFails : public SmtpServerTest,
                            public testing::WithParamInterface<const char*> {};

// Once the server has accepted the mail, trouble with QUIT must not be reported as an error, or a
// user would send the same mail again. The failure is only noted in the transcript, as "! QUIT".
TEST_P(SmtpServerQuitFails, AfterAcceptanceIsNoFailure) {
  startServer(GetParam());
  client.TimeOut = 1;
  EXPECT_EQ(sendError(), "");
  EXPECT_EQ(events, kAllEvents);
  EXPECT_EQ(server.received().size(), 1u);
  EXPECT_NE(client.Transcript().find("! QUIT"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, SmtpServerQuitFails, testing::Values("quit_close", "quit_error"),
                         [](const testing::TestParamInfo<const char*>& row) {
                           return std::string(row.param) == "quit_close" ? "Closed" : "ErrorReply";
                         });

// The top-level name "invalid" is reserved and never resolves. No connection came about, so
// neither Closing nor Closed follows Open.
TEST_F(SmtpServerTest, UnknownHostFailsAfterOnOpenOnly) {
  client.Server = ParseServerAddress("no-such-host.invalid");
  const std::string error = sendError();
  EXPECT_NE(error.find("not found"), std::string::npos) << error;
  EXPECT_EQ(events, Strings{"Open"});
}

TEST_F(SmtpServerTest, RefusedPortFailsThenALaterSendWorks) {
  // Lives to the end of the test, so the server started later cannot be given this port.
  const ClosedPort closed;
  client.Server = ParseServerAddress("127.0.0.1:" + std::to_string(closed.port()));
  const std::string error = sendError();
  EXPECT_NE(error.find("Could not connect"), std::string::npos) << error;
  EXPECT_EQ(events, Strings{"Open"});

  // The second send uses the same client and socket, to show that a refused connection leaves them
  // usable. Clearing the list lets its events be compared on their own.
  events.clear();
  startServer("accept");
  EXPECT_EQ(sendError(), "");
  EXPECT_EQ(events, kAllEvents);
  EXPECT_EQ(server.received().size(), 1u);
}

TEST_F(SmtpServerTest, InjectionsAreRefusedAndNothingArrives) {
  startServer("accept");
  // Put into the header unchanged, the line break would add a Bcc line. The events show the
  // refusal coming after Prepare and before Sending, followed by a normal disconnect.
  message.Subject = "Hi\r\nBcc: evil@x.example";
  EXPECT_NE(sendError().find("Subject"), std::string::npos);
  EXPECT_EQ(events, (Strings{"Open", "Prepare", "Closing", "Closed"}));

  message.Subject = "Hi";
  // The ">" would close the address in its RCPT command and the line break would start a second
  // one. The subject is made valid first, so that the recipient check is the one that answers.
  message.Recipients[0].address = "robot@bymail.example>\r\nRCPT TO:<evil@x.example";
  EXPECT_NE(sendError().find("Recipient address"), std::string::npos);
  EXPECT_TRUE(server.received().empty());
  EXPECT_EQ(client.Transcript().find("> MAIL"), std::string::npos);
}

// Submission as mail providers run it: STARTTLS or TLS from the first byte, and a login.
constexpr const char* kUser = "me@example.org";
constexpr const char* kPassword = "s3cret-Pa55";

// One row: how the server is set up, how the client is, and the outcome. An empty says stands for
// delivery.
struct TlsCase {
  const char* name;
  // The server's options beyond the certificate: its --tls, --auth ...
  Strings server;
  // The order must match the table of certificate pairs in the test, which is indexed by this
  // value: Signed is 0, SelfSigned 1, OtherHost 2.
  enum Shows { Signed, SelfSigned, OtherHost } shows;  // the server's certificate
  SmtpSecurity security;
  // A function, because the certificates are handed over only when the test runs, while the table
  // just states which of them to trust.
  std::function<TlsTrust(const test::TestCertificates&)> trust;
  const char* password;
  const char* says;  // part of the error; empty: delivered
  Strings logins;    // what the server's login record must hold
};

// GoogleTest finds this by its name and prints the row's name instead of the bytes of the struct.
void PrintTo(const TlsCase& row, std::ostream* os) { *os << row.name; }

class SmtpTlsServer : public SmtpServerTest, public testing::WithParamInterface<TlsCase> {};

TEST_P(SmtpTlsServer, DeliversOnlyOverAVerifiedConnectionAndNeverShowsThePassword) {
  const TlsCase& c = GetParam();
  const test::TestCertificates& certs = test::SharedCertificates();
  // The row PinOfAnotherCertificate pins this very fingerprint, so the test stops if there is
  // none.
  ASSERT_FALSE(certs.leafSha256.empty());
  Strings args = c.server;
  // Certificate and key pairs in the order of Shows; the chosen pair is added to the row's own
  // server options.
  const std::string* shown[][2] = {{&certs.leaf, &certs.leafKey},
                                   {&certs.self, &certs.selfKey},
                                   {&certs.wrongName, &certs.wrongNameKey}};
  for (const std::string& a :
       {std::string("--cert"), *shown[c.shows][0], std::string("--key"), *shown[c.shows][1]})
    args.push_back(a);
  ASSERT_TRUE(server.start("accept", "127.0.0.1", args)) << server.error();
  client.Server = ParseServerAddress("127.0.0.1:" + std::to_string(server.port()));
  client.Security = c.security;
  client.User = kUser;
  client.Password = c.password;
  client.Trust = c.trust(certs);
  client.TimeOut = 10;

  const std::string error = sendError();
  if (*c.says == 0) {
    EXPECT_EQ(error, "");
    EXPECT_EQ(events, kAllEvents);
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].from, "me@example.org");
  } else {
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_TRUE(server.received().empty());
    // A refused connection or login must end the session before the envelope begins.
    EXPECT_EQ(client.Transcript().find("> MAIL"), std::string::npos);
  }
  // Where the row's list is empty, the server must not have been given any login at all: a
  // connection that fails its check is dropped before the credentials go out.
  EXPECT_EQ(server.logins(), c.logins);

  // The fixture's client is still alive here, so the log is written explicitly before it is read.
  ASSERT_TRUE(client.WriteTranscript());
  const std::string log = dir.read("SMTP.LOG");
  EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
  // AUTH sends credentials in base64, where a plain search would miss the password. So each word
  // of the log is decoded and searched as well.
  std::istringstream words(log);
  for (std::string w; words >> w;)
    EXPECT_EQ(test::DecodeBase64(w).find(kPassword), std::string::npos) << w << " in\n" << log;
}

// Trust through the CA file alone, without a pinned fingerprint.
const auto kCaFile = [](const test::TestCertificates& c) { return TlsTrust{c.caFile, ""}; };
// The name and password after --auth are the login this server accepts.
const Strings kStartTls = {"--tls", "starttls", "--auth", std::string(kUser) + ":" + kPassword};
const Strings kImplicit = {"--tls", "implicit", "--auth", std::string(kUser) + ":" + kPassword};
// With LOGIN as the only mechanism offered, the client cannot use PLAIN, so this row covers the
// other login exchange.
const Strings kImplicitLoginOnly = {
    "--tls", "implicit", "--auth", std::string(kUser) + ":" + kPassword, "--auth-mechs", "LOGIN"};
const Strings kLoggedIn = {std::string(kUser) + " ok"};
using enum TlsCase::Shows;

INSTANTIATE_TEST_SUITE_P(
    Table, SmtpTlsServer,
    testing::Values(TlsCase{"StartTlsAndPlainLogin", kStartTls, Signed, SmtpSecurity::StartTls,
                            kCaFile, kPassword, "", kLoggedIn},
                    TlsCase{"TlsFromTheFirstByteAndLoginLogin", kImplicitLoginOnly, Signed,
                            SmtpSecurity::Tls, kCaFile, kPassword, "", kLoggedIn},
                    TlsCase{"WrongPassword",
                            kStartTls,
                            Signed,
                            SmtpSecurity::StartTls,
                            kCaFile,
                            "guess",
                            "The login was refused: 535",
                            {std::string(kUser) + " refused"}},
                    // A server that offers the login in clear and no STARTTLS gets no credential.
                    TlsCase{"StartTlsNotOffered",
                            {"--auth", std::string(kUser) + ":" + kPassword, "--auth-in-clear"},
                            Signed,
                            SmtpSecurity::StartTls,
                            kCaFile,
                            kPassword,
                            "does not offer STARTTLS",
                            {}},
                    TlsCase{"CertificateForAnotherHost",
                            kStartTls,
                            OtherHost,
                            SmtpSecurity::StartTls,
                            kCaFile,
                            kPassword,
                            "host name",
                            {}},
                    TlsCase{"PinOfAnotherCertificate",
                            kImplicit,
                            SelfSigned,
                            SmtpSecurity::Tls,
                            [](const test::TestCertificates& c) {
                              // The server shows the self-signed certificate while the client pins
                              // the fingerprint of the signed one, so the two cannot match.
                              return TlsTrust{"", c.leafSha256};
                            },
                            kPassword,
                            "not the pinned one",
                            {}},
                    TlsCase{"PinOfTheSelfSignedCertificate", kStartTls, SelfSigned,
                            SmtpSecurity::StartTls,
                            [](const test::TestCertificates& c) {
                              // Here the pin belongs to the certificate shown, which is enough
                              // without a CA file; the row after it shows the same certificate
                              // refused when there is no pin.
                              return TlsTrust{"", c.selfSha256};
                            },
                            kPassword, "", kLoggedIn},
                    TlsCase{"SelfSignedWithoutAPin",
                            kImplicit,
                            SelfSigned,
                            SmtpSecurity::Tls,
                            [](const test::TestCertificates&) { return TlsTrust{}; },
                            kPassword,
                            "self-signed",
                            {}}),
    [](const testing::TestParamInfo<TlsCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace zorvik
