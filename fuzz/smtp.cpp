// SPDX-License-Identifier: MIT
// The SMTP client against any server replies over the scripted socket. Input: recipients
// count and body \xFF reply lines (cut at LF; a line "\0" + k is a failure of kind k % 5).
// - Send ends (no hang), with SmtpError or success, and raises nothing else;
// - the mail counts as sent (OnMailSent) exactly when the server's complete replies accepted
//   the greeting, HELO, MAIL, every RCPT, DATA (354) and the final "."; a send the server
//   accepted does not fail;
// - every command is one line, the data is dot-stuffed and ends with CR LF, and reads back
//   to the recipients; the transcript holds no line break of the server's.
#include "mail/smtp.h"

#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "common.h"
#include "fakes/fakes.h"
#include "fakes/fakesocket.h"
#include "mail/message.h"

namespace zorvik::fuzz {
namespace {

// The scripted socket, with every write and read in order.
class LoggingSocket : public test::FakeSocket {
 public:
  struct Event {
    enum Kind { kConnect, kWrite, kRead, kReadFailed, kClose } kind;
    std::string text;
  };
  std::vector<Event> events;

  void connectTo(const std::string& host, int port, int timeoutMs) override {
    events.push_back({Event::kConnect, host});
    FakeSocket::connectTo(host, port, timeoutMs);
  }
  void write(const std::string& bytes, int timeoutMs) override {
    events.push_back({Event::kWrite, bytes});
    FakeSocket::write(bytes, timeoutMs);
  }
  std::string readLine(int timeoutMs, std::size_t maxLength) override {
    try {
      std::string line = FakeSocket::readLine(timeoutMs, maxLength);
      events.push_back({Event::kRead, line});
      return line;
    } catch (...) {
      events.push_back({Event::kReadFailed, ""});
      throw;
    }
  }
  void close() noexcept override {
    events.push_back({Event::kClose, ""});
    FakeSocket::close();
  }
};

bool Digit(char c) { return c >= '0' && c <= '9'; }

// The code of a complete reply of the lines read, 0 when they make none: every line a coded
// one, all but the last continued with "-".
int ReplyCode(const std::vector<std::string>& lines) {
  if (lines.empty()) return 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.size() < 3 || !Digit(l[0]) || !Digit(l[1]) || !Digit(l[2])) return 0;
    const bool last = l.size() == 3 || l[3] == ' ';
    if (!last && l[3] != '-') return 0;
    if (last != (i + 1 == lines.size())) return 0;
  }
  const std::string& l = lines.back();
  return (l[0] - '0') * 100 + (l[1] - '0') * 10 + (l[2] - '0');
}

std::string Describe(const std::vector<LoggingSocket::Event>& events) {
  std::string out;
  for (const auto& e : events) {
    static const char* const kNames[] = {"connect", "write", "read", "read failed", "close"};
    out += std::string(kNames[e.kind]) + " " + Shown(e.text, 120) + "\n";
  }
  return out;
}

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik;
  using namespace zorvik::fuzz;
  using Event = LoggingSocket::Event;
  const auto f = Fields(data, size, '\xFF', 2);
  const int recipients = 1 + (f[0].empty() ? 0 : static_cast<unsigned char>(f[0][0]) % 3);

  Message m;
  m.Sender = "me@example.net";
  for (int i = 0; i < recipients; ++i)
    m.Recipients.push_back({"to" + std::to_string(i) + "@example.org", ""});
  m.Subject = "request";
  m.Body = {f[0].size() > 1 ? f[0].substr(1) : std::string("send http://example.com/")};

  LoggingSocket socket;
  for (const auto& line : Split(f[1], '\n')) {
    if (!line.empty() && line[0] == '\0')
      socket.fail(static_cast<SocketError::Kind>(
          (line.size() > 1 ? static_cast<unsigned char>(line[1]) : 0) % 5));
    else
      socket.reply(line);
  }
  const std::size_t scripted = socket.incoming.size();

  test::FakeClock clock;
  bool sent = false;
  std::string failure;
  {
    SmtpClient client(socket, clock);
    client.Server = ParseServerAddress("smtp.example");
    client.Message = &m;
    client.OnMailSent = [&sent] { sent = true; };
    try {
      client.Send();
    } catch (const SmtpError& e) {
      failure = e.what();
    } catch (const std::exception& e) {
      Fail("Send raised something else", Shown(f[1]) + "\n" + e.what());
    }
    for (const auto& line : Split(client.Transcript(), '\n')) {
      FUZZ_CHECK(line.find('\r') == std::string::npos || line.find('\r') + 1 == line.size(),
                 "replies " + Shown(f[1]) + "\ntranscript line " + Shown(line));
    }
  }
  const std::string shown = "replies " + Shown(f[1], 2000) + "\nsession:\n" +
                            Describe(socket.events) + (sent ? "sent" : "not sent: " + failure) +
                            "\n";
  FUZZ_CHECK(socket.events.size() <= 2 * scripted + 64, shown + "too many socket calls");

  // What the server accepted, from the session as it went.
  std::vector<std::string> expected = {"HELO", "MAIL FROM:<me@example.net>"};
  for (const auto& r : m.Recipients) expected.push_back("RCPT TO:<" + r.address + ">");
  expected.push_back("DATA");
  expected.push_back(".");
  std::size_t next = 0;  // the next command of expected the server has to accept
  bool greeted = false, inData = false, connected = false, accepted = false;
  std::string command;  // the command whose reply is being read; "" for the greeting
  std::vector<std::string> reply;
  std::string dataText;
  auto replyEnds = [&] {
    if (!connected) return;
    const int code = ReplyCode(reply);
    if (command.empty() && !greeted) {
      greeted = code >= 200 && code < 300;
    } else if (greeted && next < expected.size() && command == expected[next]) {
      const bool ok = command == "DATA" ? code == 354 : code >= 200 && code < 300;
      if (ok) ++next;
      if (ok && command == "DATA") inData = true;
      if (ok && command == ".") accepted = true;
    }
    reply.clear();
  };
  for (std::size_t i = 0; i < socket.events.size(); ++i) {
    const Event& e = socket.events[i];
    switch (e.kind) {
      case Event::kConnect:
        connected = true;
        command.clear();
        break;
      case Event::kWrite: {
        replyEnds();
        if (inData) {
          // The data ends with a line "." of its own or in the write of its last piece; no
          // stuffed line of the text can look like it.
          dataText += e.text;
          const bool end =
              dataText == ".\r\n" ||
              (dataText.size() >= 5 && dataText.compare(dataText.size() - 5, 5, "\r\n.\r\n") == 0);
          command = "(data)";
          if (end) {
            dataText.resize(dataText.size() - 3);
            command = ".";
            inData = false;
          }
          break;
        }
        FUZZ_CHECK(e.text.size() >= 2 && e.text.compare(e.text.size() - 2, 2, "\r\n") == 0 &&
                       e.text.find_first_of("\r\n") == e.text.size() - 2,
                   shown + "command " + Shown(e.text));
        command = e.text.substr(0, e.text.size() - 2);
        if (command.compare(0, 5, "HELO ") == 0) command = "HELO";
        break;
      }
      case Event::kRead:
        reply.push_back(e.text);
        break;
      case Event::kReadFailed:
        reply.push_back("\x01 failed");
        break;
      case Event::kClose:
        replyEnds();
        connected = false;
        break;
    }
  }
  replyEnds();
  FUZZ_CHECK(sent == accepted, shown + (accepted ? "the server accepted the mail"
                                                 : "the server did not accept the mail"));
  FUZZ_CHECK(sent == failure.empty(),
             shown + (sent ? "sent, and failed" : "neither sent nor failed"));

  if (accepted) {
    FUZZ_CHECK(dataText.size() >= 2 && dataText.compare(dataText.size() - 2, 2, "\r\n") == 0,
               shown + "data " + Shown(dataText));
    std::string text;
    for (const auto& line : Split(dataText, '\n')) {
      FUZZ_CHECK(line != ".\r", shown + "a data line \".\"");
      text += (line.size() > 1 && line[0] == '.' ? line.substr(1) : line) + "\n";
    }
    Message back;
    back.LoadFromString(text);
    FUZZ_CHECK(back.Recipients.size() == m.Recipients.size(), shown + "data " + Shown(dataText));
  }
  return 0;
}
