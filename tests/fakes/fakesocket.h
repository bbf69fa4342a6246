// SPDX-License-Identifier: MIT
#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/socket.h"

namespace zorvik::test {

class FakeClock;

// A scripted connection: readLine hands out the prepared lines (or failures) in order and
// times out when they run out; everything written is kept. Read by byte count, or where raw
// bytes are scripted, the lines are a stream: each line with its CR LF, the raw bytes as they
// are, and readLine and readBytes take from it where the last read stopped.
class FakeSocket : public Socket {
 public:
  struct Incoming {
    std::string line;
    std::optional<SocketError::Kind> failure;  // thrown instead of giving the line
    bool raw = false;                          // line is bytes of the stream, no line end added
    double delaySeconds = 0;                   // how long the line takes to come
  };
  std::deque<Incoming> incoming;
  std::optional<SocketError::Kind> connectFailure;
  std::string localName = "testhost";

  std::string written;              // every byte written, across connections
  std::vector<std::string> writes;  // each write's bytes, in order
  // What was written after the 354 reply to DATA, up to the "." line (which may share a write
  // with it).
  std::string data;
  std::vector<std::string> calls;  // "connect host port", "close", ...
  std::vector<int> timeouts;       // the time-out of every wait
  bool open = false;
  // Runs on every write; may throw SocketError or add replies.
  std::function<void(const std::string& bytes)> onWrite;
  // Runs inside every wait, as pending window messages would.
  std::function<void()> onWait;
  // startTls throws this (Kind::Tls unless told otherwise) instead of encrypting.
  std::optional<SocketError::Kind> tlsFailure;
  bool secure = false;      // encrypted since the last startTls; cleared by connect and close
  TlsTrust lastTrust;       // what the last startTls was given
  std::size_t dropped = 0;  // reply lines startTls threw away, unread

  void reply(const std::string& line) { incoming.push_back({line, std::nullopt}); }
  // With a clock, waits take their time on it: a line given with replyAfter comes that many
  // seconds after it is asked for, a write takes its bytes over writeBytesPerSecond (when
  // set), and a line that runs out takes the whole time-out. A wait that would take longer
  // than its time-out takes the time-out and fails (TimedOut), as a real connection's would.
  FakeClock* clock = nullptr;
  double writeBytesPerSecond = 0;
  void replyAfter(double seconds, const std::string& line) {
    incoming.push_back({line, std::nullopt, false, seconds});
  }
  // Replies the server sends once the handshake has passed (startTls moves them in).
  std::deque<Incoming> afterTls;
  void replyAfterTls(const std::string& line) { afterTls.push_back({line, std::nullopt}); }
  void fail(SocketError::Kind kind) { incoming.push_back({"", kind}); }
  // Bytes that come as they are: an IMAP literal's data, a line cut anywhere.
  void replyRaw(const std::string& bytes) { incoming.push_back({bytes, std::nullopt, true}); }
  // Greeting and HELO reply, MAIL, RCPT x recipients, DATA, end of data, QUIT.
  void scriptHappyPath(int recipients = 1);
  // The lines written, split at CR LF.
  std::vector<std::string> writtenLines() const;
  // The command lines only: the message text after the 354 reply to DATA left out.
  std::vector<std::string> commands() const;

  void connectTo(const std::string& host, int port, int timeoutMs) override;
  void write(const std::string& bytes, int timeoutMs) override;
  std::string readLine(int timeoutMs, std::size_t maxLength) override;
  std::string readBytes(std::size_t count, int timeoutMs) override;
  void close() noexcept override;
  bool isOpen() const override { return open; }
  // Records "starttls NAME"; drops the replies not yet read, as a real handshake would.
  void startTls(const std::string& peerName, const TlsTrust& trust, int timeoutMs) override;
  bool encrypted() const override { return open && secure; }
  std::string localHostName() const override { return localName; }

 private:
  // Takes seconds on the clock, or the time-out and a failure when they are more.
  void take(double seconds, int timeoutMs, const char* what);
  bool inData_ = false;
  std::string lastCommand_;
  std::vector<std::string> dataChunks_;
  // Stream bytes taken from incoming, the first taken_ of them read; filled until the rest
  // holds want bytes (or, with toLineEnd, a LF) or the next entry is a failure.
  std::string pending_;
  std::size_t taken_ = 0;
  // False when the script ends first; throws a scripted failure that comes before it.
  bool fillPending(std::size_t want, bool toLineEnd, std::size_t maxLength);
};

}  // namespace zorvik::test
