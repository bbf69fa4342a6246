// SPDX-License-Identifier: MIT
#include "fakes/fakesocket.h"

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
}

void FakeSocket::write(const std::string& bytes, int timeoutMs) {
  timeouts.push_back(timeoutMs);
  if (!open) throw SocketError(SocketError::Kind::Closed, "not connected");
  if (onWrite) onWrite(bytes);
  written += bytes;
  if (inData_ && bytes != ".\r\n") {
    data += bytes;
    dataChunks_.push_back(bytes);
  } else {
    inData_ = false;
  }
}

std::string FakeSocket::readLine(int timeoutMs, std::size_t maxLength) {
  timeouts.push_back(timeoutMs);
  if (onWait) onWait();
  if (!open) throw SocketError(SocketError::Kind::Closed, "not connected");
  if (incoming.empty()) throw SocketError(SocketError::Kind::TimedOut, "scripted time-out");
  Incoming next = incoming.front();
  incoming.pop_front();
  if (next.failure) {
    if (*next.failure == SocketError::Kind::Closed) open = false;
    throw SocketError(*next.failure, "scripted failure");
  }
  if (next.line.size() > maxLength) throw SocketError(SocketError::Kind::Other, "line too long");
  if (next.line.rfind("354 ", 0) == 0) inData_ = true;
  return next.line;
}

void FakeSocket::close() noexcept {
  calls.push_back("close");
  open = false;
}

}  // namespace zorvik::test
