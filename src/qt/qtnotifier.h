// SPDX-License-Identifier: MIT
#pragma once
#include <QObject>
#include <QString>
#include <map>

#include "platform/notify.h"

class QSystemTrayIcon;

namespace zorvik::qt {

// Notifications over org.freedesktop.Notifications on the session bus, a saved file's with
// an "Open Folder" action; where no service answers, the tray icon's balloon message.
class QtNotifier final : public QObject, public Notifier {
  Q_OBJECT
 public:
  explicit QtNotifier(QSystemTrayIcon* tray, QObject* parent = nullptr);

  void fileSaved(const std::string& name, const std::string& folder) override;
  void notify(const std::string& title, const std::string& body) override;

 private slots:
  void onActionInvoked(uint id, const QString& action);

 private:
  // Asks the service; when it does not answer, the balloon shows the text. A folder gives
  // the notification its Open Folder action.
  void show(const QString& summary, const QString& body, const QString& folder);

  QSystemTrayIcon* tray_;
  std::map<uint, QString> folders_;  // by notification id, for its Open Folder action
};

}  // namespace zorvik::qt
