// SPDX-License-Identifier: MIT
#include "qt/instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace zorvik::qt {

namespace {
constexpr char kShowRequest[] = "show\n";
}

QString RuntimeFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return folder;
}

SingleInstance::SingleInstance(const QString& name, const QString& folder)
    : name_(name), folder_(folder) {}

SingleInstance::~SingleInstance() {
  server_.close();
  release();
}

QString SingleInstance::lockPath() const { return folder_ + "/" + name_ + ".lock"; }
QString SingleInstance::socketPath() const { return folder_ + "/" + name_ + ".socket"; }

bool SingleInstance::take(int waitMs) {
  if (held_) return true;
  lock_ = std::make_unique<QLockFile>(lockPath());
  // Only a lock whose process is gone is stale; a live copy keeps it however long it runs.
  lock_->setStaleLockTime(0);
  held_ = lock_->tryLock(waitMs);
  if (!held_ && lock_->error() == QLockFile::LockFailedError && lock_->removeStaleLockFile())
    held_ = lock_->tryLock(0);
  if (!held_) lock_.reset();
  return held_;
}

void SingleInstance::release() {
  if (lock_) lock_->unlock();
  lock_.reset();
  held_ = false;
}

bool SingleInstance::askToShow(int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(socketPath());
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(kShowRequest);
  const bool sent = socket.waitForBytesWritten(timeoutMs);
  socket.disconnectFromServer();
  return sent;
}

bool SingleInstance::listen(std::function<void()> onShow) {
  onShow_ = std::move(onShow);
  // We hold the lock, so a socket left behind belongs to a copy that is gone (or handing over).
  QLocalServer::removeServer(socketPath());
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(socketPath())) return false;
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* s = server_.nextPendingConnection()) {
      connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      connect(s, &QLocalSocket::readyRead, this, [this, s] {
        // Only our own request counts; anything else on the socket is dropped.
        const QByteArray line = s->readLine(64);
        if (line == kShowRequest && onShow_) onShow_();
        s->disconnectFromServer();
      });
    }
  });
  return true;
}

}  // namespace zorvik::qt
