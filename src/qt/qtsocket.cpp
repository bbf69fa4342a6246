// SPDX-License-Identifier: MIT
#include "qt/qtsocket.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QStringList>
#include <QTimer>

namespace zorvik::qt {

namespace {

// Offers connect, read, write and TLS as calls that wait, on top of Qt's asynchronous QSslSocket.
// Each wait goes through waitUntil, which runs a nested event loop until a condition holds, the
// socket fails or the time is up, and moves incoming bytes into buffer_. The read methods take
// their part from that buffer and leave the rest for the next call. connectTo or adopt must come
// first, as each starts with a fresh socket; startTls can then upgrade the connection once.
constexpr int kWoken = 1;  // what our own wake-ups hand to QEventLoop::exit

// Gives lower-case hex, the form the pin is brought to before comparing, and an empty array when
// there is no certificate.
QByteArray Sha256Of(const QSslCertificate& certificate) {
  return certificate.isNull() ? QByteArray()
                              : certificate.digest(QCryptographicHash::Sha256).toHex();
}

}  // namespace

// The TLS library loads with the first socket: a program that has not sent yet does not carry
// it.
QtSocket::QtSocket() = default;

QtSocket::~QtSocket() {
  if (socket_) socket_->abort();
}

// Each connection gets a new socket object, so no TLS state, error or unread byte of the last one
// carries over.
void QtSocket::renew() {
  if (socket_) socket_->abort();
  socket_ = std::make_unique<QSslSocket>();
  // A server that floods us cannot make the buffer grow without end.
  socket_->setReadBufferSize(1 << 20);
  // The handler only sets a flag, as an exception must not be thrown through Qt's signal delivery;
  // waitUntil throws for it later.
  QObject::connect(socket_.get(), &QAbstractSocket::errorOccurred, socket_.get(),
                   [this](QAbstractSocket::SocketError) { failed_ = true; });
  buffer_.clear();
  failed_ = false;
  tlsProblem_.clear();
}

void QtSocket::throwSocketError() {
  const std::string text = socket_->errorString().toStdString();
  switch (socket_->error()) {
    case QAbstractSocket::HostNotFoundError:
      throw SocketError(SocketError::Kind::HostNotFound, text);
    case QAbstractSocket::ConnectionRefusedError:
      throw SocketError(SocketError::Kind::Refused, text);
    case QAbstractSocket::RemoteHostClosedError:
      throw SocketError(SocketError::Kind::Closed, text);
    case QAbstractSocket::SocketTimeoutError:
      throw SocketError(SocketError::Kind::TimedOut, text);
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
      // tlsProblem_ holds what the sslErrors handler gathered, such as a pin that did not match,
      // and says more than Qt's general text.
      throw SocketError(SocketError::Kind::Tls,
                        tlsProblem_.isEmpty() ? text : tlsProblem_.toStdString());
    default:
      throw SocketError(SocketError::Kind::Other, text);
  }
}

// done is tested before anything else in each pass, so a condition already met returns without
// running a loop. It may also throw, which ends the wait. The word in what goes into the timeout
// message, as in "no reply within 5000 ms".
void QtSocket::waitUntil(const std::function<bool()>& done, int timeoutMs, const char* what) {
  if (QCoreApplication::instance() == nullptr) {
    throw SocketError(SocketError::Kind::Other, "no application object to wait in");
  }
  // One deadline covers the whole wait: with 5000 ms and a wake-up after 3000, the next pass has
  // 2000 left. A peer sending a byte now and then cannot stretch it.
  const QDeadlineTimer deadline(timeoutMs);
  QSslSocket* s = socket_.get();
  while (!done()) {
    // Tested after done, so a full reply that arrived just before the connection broke is still
    // delivered.
    if (failed_) throwSocketError();
    const qint64 left = deadline.remainingTime();
    if (left <= 0) {
      throw SocketError(SocketError::Kind::TimedOut,
                        std::string("no ") + what + " within " + std::to_string(timeoutMs) + " ms");
    }
    // The loop is the context of all connections below, so they vanish with it at the end of each
    // pass and do not pile up on the socket.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // A quitting application ends its loops with 0 by default, so the value 1 marks the wake-ups
    // that are ours.
    const auto wake = [&loop] { loop.exit(kWoken); };
    QObject::connect(&timer, &QTimer::timeout, &loop, wake);
    QObject::connect(s, &QAbstractSocket::connected, &loop, wake);
    QObject::connect(s, &QIODevice::readyRead, &loop, wake);
    QObject::connect(s, &QIODevice::bytesWritten, &loop, wake);
    QObject::connect(s, &QSslSocket::encryptedBytesWritten, &loop, wake);
    QObject::connect(s, &QSslSocket::encrypted, &loop, wake);
    QObject::connect(s, &QAbstractSocket::disconnected, &loop, wake);
    QObject::connect(s, &QAbstractSocket::errorOccurred, &loop, wake);
    timer.start(static_cast<int>(left));
    if (loop.exec() != kWoken) {
      // Someone asked every event loop to end (the program is quitting).
      throw SocketError(SocketError::Kind::Other, "interrupted: the program is closing");
    }
    // The cause of the wake-up does not matter: what has arrived is collected and done decides
    // again. This also keeps a reply that comes in while a write is still waiting.
    buffer_ += s->readAll();
  }
}

void QtSocket::connectTo(const std::string& host, int port, int timeoutMs) {
  renew();
  socket_->connectToHost(QString::fromStdString(host), static_cast<quint16>(port),
                         QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
  try {
    waitUntil([this] { return socket_->state() == QAbstractSocket::ConnectedState; }, timeoutMs,
              "connection");
  } catch (...) {
    // Without this the attempt would go on in the background after the caller was told it failed.
    socket_->abort();
    throw;
  }
  // Each command waits for its reply; holding back a small write for the peer's delayed
  // acknowledgement costs tens of milliseconds per mail.
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

// Takes over the descriptor in every case: on failure it is closed here, so the caller must not
// close it again.
void QtSocket::adopt(int descriptor) {
  renew();
  if (!socket_->setSocketDescriptor(descriptor)) {
    ::close(descriptor);
    throwSocketError();
  }
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

bool QtSocket::lowDelay() {
  if (!socket_) return false;
  return socket_->socketOption(QAbstractSocket::LowDelayOption).toInt() != 0;
}

// Returns when Qt has handed all the bytes to the system, which does not mean that the peer has
// received them.
void QtSocket::write(const std::string& bytes, int timeoutMs) {
  if (!isOpen()) {
    throw SocketError(SocketError::Kind::Closed, "the connection is closed");
  }
  const QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  if (socket_->write(data) != data.size()) throwSocketError();
  waitUntil(
      [this] {
        // Inside TLS the text is first encrypted, then the encrypted bytes go out.
        if (socket_->bytesToWrite() == 0 && socket_->encryptedBytesToWrite() == 0) return true;
        // With failed_ set this returns false instead, and waitUntil then throws the socket's own,
        // more exact error. The read methods do the same.
        if (socket_->state() != QAbstractSocket::ConnectedState && !failed_) {
          throw SocketError(SocketError::Kind::Closed, "the server closed the connection");
        }
        return false;
      },
      timeoutMs, "room to write");
}

std::string QtSocket::readLine(int timeoutMs, std::size_t maxLength) {
  if (!socket_) throw SocketError(SocketError::Kind::Closed, "the connection is closed");
  // Picks up what arrived between calls, when no wait was running to collect it.
  buffer_ += socket_->readAll();
  qsizetype end = -1;
  waitUntil(
      [&] {
        end = buffer_.indexOf('\n');
        if (end >= 0) return true;
        // Stops a line that keeps growing without an end; one that is already complete is measured
        // below.
        if (static_cast<std::size_t>(buffer_.size()) > maxLength) {
          throw SocketError(SocketError::Kind::Other, "the server sent an overlong line");
        }
        if (socket_->state() != QAbstractSocket::ConnectedState && !failed_) {
          throw SocketError(SocketError::Kind::Closed, "the server closed the connection");
        }
        return false;
      },
      timeoutMs, "reply");
  qsizetype len = end;
  // For "250 OK\r\n" end is 7 and len drops from 7 to 6: "250 OK" is returned and 8 bytes leave
  // the buffer, line end included. A bare "\n" is accepted as well.
  if (len > 0 && buffer_.at(len - 1) == '\r') --len;
  // A long line that arrived together with its line end passes the check in the wait, so its
  // length is tested here too.
  if (static_cast<std::size_t>(len) > maxLength) {
    throw SocketError(SocketError::Kind::Other, "the server sent an overlong line");
  }
  std::string line(buffer_.constData(), static_cast<std::size_t>(len));
  buffer_.remove(0, end + 1);
  return line;
}

// Returns exactly count bytes of any value, with no regard to line ends; anything beyond them
// stays in buffer_ for the next read.
std::string QtSocket::readBytes(std::size_t count, int timeoutMs) {
  if (!socket_) throw SocketError(SocketError::Kind::Closed, "the connection is closed");
  buffer_ += socket_->readAll();
  waitUntil(
      [&] {
        if (static_cast<std::size_t>(buffer_.size()) >= count) return true;
        if (socket_->state() != QAbstractSocket::ConnectedState && !failed_) {
          throw SocketError(SocketError::Kind::Closed, "the server closed the connection");
        }
        return false;
      },
      timeoutMs, "data");
  std::string bytes(buffer_.constData(), count);
  buffer_.remove(0, static_cast<qsizetype>(count));
  return bytes;
}

// Drops unsent and unread data alike. The socket object stays, so later calls find it unconnected
// and report a closed connection.
void QtSocket::close() noexcept {
  if (socket_) socket_->abort();
  buffer_.clear();
}

void QtSocket::startTls(const std::string& peerName, const TlsTrust& trust, int timeoutMs) {
  if (!isOpen()) throw SocketError(SocketError::Kind::Closed, "the connection is closed");
  if (socket_->isEncrypted() || socket_->mode() != QSslSocket::UnencryptedMode)
    throw SocketError(SocketError::Kind::Tls, "TLS has been started on this connection already");
  if (!QSslSocket::supportsSsl()) {
    socket_->abort();
    throw SocketError(SocketError::Kind::Tls,
                      "no TLS backend: Qt's TLS plugin (libqt6network6) is not installed");
  }
  // What came before the handshake came in clear, and anyone on the way could have written
  // it: a reply read now could be taken for one of the server's inside TLS.
  buffer_.clear();
  // Qt's own read buffer is emptied too, since bytes may wait there that waitUntil has not yet
  // moved.
  socket_->readAll();

  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setPeerVerifyMode(QSslSocket::VerifyPeer);
  if (!trust.caFile.empty()) {
    const QList<QSslCertificate> cas =
        QSslCertificate::fromPath(QString::fromStdString(trust.caFile), QSsl::Pem,
                                  QSslCertificate::PatternSyntax::FixedString);
    if (cas.isEmpty()) {
      socket_->abort();
      throw SocketError(SocketError::Kind::Tls,
                        "no certificate could be read from " + trust.caFile);
    }
    config.setCaCertificates(cas);  // these alone, not the system's as well
  }
  socket_->setSslConfiguration(config);
  // The certificate is checked against this name rather than the address connected to, which an
  // adopted descriptor would not supply.
  socket_->setPeerVerifyName(QString::fromStdString(peerName));

  // Lower-cased to match Sha256Of, so a pin written in capitals works too.
  const QByteArray pin = QByteArray::fromStdString(trust.sha256Pin).toLower();
  // Connected before the handshake starts, because ignoreSslErrors has an effect only when called
  // while this signal is being handled.
  QObject::connect(socket_.get(), &QSslSocket::sslErrors, socket_.get(),
                   [this, pin](const QList<QSslError>& errors) {
                     // A pinned certificate is the one trusted: who signed it, and for
                     // which name, do not matter then. These errors and no others pass.
                     const QByteArray got = Sha256Of(socket_->peerCertificate());
                     if (!pin.isEmpty() && got == pin) {
                       socket_->ignoreSslErrors(errors);
                       return;
                     }
                     QStringList texts;
                     if (!pin.isEmpty())
                       texts << QStringLiteral(
                                    "the server's certificate (sha256:%1) is not the "
                                    "pinned one")
                                    .arg(QString::fromLatin1(got));
                     for (const QSslError& e : errors) texts << e.errorString();
                     // Kept for the exception: the handshake fails after this handler returns, and
                     // the text is read from here then.
                     tlsProblem_ = texts.join(QStringLiteral("; "));
                   });
  socket_->startClientEncryption();
  try {
    waitUntil([this] { return socket_->isEncrypted(); }, timeoutMs, "TLS handshake");
  } catch (const SocketError& e) {
    socket_->abort();
    // These two kinds already say what happened. Any other, such as the server closing the
    // connection midway, is reported as a TLS failure, with the certificate's problem if one was
    // noted.
    if (e.kind() == SocketError::Kind::Tls || e.kind() == SocketError::Kind::TimedOut) throw;
    throw SocketError(SocketError::Kind::Tls,
                      std::string("the TLS handshake failed: ") +
                          (tlsProblem_.isEmpty() ? e.what() : tlsProblem_.toStdString()));
  }
  // sslErrors is not emitted for a certificate that verifies without errors, so one signed by a
  // known authority but different from the pin gets this far and is refused here.
  if (!pin.isEmpty()) {
    const QByteArray got = Sha256Of(socket_->peerCertificate());
    if (got != pin) {
      socket_->abort();
      throw SocketError(SocketError::Kind::Tls, "the server's certificate (sha256:" +
                                                    got.toStdString() + ") is not the pinned one");
    }
  }
}

// False as soon as the peer has closed, although complete lines may still be waiting in buffer_
// and can be read.
bool QtSocket::isOpen() const {
  return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

bool QtSocket::encrypted() const { return isOpen() && socket_->isEncrypted(); }

std::string QtSocket::localHostName() const { return QHostInfo::localHostName().toStdString(); }

}  // namespace zorvik::qt
