// SPDX-License-Identifier: MIT
#include "qt/qtsocket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostInfo>
#include <QTimer>

namespace zorvik::qt {

namespace {

constexpr int kWoken = 1;  // what our own wake-ups hand to QEventLoop::exit

}  // namespace

QtSocket::QtSocket() {
  // A server that floods us cannot make the buffer grow without end.
  socket_.setReadBufferSize(1 << 20);
  QObject::connect(&socket_, &QAbstractSocket::errorOccurred, &socket_,
                   [this](QAbstractSocket::SocketError) { failed_ = true; });
}

QtSocket::~QtSocket() { socket_.abort(); }

void QtSocket::throwSocketError() {
  const std::string text = socket_.errorString().toStdString();
  switch (socket_.error()) {
    case QAbstractSocket::HostNotFoundError:
      throw SocketError(SocketError::Kind::HostNotFound, text);
    case QAbstractSocket::ConnectionRefusedError:
      throw SocketError(SocketError::Kind::Refused, text);
    case QAbstractSocket::RemoteHostClosedError:
      throw SocketError(SocketError::Kind::Closed, text);
    case QAbstractSocket::SocketTimeoutError:
      throw SocketError(SocketError::Kind::TimedOut, text);
    default:
      throw SocketError(SocketError::Kind::Other, text);
  }
}

void QtSocket::waitUntil(const std::function<bool()>& done, int timeoutMs, const char* what) {
  if (QCoreApplication::instance() == nullptr) {
    throw SocketError(SocketError::Kind::Other, "no application object to wait in");
  }
  const QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (failed_) throwSocketError();
    const qint64 left = deadline.remainingTime();
    if (left <= 0) {
      throw SocketError(SocketError::Kind::TimedOut,
                        std::string("no ") + what + " within " + std::to_string(timeoutMs) + " ms");
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    const auto wake = [&loop] { loop.exit(kWoken); };
    QObject::connect(&timer, &QTimer::timeout, &loop, wake);
    QObject::connect(&socket_, &QAbstractSocket::connected, &loop, wake);
    QObject::connect(&socket_, &QIODevice::readyRead, &loop, wake);
    QObject::connect(&socket_, &QIODevice::bytesWritten, &loop, wake);
    QObject::connect(&socket_, &QAbstractSocket::disconnected, &loop, wake);
    QObject::connect(&socket_, &QAbstractSocket::errorOccurred, &loop, wake);
    timer.start(static_cast<int>(left));
    if (loop.exec() != kWoken) {
      // Someone asked every event loop to end (the program is quitting).
      throw SocketError(SocketError::Kind::Other, "interrupted: the program is closing");
    }
    buffer_ += socket_.readAll();
  }
}

void QtSocket::connectTo(const std::string& host, int port, int timeoutMs) {
  close();
  failed_ = false;
  socket_.connectToHost(QString::fromStdString(host), static_cast<quint16>(port),
                        QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
  try {
    waitUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; }, timeoutMs,
              "connection");
  } catch (...) {
    socket_.abort();
    throw;
  }
  // Each command waits for its reply; holding back a small write for the peer's delayed
  // acknowledgement costs tens of milliseconds per mail.
  socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

bool QtSocket::lowDelay() {
  return socket_.socketOption(QAbstractSocket::LowDelayOption).toInt() != 0;
}

void QtSocket::write(const std::string& bytes, int timeoutMs) {
  if (socket_.state() != QAbstractSocket::ConnectedState) {
    throw SocketError(SocketError::Kind::Closed, "the connection is closed");
  }
  const QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  if (socket_.write(data) != data.size()) throwSocketError();
  waitUntil(
      [this] {
        if (socket_.bytesToWrite() == 0) return true;
        if (socket_.state() != QAbstractSocket::ConnectedState && !failed_) {
          throw SocketError(SocketError::Kind::Closed, "the server closed the connection");
        }
        return false;
      },
      timeoutMs, "room to write");
}

std::string QtSocket::readLine(int timeoutMs, std::size_t maxLength) {
  buffer_ += socket_.readAll();
  qsizetype end = -1;
  waitUntil(
      [&] {
        end = buffer_.indexOf('\n');
        if (end >= 0) return true;
        if (static_cast<std::size_t>(buffer_.size()) > maxLength) {
          throw SocketError(SocketError::Kind::Other, "the server sent an overlong line");
        }
        if (socket_.state() != QAbstractSocket::ConnectedState && !failed_) {
          throw SocketError(SocketError::Kind::Closed, "the server closed the connection");
        }
        return false;
      },
      timeoutMs, "reply");
  qsizetype len = end;
  if (len > 0 && buffer_.at(len - 1) == '\r') --len;
  if (static_cast<std::size_t>(len) > maxLength) {
    throw SocketError(SocketError::Kind::Other, "the server sent an overlong line");
  }
  std::string line(buffer_.constData(), static_cast<std::size_t>(len));
  buffer_.remove(0, end + 1);
  return line;
}

void QtSocket::close() noexcept {
  socket_.abort();
  buffer_.clear();
}

void QtSocket::startTls(const std::string&, const TlsTrust&, int) {
  throw SocketError(SocketError::Kind::Tls, "TLS is not available yet");
}

bool QtSocket::isOpen() const { return socket_.state() == QAbstractSocket::ConnectedState; }

std::string QtSocket::localHostName() const { return QHostInfo::localHostName().toStdString(); }

}  // namespace zorvik::qt
