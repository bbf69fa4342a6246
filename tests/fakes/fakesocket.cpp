// SPDX-License-Identifier: MIT
#include "fakes/fakesocket.h"

#include "fakes/fakes.h"
#include "text/strutil.h"

namespace zorvik::test {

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
  const std::string text = end ? bytes.substr(0, bytes.size() - 3) : bytes;
  data += text;
  if (!text.empty()) dataChunks_.push_back(text);
  if (end) {
    inData_ = false;
    lastCommand_ = ".\r\n";  // a 354 answering the end of the text opens nothing
  }
}

std::string FakeSocket::readLine(int timeoutMs, std::size_t maxLength) {
  timeouts.push_back(timeoutMs);
  if (onWait) onWait();
  if (!open) throw SocketError(SocketError::Kind::Closed, "not connected");
  if (incoming.empty()) {
    if (clock) clock->advanceSeconds(timeoutMs / 1000.0);
    throw SocketError(SocketError::Kind::TimedOut, "scripted time-out");
  }
  Incoming next = incoming.front();
  incoming.pop_front();
  take(next.delaySeconds, timeoutMs, "reply");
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
  dropped += incoming.size();
  incoming = std::move(afterTls);
  afterTls.clear();
  if (tlsFailure) throw SocketError(*tlsFailure, "scripted TLS failure");
  secure = true;
}

void FakeSocket::close() noexcept {
  calls.push_back("close");
  open = false;
  secure = false;
}

}  // namespace zorvik::test
