// SPDX-License-Identifier: MIT
#pragma once
#include <QByteArray>
#include <QSslSocket>
#include <QString>
#include <functional>
#include <memory>

#include "platform/socket.h"

namespace zorvik::qt {

// The Socket port on QSslSocket. Each wait runs a nested event loop (window messages keep
// running) until the socket moves or the time-out's QTimer fires. Needs a QCoreApplication
// (a console program's is enough). TLS comes from Qt's TLS backend (OpenSSL on Debian).
class QtSocket final : public Socket {
 public:
  QtSocket();
  ~QtSocket() override;
  QtSocket(const QtSocket&) = delete;
  QtSocket& operator=(const QtSocket&) = delete;

  void connectTo(const std::string& host, int port, int timeoutMs) override;
  // Takes over descriptor, a TCP connection opened elsewhere (closing it at the end), as
  // connectTo would have left it; throws SocketError when Qt cannot use it.
  void adopt(int descriptor);
  void write(const std::string& bytes, int timeoutMs) override;
  std::string readLine(int timeoutMs, std::size_t maxLength) override;
  std::string readBytes(std::size_t count, int timeoutMs) override;
  void close() noexcept override;
  bool isOpen() const override;
  // The certificate chain and the peer name are checked against the system's CAs, or
  // against the certificates of trust.caFile alone. With trust.sha256Pin the leaf
  // certificate must have that digest; the chain and name errors are let pass only then.
  void startTls(const std::string& peerName, const TlsTrust& trust, int timeoutMs) override;
  bool encrypted() const override;
  std::string localHostName() const override;

  // Small writes go out at once (no waiting to merge them), for the tests.
  bool lowDelay();

 private:
  // Runs the event loop until done() is true; throws SocketError on time-out, on a socket
  // error (unless done() already holds) or when the application is leaving its loops.
  void waitUntil(const std::function<bool()>& done, int timeoutMs, const char* what);
  [[noreturn]] void throwSocketError();
  // A fresh socket for each connection, so nothing of an earlier handshake carries over.
  void renew();

  std::unique_ptr<QSslSocket> socket_;
  QByteArray buffer_;  // bytes read but not yet handed out as lines
  bool failed_ = false;
  QString tlsProblem_;  // why the handshake was refused, for the error text
};

}  // namespace zorvik::qt
