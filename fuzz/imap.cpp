// SPDX-License-Identifier: MIT
// The IMAP response reader and client against any server bytes over the scripted socket.
// Input: a mode byte, then the bytes the server sends (large ones through the "\xFF\xFE" form
// of Expand). Mode 0 (even): the responses read one after another, the literal of "BODY[]"
// streamed when mode & 2; mode 1 (odd): a client session over TLS (Login, Select, Search,
// FetchHeaders, FetchMessage, MarkSeen, Idle, Logout) with the bytes as the server's side.
// Checks:
// - only MailboxError is raised, and it ends (every wait costs the fake clock a second);
// - memory stays within the reader's limits, whatever size a literal announces;
// - a streamed literal comes in pieces of at most 64 KiB that add up to its size; a held one
//   has its size; no response is empty of lines;
// - the client writes one command a line, never one that deletes or expunges, and neither
//   the password nor the mail it fetched reaches the transcript.
#include "mail/imap.h"

#include <string>
#include <vector>

#include "common.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "mail/imapreader.h"
#include "mail/mailconn.h"

namespace zorvik::fuzz {
namespace {

constexpr std::size_t kMostBytes = std::size_t{12} << 20;
constexpr std::size_t kPeakAllowance = std::size_t{24} << 20;
constexpr const char* kPassword = "Fuzz-Pa55word";

void CheckValue(const ImapValue& v, const std::string& shown) {
  if (v.kind == ImapValue::Kind::String) {
    FUZZ_CHECK(v.streamed ? v.text.empty() : v.text.size() == v.size, shown);
  } else {
    FUZZ_CHECK(!v.streamed, shown);
  }
  for (const auto& item : v.items) CheckValue(item, shown);
}

void Responses(const std::string& server, bool stream) {
  test::FakeSocket socket;
  test::FakeClock clock;
  socket.onWait = [&] { clock.advanceSeconds(1); };
  socket.replyRaw(server);
  MailConnection connection(socket, clock);
  connection.Open("imap.example", 143, false, {});
  connection.Send("Z1 NOOP");
  ImapReader reader(connection);
  ImapStream body;
  std::size_t announced = 0;
  std::size_t got = 0;
  body.item = "BODY[]";
  body.most = std::size_t{4} << 20;
  body.start = [&](std::size_t size) {
    FUZZ_CHECK(got == announced, "a literal started before the last one ended");
    announced += size;
  };
  body.sink = [&](std::string_view piece) {
    FUZZ_CHECK(!piece.empty() && piece.size() <= MailConnection::kChunk, Shown(server));
    got += piece.size();
  };
  const std::string shown = Shown(server);
  for (std::size_t n = 0; n <= server.size(); ++n) {
    try {
      const ImapResponse r = reader.Read(stream ? &body : nullptr);
      FUZZ_CHECK(r.lines >= 1, shown);
      FUZZ_CHECK(r.kind != ImapResponse::Kind::Tagged || !r.tag.empty(), shown);
      FUZZ_CHECK(!r.status.empty() || r.kind == ImapResponse::Kind::Continuation || !r.name.empty(),
                 shown);
      for (const auto& v : r.data) CheckValue(v, shown);
      FUZZ_CHECK(got == announced, shown + "\na response ended inside its literal");
    } catch (const MailboxError&) {
      FUZZ_CHECK(connection.Broken(), shown + "\na failed read left the connection usable");
      return;
    } catch (const std::exception& e) {
      Fail("Read raised something else", shown + "\n" + e.what());
    }
  }
  Fail("the responses did not end", shown);
}

void Session(const std::string& server) {
  test::FakeSocket socket;
  test::FakeClock clock;
  socket.onWait = [&] { clock.advanceSeconds(1); };
  socket.afterTls.push_back({server, std::nullopt, true});
  std::string fetched;
  std::string transcript;
  const std::string shown = Shown(server);
  {
    ImapClient client(socket, clock);
    client.Account.host = "imap.example";
    client.Account.port = 993;
    client.Account.security = MailboxSecurity::Tls;
    client.Account.user = "me@example.net";
    client.MaxMessageBytes = std::size_t{4} << 20;
    const auto step = [&](const std::function<void()>& call) {
      try {
        call();
      } catch (const MailboxError&) {
      } catch (const std::exception& e) {
        Fail("the client raised something else", shown + "\n" + e.what());
      }
    };
    std::vector<std::uint32_t> uids;
    step([&] { client.Login(kPassword); });
    step([&] { client.Select(); });
    step([&] { uids = client.Search(ImapSearch::Unseen); });
    step([&] { client.FetchHeaders(uids, [](const ImapHeader&) {}); });
    if (!uids.empty()) {
      step([&] {
        std::string mail;
        client.FetchMessage(uids.front(), [&](std::string_view p) { mail.append(p); });
        fetched = mail;
      });
      step([&] { client.MarkSeen({uids.front()}); });
    }
    step([&] { client.Idle(5); });
    client.Logout();
    transcript = client.Transcript();
  }
  const std::string detail = shown + "\nwritten " + Shown(socket.written, 2000);
  for (const auto& line : Split(socket.written, '\n')) {
    if (line.empty()) continue;
    FUZZ_CHECK(line.back() == '\r' && line.find('\r') + 1 == line.size(), detail);
    for (const char* word : {" EXPUNGE", " DELETE", "\\Deleted", " MOVE ", " COPY "})
      FUZZ_CHECK(line.find(word) == std::string::npos, detail);
  }
  // (A server may say anything, the password too: what it said is in the transcript.)
  if (server.find(kPassword) == std::string::npos)
    FUZZ_CHECK(transcript.find(kPassword) == std::string::npos, detail);
  // A mail whose bytes the server sent nowhere else must not be in the transcript.
  if (fetched.size() >= 16 && server.find(fetched) == server.rfind(fetched))
    FUZZ_CHECK(transcript.find(fetched) == std::string::npos, detail + "\nthe mail is logged");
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
    Responses(server, (mode & 2) != 0);
  else
    Session(server);
  FUZZ_CHECK(heap.Peak() <= kPeakAllowance + 4 * server.size(),
             Shown(server) + "\npeak " + std::to_string(heap.Peak()));
  return 0;
}
