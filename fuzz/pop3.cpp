// SPDX-License-Identifier: MIT
// The POP3 multi-line reader and client against any server bytes over the scripted socket.
// Input: a mode byte, then the bytes the server sends (large ones through the "\xFF\xFE" form
// of Expand). Mode 0 (even): one multi-line reply read by ReadPop3Lines; mode 1 (odd): a
// client session over TLS (Login, Stat, Uidl, Top, Retrieve, Quit). Checks:
// - only MailboxError is raised, and it ends (the script runs out: a time-out);
// - the lines read are those of the bytes up to the "." line, each without its line end and
//   with one leading dot taken off; when the reply does not end, a beginning of them;
// - memory stays in proportion to the reply;
// - the client writes one command a line and never DELE, and the password reaches neither
//   the transcript nor any command but its own.
#include "mail/pop3.h"

#include <string>
#include <vector>

#include "common.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "mail/mailconn.h"

namespace zorvik::fuzz {
namespace {

constexpr std::size_t kMostBytes = std::size_t{4} << 20;
constexpr std::size_t kPeakAllowance = std::size_t{8} << 20;
constexpr std::size_t kPeakPerByte = 8;
constexpr const char* kPassword = "Fuzz-Pa55word";

// The lines of a multi-line reply as RFC 1939 reads them, one after another.
class Expected {
 public:
  explicit Expected(const std::string& server) : server_(server) {}
  // The next line, false at the "." line or when the bytes end without one.
  bool next(std::string& line) {
    const std::size_t end = server_.find('\n', at_);
    if (end == std::string::npos) return false;
    line = server_.substr(at_, end - at_);
    at_ = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == ".") {
      ended_ = true;
      return false;
    }
    if (!line.empty() && line[0] == '.') line.erase(0, 1);
    return true;
  }
  bool ended() const { return ended_; }

 private:
  const std::string& server_;
  std::size_t at_ = 0;
  bool ended_ = false;
};

void Lines(const std::string& server) {
  test::FakeSocket socket;
  test::FakeClock clock;
  socket.replyRaw(server);
  MailConnection connection(socket, clock);
  connection.Open("pop.example", 110, false, {});
  connection.Send("RETR 1");
  Expected expected(server);
  std::size_t lines = 0;
  bool ended = true;
  const std::string shown = Shown(server);
  try {
    ReadPop3Lines(connection, [&](std::string_view line) {
      std::string want;
      FUZZ_CHECK(expected.next(want) && want == line,
                 shown + "\nline " + std::to_string(lines) + " " + Shown(line));
      ++lines;
    });
  } catch (const MailboxError&) {
    ended = false;  // the lines so far were the reply's first
  } catch (const std::exception& e) {
    Fail("ReadPop3Lines raised something else", shown + "\n" + e.what());
  }
  if (ended) {
    std::string more;
    FUZZ_CHECK(!expected.next(more) && expected.ended(),
               shown + "\nended after " + std::to_string(lines) + " lines");
  } else {
    // It failed only where the reply does not end, or a line is longer than allowed.
    std::string line;
    bool tooLong = false;
    while (expected.next(line)) tooLong = tooLong || line.size() + 1 >= kMaxPop3Line;
    FUZZ_CHECK(!expected.ended() || tooLong, shown + "\nfailed after " + std::to_string(lines));
  }
}

void Session(const std::string& server) {
  test::FakeSocket socket;
  test::FakeClock clock;
  socket.afterTls.push_back({server, std::nullopt, true});
  std::string transcript;
  const std::string shown = Shown(server);
  {
    Pop3Client client(socket, clock);
    client.Account.host = "pop.example";
    client.Account.port = 995;
    client.Account.protocol = MailProtocol::Pop3;
    client.Account.security = MailboxSecurity::Tls;
    client.Account.user = "me@example.net";
    client.MaxMessageBytes = std::size_t{1} << 20;
    const auto step = [&](const std::function<void()>& call) {
      try {
        call();
      } catch (const MailboxError&) {
      } catch (const std::exception& e) {
        Fail("the client raised something else", shown + "\n" + e.what());
      }
    };
    std::vector<Pop3Uid> uids;
    step([&] { client.Login(kPassword); });
    step([&] { client.Stat(); });
    step([&] { uids = client.Uidl(); });
    if (!uids.empty()) {
      step([&] { client.Top(uids.front().number); });
      step([&] { client.Retrieve(uids.front().number, [](std::string_view) {}); });
    }
    client.Quit();
    transcript = client.Transcript();
  }
  const std::string detail = shown + "\nwritten " + Shown(socket.written, 2000);
  for (const auto& line : Split(socket.written, '\n')) {
    if (line.empty()) continue;
    FUZZ_CHECK(line.back() == '\r' && line.find('\r') + 1 == line.size(), detail);
    FUZZ_CHECK(line.rfind("DELE", 0) != 0, detail);
    FUZZ_CHECK(line.find(kPassword) == std::string::npos || line.rfind("PASS ", 0) == 0, detail);
  }
  // (A server may say anything, the password too: what it said is in the transcript.)
  if (server.find(kPassword) == std::string::npos)
    FUZZ_CHECK(transcript.find(kPassword) == std::string::npos, detail);
}

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik::fuzz;
  if (size == 0) return 0;
  const unsigned mode = data[0];
  const std::string server = Expand(data + 1, size - 1, kMostBytes);
  HeapMeter heap;
  if (mode % 2 == 0)
    Lines(server);
  else
    Session(server);
  FUZZ_CHECK(heap.Peak() <= kPeakAllowance + kPeakPerByte * server.size(),
             Shown(server) + "\npeak " + std::to_string(heap.Peak()));
  return 0;
}
