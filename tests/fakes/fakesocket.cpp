// SPDX-License-Identifier: MIT
#include "fakes/fakesocket.h"

#include "fakes/fakes.h"
#include "text/strutil.h"

namespace zorvik::test {

// Plays the server's side of a connection from a queue of prepared entries. readLine takes a whole
// entry when no stream bytes are left over and the next entry is not raw; otherwise, and for
// readBytes, entries are poured into pending_ and read from there. write remembers the last
// command, by which readLine tells whether a 354 opens the message text, and write then collects
// that text until the lone dot. connectTo comes first: reads, writes and startTls throw Closed
// while open is false.
void FakeSocket::scriptHappyPath(int recipients) {
  reply("220 fake ESMTP ready");
  reply("250 fake");
  reply("250 sender ok");
  for (int i = 0; i < recipients; ++i) reply("250 recipient ok");
  reply("354 go ahead");
  reply("250 queued as 1");
  reply("221 bye");
}

std::vector<std::string> FakeSocket::writtenLines() const { return SplitCrLf(written); }

std::vector<std::string> FakeSocket::commands() const {
  std::string rest = written;
  for (const auto& chunk : dataChunks_) {
    // write stores the text without its closing dot line, so a message leaves "DATA" and "." among
    // the commands.
    const std::size_t at = rest.find(chunk);
    if (at != std::string::npos) rest.erase(at, chunk.size());
  }
  return SplitCrLf(rest);
}

void FakeSocket::connectTo(const std::string& host, int port, int timeoutMs) {
  calls.push_back("connect " + host + " " + std::to_string(port));
  timeouts.push_back(timeoutMs);
  if (onWait) onWait();
  if (connectFailure) throw SocketError(*connectFailure, "scripted connect failure");
  open = true;
  secure = false;
}

void FakeSocket::take(double seconds, int timeoutMs, const char* what) {
  if (!clock) return;
  // A wait of exactly the time-out still succeeds. With 45 seconds against 30000 ms, the clock
  // moves on 30 seconds and the call fails.
  if (seconds * 1000 > timeoutMs) {
    clock->advanceSeconds(timeoutMs / 1000.0);
    throw SocketError(SocketError::Kind::TimedOut, std::string("scripted time-out: ") + what);
  }
  clock->advanceSeconds(seconds);
}

void FakeSocket::write(const std::string& bytes, int timeoutMs) {
  timeouts.push_back(timeoutMs);
  if (!open) throw SocketError(SocketError::Kind::Closed, "not connected");
  if (writeBytesPerSecond > 0)
    take(static_cast<double>(bytes.size()) / writeBytesPerSecond, timeoutMs, "write");
  // The hook runs before anything is recorded: when it throws, written, writes and the DATA state
  // stay as they were.
  if (onWrite) onWrite(bytes);
  written += bytes;
  writes.push_back(bytes);
  if (!inData_) {
    lastCommand_ = bytes;
    return;
  }
  // Dot-stuffing keeps CR LF "." CR LF out of the text: where it ends a write, the data ends.
  const bool end = bytes == ".\r\n" ||
                   (bytes.size() >= 5 && bytes.compare(bytes.size() - 5, 5, "\r\n.\r\n") == 0);
  // Cuts just the dot line: "Hi", CR LF, ".", CR LF is 7 bytes and keeps the first 4, the last
  // text line's own CR LF included.
  const std::string text = end ? bytes.substr(0, bytes.size() - 3) : bytes;
  data += text;
  if (!text.empty()) dataChunks_.push_back(text);
  if (end) {
    inData_ = false;
    lastCommand_ = ".\r\n";  // a 354 answering the end of the text opens nothing
  }
}

bool FakeSocket::fillPending(std::size_t want, bool toLineEnd, std::size_t maxLength) {
  if (taken_ > 0 && taken_ * 2 >= pending_.size()) {  // now and then, not for every line
    pending_.erase(0, taken_);
    taken_ = 0;
  }
  for (;;) {
    const std::size_t held = pending_.size() - taken_;
    if (toLineEnd ? pending_.find('\n', taken_) != std::string::npos : held >= want) return true;
    if (toLineEnd && held > maxLength) throw SocketError(SocketError::Kind::Other, "line too long");
    if (incoming.empty()) return false;
    Incoming next = std::move(incoming.front());
    incoming.pop_front();
    // A failure is reached only when the bytes before it do not satisfy the read: after raw "ab",
    // readBytes(2) succeeds and the next one-byte read throws.
    if (next.failure) {
      if (*next.failure == SocketError::Kind::Closed) open = false;
      throw SocketError(*next.failure, "scripted failure");
    }
    pending_ += next.line;
    if (!next.raw) pending_ += "\r\n";
  }
}

std::string FakeSocket::readBytes(std::size_t count, int timeoutMs) {
  timeouts.push_back(timeoutMs);
  if (onWait) onWait();
  if (!open) throw SocketError(SocketError::Kind::Closed, "not connected");
  if (!fillPending(count, false, 0)) {
    if (clock) clock->advanceSeconds(timeoutMs / 1000.0);
    throw SocketError(SocketError::Kind::TimedOut, "scripted time-out");
  }
  std::string bytes = pending_.substr(taken_, count);
  taken_ += count;
  return bytes;
}

std::string FakeSocket::readLine(int timeoutMs, std::size_t maxLength) {
  timeouts.push_back(timeoutMs);
  if (onWait) onWait();
  if (!open) throw SocketError(SocketError::Kind::Closed, "not connected");
  Incoming next;
  if (taken_ == pending_.size() && !incoming.empty() && !incoming.front().raw) {
    next = incoming.front();
    incoming.pop_front();
    // The entry is already off the queue, so a reply that times out here is gone and the next read
    // gets the one behind it.
    take(next.delaySeconds, timeoutMs, "reply");
  } else if (fillPending(0, true, maxLength)) {
    const std::size_t end = pending_.find('\n', taken_);
    // Comparing with taken_ keeps an empty line from looking at a byte already read. "ok" with CR
    // LF, read from 0, has its LF at 3, so two bytes are returned and taken_ becomes 4.
    const std::size_t cr = end > taken_ && pending_[end - 1] == '\r' ? 1 : 0;
    next.line = pending_.substr(taken_, end - taken_ - cr);
    taken_ = end + 1;
  } else {
    if (clock) clock->advanceSeconds(timeoutMs / 1000.0);
    throw SocketError(SocketError::Kind::TimedOut, "scripted time-out");
  }
  if (next.failure) {
    if (*next.failure == SocketError::Kind::Closed) open = false;
    throw SocketError(*next.failure, "scripted failure");
  }
  if (next.line.size() > maxLength) throw SocketError(SocketError::Kind::Other, "line too long");
  // Only the answer to DATA opens the text; a 354 to anything else is a reply like another.
  if (next.line.rfind("354 ", 0) == 0 && lastCommand_ == "DATA\r\n") inData_ = true;
  return next.line;
}

void FakeSocket::startTls(const std::string& peerName, const TlsTrust& trust, int timeoutMs) {
  calls.push_back("starttls " + peerName);
  timeouts.push_back(timeoutMs);
  lastTrust = trust;
  if (onWait) onWait();
  if (!open) throw SocketError(SocketError::Kind::Closed, "not connected");
  // Unread stream bytes count as one, however many lines they hold.
  dropped += incoming.size() + (taken_ == pending_.size() ? 0 : 1);
  pending_.clear();
  taken_ = 0;
  incoming = std::move(afterTls);
  afterTls.clear();
  // The scripts are swapped before this throws and open stays true, so reads after a failed
  // handshake get the afterTls replies.
  if (tlsFailure) throw SocketError(*tlsFailure, "scripted TLS failure");
  secure = true;
}

// Unread stream bytes go but incoming stays, so one script can carry on across a reconnect.
void FakeSocket::close() noexcept {
  calls.push_back("close");
  open = false;
  pending_.clear();
  taken_ = 0;
  secure = false;
}

}  // namespace zorvik::test
