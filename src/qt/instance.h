// SPDX-License-Identifier: MIT
#pragma once
#include <sys/types.h>

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace zorvik::qt {

// One running copy per user and program name: a lock file in the runtime folder and a local
// socket beside it, through which a later copy asks the running one to show its window.
class SingleInstance final : public QObject {
  Q_OBJECT
 public:
  // name: the program file's name as it was started ("zorvik"); folder: where lock and socket
  // live (the runtime folder).
  SingleInstance(const QString& name, const QString& folder);
  ~SingleInstance() override;

  // Takes the lock, waiting up to waitMs for a copy that is ending. A lock left by a copy that
  // died is taken over. True when this copy holds it.
  bool take(int waitMs = 0);
  void release();
  bool held() const { return held_; }

  // Asks the running copy to show its window; false when none answered.
  bool askToShow(int timeoutMs = 2000);
  // Listens for later copies; each request calls onShow.
  bool listen(std::function<void()> onShow);

  QString lockPath() const;
  QString socketPath() const;

 private:
  QString name_;
  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
  std::function<void()> onShow_;
  bool held_ = false;
};

// The runtime folder: Qt's ($XDG_RUNTIME_DIR, else a private folder Qt makes under /tmp);
// where Qt has none, PrivateRuntimeFolder in the temporary folder. Empty, with the reason in
// *problem, when neither can be had: a shared name could let another local user take the
// lock or the socket.
QString RuntimeFolder(QString* problem = nullptr);

// A folder of user uid's own in base: base/zorvik-UID, made with mode 0700 when it is missing,
// and taken only when it is a directory (not a link) owned by uid with mode 0700. Empty, with
// the reason in *problem, else.
QString PrivateRuntimeFolder(const QString& base, uid_t uid, QString* problem = nullptr);

}  // namespace zorvik::qt
