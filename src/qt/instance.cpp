// SPDX-License-Identifier: MIT
#include "qt/instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

namespace zorvik::qt {

namespace {
// Keeps one copy of the program per name and folder, and lets a later copy ask the running one to
// show itself. The copy whose take() gets the lock file calls listen(); another uses askToShow()
// to send this request over the local socket beside the lock, and the listener answers it by
// calling onShow_. take() must succeed before listen(), which removes any socket found at that
// path. The folder comes from RuntimeFolder(), which falls back on a per-user folder under the
// temporary one.
constexpr char kShowRequest[] = "show\n";
}

QString PrivateRuntimeFolder(const QString& base, uid_t uid, QString* problem) {
  QString folder = base + QStringLiteral("/zorvik-") + QString::number(uid);
  const QByteArray path = QFile::encodeName(folder);
  const auto refuse = [&](const QString& why) {
    if (problem)
      *problem = QStringLiteral(
                     "the folder %1 for the lock of the running copy %2; remove it "
                     "or set XDG_RUNTIME_DIR")
                     .arg(folder, why);
    // An empty path stands for failure, with the reason in *problem if the caller passed one.
    return QString();
  };
  // Made here, it is ours; its mode is set whatever the umask took away.
  if (::mkdir(path.constData(), 0700) == 0)
    ::chmod(path.constData(), 0700);
  else if (errno != EEXIST)
    return refuse(QStringLiteral("cannot be made: ") +
                  QString::fromLocal8Bit(std::strerror(errno)));
  struct stat st {};
  // lstat() looks at the entry itself; stat() would follow a link and report on its target, and
  // the link test below could never match.
  if (::lstat(path.constData(), &st) != 0)
    return refuse(QStringLiteral("cannot be read: ") +
                  QString::fromLocal8Bit(std::strerror(errno)));
  if (S_ISLNK(st.st_mode)) return refuse(QStringLiteral("is a link"));
  if (!S_ISDIR(st.st_mode)) return refuse(QStringLiteral("is no folder"));
  if (st.st_uid != uid) return refuse(QStringLiteral("belongs to another user"));
  // The mask includes the set-id and sticky bits, so the mode must be exactly 0700: 0755 and 01700
  // are both refused. The message prints it in octal.
  if ((st.st_mode & 07777) != 0700)
    return refuse(QStringLiteral("may be used by other users (its mode is %1, not 700)")
                      .arg(st.st_mode & 07777, 0, 8));
  return folder;
}

QString RuntimeFolder(QString* problem) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (!folder.isEmpty()) return folder;
  return PrivateRuntimeFolder(QDir::tempPath(), ::geteuid(), problem);
}

SingleInstance::SingleInstance(const QString& name, const QString& folder)
    : name_(name), folder_(folder) {}

SingleInstance::~SingleInstance() {
  // The socket goes before the lock: closing the server removes the socket file, and once the lock
  // is free that path may already belong to the next holder.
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
  // The second try does not wait, as waitMs is already spent; if another copy gets in first, held_
  // stays false.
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
  // True means that the request was written, not that the other copy has acted on it.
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
    // Takes every connection that is pending, as several may have queued up by the time the slot
    // runs.
    while (QLocalSocket* s = server_.nextPendingConnection()) {
      connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      connect(s, &QLocalSocket::readyRead, this, [this, s] {
        // Only our own request counts; anything else on the socket is dropped.
        const QByteArray line = s->readLine(64);
        // readLine() keeps the newline, so the comparison includes the one in kShowRequest.
        if (line == kShowRequest && onShow_) onShow_();
        s->disconnectFromServer();
      });
    }
  });
  return true;
}

}  // namespace zorvik::qt
