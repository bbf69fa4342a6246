// SPDX-License-Identifier: MIT
#pragma once
#include <QByteArray>
#include <QTcpSocket>
#include <functional>

#include "platform/socket.h"

namespace zorvik::qt {

// The Socket port on QTcpSocket. Each wait runs a nested event loop (window messages keep
// running) until the socket moves or the time-out's QTimer fires. Needs a QCoreApplication
// (a console program's is enough).
class QtSocket final : public Socket {
 public:
  QtSocket();
  ~QtSocket() override;
  QtSocket(const QtSocket&) = delete;
  QtSocket& operator=(const QtSocket&) = delete;

  void connectTo(const std::string& host, int port, int timeoutMs) override;
  void write(const std::string& bytes, int timeoutMs) override;
  std::string readLine(int timeoutMs, std::size_t maxLength) override;
  void close() noexcept override;
  bool isOpen() const override;
  // Not built yet: always throws SocketError (Kind::Tls), so no session that asks for TLS
  // ever goes on in clear.
  void startTls(const std::string& peerName, const TlsTrust& trust, int timeoutMs) override;
  bool encrypted() const override { return false; }
  std::string localHostName() const override;

  // Small writes go out at once (no waiting to merge them), for the tests.
  bool lowDelay();

 private:
  // Runs the event loop until done() is true; throws SocketError on time-out, on a socket
  // error (unless done() already holds) or when the application is leaving its loops.
  void waitUntil(const std::function<bool()>& done, int timeoutMs, const char* what);
  [[noreturn]] void throwSocketError();

  QTcpSocket socket_;
  QByteArray buffer_;  // bytes read but not yet handed out as lines
  bool failed_ = false;
};

}  // namespace zorvik::qt
