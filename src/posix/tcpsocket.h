// SPDX-License-Identifier: MIT
#pragma once
#include <string>

#include "platform/socket.h"

namespace zorvik::posix {

// The Socket port's plain TCP part on the C library's sockets, with the Qt socket's error
// texts; TLS is not its own: release() hands the open connection to a socket that has it.
// Waits block the thread (a tool has no window messages to run).
class TcpSocket final : public Socket {
 public:
  TcpSocket() = default;
  ~TcpSocket() override;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  void connectTo(const std::string& host, int port, int timeoutMs) override;
  void write(const std::string& bytes, int timeoutMs) override;
  std::string readLine(int timeoutMs, std::size_t maxLength) override;
  std::string readBytes(std::size_t count, int timeoutMs) override;
  void close() noexcept override;
  bool isOpen() const override { return fd_ >= 0; }
  // Refuses (SocketError::Kind::Tls): this socket has no TLS.
  void startTls(const std::string& peerName, const TlsTrust& trust, int timeoutMs) override;
  bool encrypted() const override { return false; }
  std::string localHostName() const override;

  // The open connection's descriptor, now the caller's, and this socket closed; what was read
  // and not handed out is dropped. -1 when not connected.
  int release() noexcept;

 private:
  // Reads what the peer sent into buffer_, waiting until the deadline; throws on a time-out
  // (naming what was waited for) or a closed connection.
  void fill(long long deadlineMs, int timeoutMs, const char* what);

  int fd_ = -1;
  std::string buffer_;  // bytes read but not yet handed out
};

}  // namespace zorvik::posix
