// SPDX-License-Identifier: MIT
// The mailbox read whole against a real Dovecot on loopback (tests/fakes/dovecot.h): the
// gateways' replies delivered into its INBOX as gateways send them, split and out of order
// with other mail between, joined and saved by the reply store.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <algorithm>
#include <string>
#include <vector>

#include "fakes/dovecot.h"
#include "fakes/fakes.h"
#include "fakes/tlscerts.h"
#include "mail/mailbox.h"
#include "posix/clock.h"
#include "qt/qtsocket.h"
#include "qt/testapp.h"
#include "text/readastr.h"
#include "tools/fetch.h"
#include "tools/inbox.h"

namespace zorvik {
namespace {

using Strings = std::vector<std::string>;
using test::Dovecot;

// The bytes of a file no text could pass for: every byte value, in a pattern of size.
std::string Binary(std::size_t size, unsigned seed) {
  std::string out(size, '\0');
  unsigned x = seed;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return out;
}

// The UUencoded lines of data, "begin 644 name" to "end", LF ends.
std::string UUencode(const std::string& name, const std::string& data) {
  const auto ch = [](unsigned v) { return static_cast<char>(v == 0 ? '`' : v + 32); };
  std::string out = "begin 644 " + name + "\n";
  for (std::size_t at = 0; at < data.size(); at += 45) {
    const std::string line = data.substr(at, 45);
    out += ch(static_cast<unsigned>(line.size()));
    for (std::size_t i = 0; i < line.size(); i += 3) {
      unsigned b[3] = {0, 0, 0};
      for (std::size_t k = 0; k < 3 && i + k < line.size(); ++k)
        b[k] = static_cast<unsigned char>(line[i + k]);
      out += ch(b[0] >> 2);
      out += ch(((b[0] << 4) | (b[1] >> 4)) & 63);
      out += ch(((b[1] << 2) | (b[2] >> 6)) & 63);
      out += ch(b[2] & 63);
    }
    out += "\n";
  }
  return out + "`\nend\n";
}

std::string Base64(const std::string& data) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
    if (i + 2 < data.size()) v |= static_cast<unsigned char>(data[i + 2]);
    out += k[(v >> 18) & 63];
    out += k[(v >> 12) & 63];
    out += i + 1 < data.size() ? k[(v >> 6) & 63] : '=';
    out += i + 2 < data.size() ? k[v & 63] : '=';
    if ((i / 3 + 1) % 19 == 0) out += "\n";
  }
  return out + "\n";
}

// Byte for byte, told briefly: binary data would fill the screen.
testing::AssertionResult Same(const std::string& got, const std::string& want) {
  if (got == want) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return testing::AssertionFailure()
         << got.size() << " bytes, not " << want.size() << "; the first difference at " << at;
}

std::string Mail(const std::string& from, const std::string& subject, const std::string& body,
                 const std::string& more = "") {
  return "From: " + from + "\nTo: me@example.org\nSubject: " + subject + "\n" + more +
         "Message-ID: <" + std::to_string(std::hash<std::string>{}(subject + body)) + "@x>\n\n" +
         body;
}

constexpr const char* kGateway = "Gateway Robot <robot@gateway.example>";

// The file UUencoded and split over parts mails "(k/n)", a greeting before and a signature
// after the data of each, as a gateway mails them.
Strings SplitUU(const std::string& name, const std::string& data, int parts) {
  const std::string encoded = UUencode(name, data);
  Strings lines;
  for (std::size_t at = 0; at < encoded.size();) {
    const std::size_t lf = encoded.find('\n', at);
    lines.push_back(encoded.substr(at, lf - at + 1));
    at = lf + 1;
  }
  Strings mails;
  const std::size_t per = (lines.size() + parts - 1) / parts;
  for (int k = 0; k < parts; ++k) {
    std::string body = "Here is part " + std::to_string(k + 1) + " of your file.\n\n";
    for (std::size_t i = k * per; i < std::min(lines.size(), (k + 1) * per); ++i) body += lines[i];
    body += "\n-- \nThe gateway\n";
    mails.push_back(Mail(kGateway,
                         "Re: http://web.example/" + name + " (" + std::to_string(k + 1) + "/" +
                             std::to_string(parts) + ")",
                         body));
  }
  return mails;
}

// A MIME mail with data attached in base64, sent as a message/partial series of parts.
Strings SplitPartial(const std::string& name, const std::string& data, int parts) {
  const std::string inner =
      "Content-Type: multipart/mixed; boundary=\"b\"\nMIME-Version: 1.0\n\n--b\n"
      "Content-Type: text/plain\n\nYour file.\n--b\nContent-Type: application/octet-stream; "
      "name=\"" +
      name + "\"\nContent-Transfer-Encoding: base64\nContent-Disposition: attachment; filename=\"" +
      name + "\"\n\n" + Base64(data) + "--b--\n";
  Strings mails;
  const std::size_t per = (inner.size() + parts - 1) / parts;
  for (int k = 0; k < parts; ++k) {
    mails.push_back(Mail(
        kGateway,
        "Re: get " + name + " (" + std::to_string(k + 1) + "/" + std::to_string(parts) + ")",
        inner.substr(k * per, per),
        "MIME-Version: 1.0\nContent-Type: message/partial; id=\"abc." + name +
            "\"; number=" + std::to_string(k + 1) + "; total=" + std::to_string(parts) + "\n"));
  }
  return mails;
}

class FetchServerTest : public testing::TestWithParam<MailProtocol> {
 protected:
  static void SetUpTestSuite() { test::TestApp<QCoreApplication>("test_fetch_server"); }

  void SetUp() override {
    if (Dovecot::Program().empty())
      GTEST_SKIP() << "dovecot is not installed (Debian's dovecot-imapd and dovecot-pop3d)";
    const test::TestCertificates& certs = test::SharedCertificates();
    ASSERT_TRUE(dovecot.start({certs.leaf, certs.leafKey})) << dovecot.error();
    rules.domains = {"gateway.example"};
  }

  MailboxAccount account() const {
    MailboxAccount a;
    a.host = "127.0.0.1";
    a.protocol = GetParam();
    a.security = MailboxSecurity::StartTls;
    a.port = a.protocol == MailProtocol::Imap ? dovecot.imapPort : dovecot.pop3Port;
    a.user = Dovecot::kUser;
    a.trust.caFile = test::SharedCertificates().caFile;
    return a;
  }

  FetchReport run(const std::string& password = Dovecot::kPassword) {
    MailboxFetch fetch(env.ctx, socket, clock);
    fetch.TimeOut = 20;
    fetch.Password = [password] { return password; };
    fetch.OnPiece = onPiece;
    return fetch.Run(account(), rules, downloads());
  }
  std::string downloads() const { return env.dir.path() + "downloads/"; }
  std::string saved(const std::string& name) const { return ReadFileString(downloads() + name); }
  static Strings Paths(const FetchReport& r) {
    Strings out;
    for (const SavedReply& s : r.saved) out.push_back(s.path.substr(s.path.rfind('/') + 1));
    return out;
  }
  // The flags of every mail on disk, in Dovecot's own names ("new/..." or "cur/...:2,S").
  Strings flags() const { return dovecot.mailFiles(); }

  Dovecot dovecot;
  test::FakeEnv env;
  qt::QtSocket socket;
  posix::SystemClock clock;
  ReplyRules rules;
  std::function<void(std::string_view)> onPiece;
};

// Parts out of order with other mail between; a split message/partial; a page as text; a
// newsletter. Only the files come back; the other mail is left exactly as it was.
TEST_P(FetchServerTest, JoinsSplitRepliesInAnyOrderAndLeavesTheRestAlone) {
  const std::string zip = Binary(20000, 1), pdf = Binary(9000, 2);
  const Strings uu = SplitUU("tool.zip", zip, 3);
  const Strings partial = SplitPartial("paper.pdf", pdf, 3);
  const std::string other =
      dovecot.deliver(Mail("Friend <friend@home.example>", "Lunch?", "See you at noon.\n"));
  dovecot.deliver(uu[2]);
  dovecot.deliver(partial[1]);
  const std::string page = dovecot.deliver(
      Mail(kGateway, "Re: http://web.example/", "The page you asked for, as text.\n"));
  dovecot.deliver(uu[0]);
  dovecot.deliver(partial[2]);
  dovecot.deliver(Mail("news@shop.example", "Offers (1/2)", UUencode("x.bin", "xx")));
  dovecot.deliver(partial[0]);
  dovecot.deliver(uu[1]);

  const FetchReport r = run();
  Strings names = Paths(r);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Strings{"paper.pdf", "tool.zip"}));
  EXPECT_TRUE(Same(saved("tool.zip"), zip));
  EXPECT_TRUE(Same(saved("paper.pdf"), pdf));
  EXPECT_TRUE(r.waiting.empty());
  EXPECT_TRUE(r.problems.empty()) << r.problems.front();
  EXPECT_EQ(r.taken, 6);
  EXPECT_FALSE(dovecot.seen(other));  // its header was all that was read
  struct stat st {};
  ASSERT_EQ(::stat((downloads() + "tool.zip").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0u);
  EXPECT_EQ(flags().size(), 9u);  // nothing deleted
  if (GetParam() == MailProtocol::Imap) {
    EXPECT_FALSE(dovecot.seen(page));  // a page without a file is the mail program's
    const Strings files = flags();
    const auto seen = std::count_if(files.begin(), files.end(), [](const std::string& f) {
      return f.find(":2,") != std::string::npos && f.find('S', f.find(":2,")) != std::string::npos;
    });
    EXPECT_EQ(seen, 6);
  }
  // (A POP3 server may flag what RETR read by a rule of its own, Dovecot's by default.)

  // Read again: nothing new, nothing saved twice, and the files stay as they were.
  const Strings before = flags();
  const FetchReport again = run();
  EXPECT_TRUE(again.saved.empty());
  EXPECT_EQ(again.taken + again.passed, 0);
  EXPECT_EQ(flags(), before);
}

// The first run has two of three parts: the file waits on disk, and the run after the last
// part came saves it; a file of that name already there is kept.
TEST_P(FetchServerTest, AnIncompleteSeriesIsCompletedByALaterRun) {
  const std::string data = Binary(15000, 3);
  const Strings uu = SplitUU("data.bin", data, 3);
  ASSERT_EQ(::mkdir(downloads().c_str(), 0700), 0);
  env.dir.write("downloads/data.bin", "mine");
  dovecot.deliver(uu[1]);
  dovecot.deliver(uu[0]);
  const FetchReport first = run();
  EXPECT_TRUE(first.saved.empty());
  ASSERT_EQ(first.waiting.size(), 1u);
  EXPECT_EQ(first.waiting[0].name, "data.bin");
  EXPECT_EQ(first.waiting[0].have, 2);
  EXPECT_EQ(first.waiting[0].total, 3);

  dovecot.deliver(uu[2]);
  const FetchReport second = run();
  EXPECT_EQ(Paths(second), (Strings{"data (2).bin"}));
  EXPECT_TRUE(Same(saved("data (2).bin"), data));
  EXPECT_EQ(saved("data.bin"), "mine");
  EXPECT_TRUE(second.waiting.empty());
}

// The connection drops in the middle of a reply: it is not taken, and the next run reads it
// whole.
TEST_P(FetchServerTest, AConnectionDroppedMidMailLosesNothing) {
  const std::string data = Binary(3 << 20, 4);
  const Strings uu = SplitUU("big.iso", data, 2);
  dovecot.deliver(uu[0]);
  dovecot.deliver(uu[1]);
  bool dropped = false;
  onPiece = [&](std::string_view) {
    if (!dropped) ::kill(dovecot.lastMailProcess(), SIGKILL);
    dropped = true;
  };
  EXPECT_THROW(run(), MailboxError);
  const std::string incoming = ReplyStore::Folder(env.ctx);
  EXPECT_EQ(ReadFileString(incoming + "index").find("\tbig.iso"), std::string::npos);
  onPiece = {};
  const FetchReport r = run();
  EXPECT_EQ(Paths(r), (Strings{"big.iso"}));
  EXPECT_TRUE(Same(saved("big.iso"), data));
}

TEST_P(FetchServerTest, AWrongPasswordIsALoginFailureAndTakesNothing) {
  const std::string mail = dovecot.deliver(SplitUU("a.bin", "abc", 2)[0]);
  try {
    run("wrong");
    ADD_FAILURE() << "a wrong password was taken";
  } catch (const MailboxError& e) {
    EXPECT_EQ(e.kind(), MailboxError::Kind::Login) << e.what();
  }
  EXPECT_FALSE(dovecot.seen(mail));
}

// The tray program's round: the IDLE, on a connection of its own, hears of a reply within
// seconds of its delivery; a reading over the other connection saves it; the IDLE goes on
// for the next one on the same connection; and it ends at once when asked.
class FetchIdleTest : public FetchServerTest {};

TEST_P(FetchIdleTest, HearsOfAReplyWithinSecondsAndGoesOnAcrossReadings) {
  qt::QtSocket idleSocket;
  MailboxIdle idle(idleSocket, clock);
  idle.TimeOut = 20;
  idle.Password = [] { return std::string(Dovecot::kPassword); };
  ASSERT_TRUE(idle.Start(account()));
  const pid_t session = dovecot.lastMailProcess();
  // Nothing is told while nothing comes.
  EXPECT_FALSE(idle.Poll(500));
  const auto heard = [&] {
    const double until = clock.monotonicSeconds() + 15;
    while (clock.monotonicSeconds() < until)
      if (idle.Poll(200)) return true;
    return false;
  };
  const std::string data = Binary(3000, 5);
  for (const std::string& mail : SplitUU("idle.bin", data, 2)) {
    dovecot.deliver(mail);
    ASSERT_TRUE(heard()) << dovecot.log();
    const FetchReport report = run();
    ASSERT_TRUE(idle.Start(account()));
    EXPECT_EQ(report.taken, 1);
  }
  EXPECT_TRUE(Same(saved("idle.bin"), data));
  EXPECT_FALSE(idle.Poll(300));  // the news was taken as read
  EXPECT_TRUE(idle.Idling());
  EXPECT_NE(dovecot.lastMailProcess(), session);  // the readings logged in beside it
  const double before = clock.monotonicSeconds();
  idle.Stop();
  EXPECT_LT(clock.monotonicSeconds() - before, 3);
  EXPECT_FALSE(idle.Idling());
  EXPECT_FALSE(idleSocket.isOpen());
}

INSTANTIATE_TEST_SUITE_P(Protocols, FetchServerTest,
                         testing::Values(MailProtocol::Imap, MailProtocol::Pop3),
                         [](const auto& p) { return std::string(ProtocolName(p.param)); });
INSTANTIATE_TEST_SUITE_P(Imap, FetchIdleTest, testing::Values(MailProtocol::Imap));

// A server that offers no STARTTLS is refused before any login or mail.
TEST(FetchServerPlain, AServerWithoutStartTlsIsRefused) {
  if (Dovecot::Program().empty()) GTEST_SKIP() << "dovecot is not installed";
  test::TestApp<QCoreApplication>("test_fetch_server");
  Dovecot dovecot;
  ASSERT_TRUE(dovecot.start({})) << dovecot.error();
  const std::string mail = dovecot.deliver(SplitUU("a.bin", "abc", 2)[0]);
  test::FakeEnv env;
  qt::QtSocket socket;
  posix::SystemClock clock;
  for (const MailProtocol protocol : {MailProtocol::Imap, MailProtocol::Pop3}) {
    MailboxAccount a;
    a.host = "127.0.0.1";
    a.protocol = protocol;
    a.port = protocol == MailProtocol::Imap ? dovecot.imapPort : dovecot.pop3Port;
    a.user = Dovecot::kUser;
    MailboxFetch fetch(env.ctx, socket, clock);
    fetch.TimeOut = 20;
    fetch.Password = [] { return std::string(Dovecot::kPassword); };
    try {
      fetch.Run(a, ReplyRules{{"gateway.example"}, {}, {}}, env.dir.path() + "downloads/");
      ADD_FAILURE() << "no STARTTLS was let pass";
    } catch (const MailboxError& e) {
      EXPECT_EQ(e.kind(), MailboxError::Kind::Security) << e.what();
    }
    EXPECT_FALSE(dovecot.seen(mail));
  }
}

}  // namespace
}  // namespace zorvik
